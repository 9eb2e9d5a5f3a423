#!/usr/bin/env python3
"""Writes platform/unicode_case_tables.cpp: the Unicode lower-case mapping and the
Cased and Case_Ignorable properties as compact range tables.

The generated file is committed, so the build itself needs no Python. Run this
again when moving to a newer Unicode Character Database:

    python3 tools/unicode/generate_case_tables.py [--ucd /usr/share/unicode]

The input is the Unicode Character Database as Debian's unicode-data package
installs it (UnicodeData.txt, SpecialCasing.txt, DerivedCoreProperties.txt).
"""
import argparse
import pathlib
import re

MAX_CODE_POINT = 0x10FFFF
CAPITAL_SIGMA = 0x03A3
FINAL_SIGMA = 0x03C2


def data_lines(path):
    """Yields the fields of every non-comment line of a UCD file."""
    for line in path.read_text(encoding="utf-8").splitlines():
        line = line.split("#", 1)[0].strip()
        if line:
            yield [field.strip() for field in line.split(";")]


def code_points(text):
    return [int(part, 16) for part in text.split()]


def read_ucd_version(ucd):
    match = re.search(r"Version (\d+\.\d+\.\d+)", (ucd / "ReadMe.txt").read_text(encoding="utf-8"))
    return match.group(1) if match else "unknown"


def read_lowercase(ucd):
    """The full lower-case mapping: one code point to one or more, for every
    code point whose lower case differs from itself. Language-specific and
    contextual mappings are left out (the caller applies Final_Sigma itself)."""
    mapping = {}
    for fields in data_lines(ucd / "UnicodeData.txt"):
        if fields[13]:
            mapping[int(fields[0], 16)] = [int(fields[13], 16)]

    contextual = []
    for fields in data_lines(ucd / "SpecialCasing.txt"):
        code, lower = int(fields[0], 16), code_points(fields[1])
        condition = fields[4] if len(fields) > 4 else ""
        if condition:
            contextual.append((code, lower, condition))
        elif lower != [code]:
            mapping[code] = lower
        else:
            mapping.pop(code, None)

    # The only condition that is not language-specific must be the one the C++
    # code implements by hand; anything else means the data changed shape.
    independent = [c for c in contextual if not re.match(r"^[a-z]{2}\b", c[2])]
    assert independent == [(CAPITAL_SIGMA, [FINAL_SIGMA], "Final_Sigma")], independent
    return mapping


def read_upcase_folds(ucd):
    """Lower-case letters that share their simple upper case with another
    lower-case letter (final and medial sigma, dotless and dotted i, long s):
    a file system that compares names by their upper case holds them equal, so
    each maps to the lower case of its upper case."""
    upper, lower = {}, {}
    for fields in data_lines(ucd / "UnicodeData.txt"):
        code = int(fields[0], 16)
        if fields[12]:
            upper[code] = int(fields[12], 16)
        if fields[13]:
            lower[code] = int(fields[13], 16)
    folds = {}
    for code, up in upper.items():
        target = lower.get(up, up)
        if code not in lower and target != code:
            folds[code] = target
    return sorted(folds.items())


def read_property_ranges(ucd, name):
    ranges = []
    for fields in data_lines(ucd / "DerivedCoreProperties.txt"):
        if len(fields) < 2 or fields[1] != name:
            continue
        first, _, last = fields[0].partition("..")
        ranges.append((int(first, 16), int(last or first, 16)))
    ranges.sort()
    merged = []
    for first, last in ranges:
        if merged and first <= merged[-1][1] + 1:
            merged[-1] = (merged[-1][0], max(merged[-1][1], last))
        else:
            merged.append((first, last))
    assert merged, name
    return merged


def build_runs(single):
    """Covers a one-to-one mapping with runs (first, last, delta, stride): every
    code point first, first+stride, ... last maps to itself plus delta. Runs do
    not overlap, and the code points a stride-2 run skips are not mapped."""
    runs = []
    covered = set()
    for start in sorted(single):
        if start in covered:
            continue
        delta = single[start] - start
        best_end, best_stride = start, 1
        for stride in (1, 2):
            end = start
            while True:
                nxt = end + stride
                if nxt not in single or single[nxt] - nxt != delta:
                    break
                if stride == 2 and (end + 1) in single:
                    break
                end = nxt
            if end > best_end:
                best_end, best_stride = end, stride
        runs.append((start, best_end, delta, best_stride))
        covered.update(range(start, best_end + 1, best_stride))
    return runs


def check_runs(runs, single):
    by_code = {}
    for first, last, delta, stride in runs:
        for code in range(first, last + 1, stride):
            assert code not in by_code, hex(code)
            by_code[code] = code + delta
    assert by_code == single
    for (_, last, _, _), (first, _, _, _) in zip(runs, runs[1:]):
        assert last < first


def format_rows(items, per_line):
    lines = []
    for i in range(0, len(items), per_line):
        lines.append("    " + " ".join(items[i:i + per_line]))
    return "\n".join(lines)


def render(version, runs, expansions, folds, cased, ignorable):
    run_items = [
        "{0x%04X, 0x%04X, %d, %s}," % (first, last, delta, "true" if stride == 2 else "false")
        for first, last, delta, stride in runs
    ]
    expansion_items = [
        "{0x%04X, {%s}}," % (code, ", ".join("0x%04X" % c for c in (to + [0, 0, 0])[:3]))
        for code, to in expansions
    ]

    fold_items = ["{0x%04X, 0x%04X}," % fold for fold in folds]

    def ranges(rs):
        return format_rows(["{0x%04X, 0x%04X}," % r for r in rs], 4)

    return f"""\
// Generated by tools/unicode/generate_case_tables.py from the Unicode Character
// Database {version}. Do not edit; run the generator again instead.
#include "platform/unicode_case_tables.h"

namespace tessaly::unicode_tables {{
namespace {{

constexpr LowercaseRun kLowercaseRunData[] = {{
{format_rows(run_items, 3)}
}};

constexpr LowercaseExpansion kLowercaseExpansionData[] = {{
{format_rows(expansion_items, 2)}
}};

constexpr UpcaseFold kUpcaseFoldData[] = {{
{format_rows(fold_items, 4)}
}};

constexpr CodePointRange kCasedData[] = {{
{ranges(cased)}
}};

constexpr CodePointRange kCaseIgnorableData[] = {{
{ranges(ignorable)}
}};

}}  // namespace

const std::span<const LowercaseRun> kLowercaseRuns{{kLowercaseRunData}};
const std::span<const LowercaseExpansion> kLowercaseExpansions{{kLowercaseExpansionData}};
const std::span<const UpcaseFold> kUpcaseFolds{{kUpcaseFoldData}};
const std::span<const CodePointRange> kCased{{kCasedData}};
const std::span<const CodePointRange> kCaseIgnorable{{kCaseIgnorableData}};

}}  // namespace tessaly::unicode_tables
"""


def main():
    repo = pathlib.Path(__file__).resolve().parents[2]
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--ucd", type=pathlib.Path, default=pathlib.Path("/usr/share/unicode"))
    parser.add_argument("--output", type=pathlib.Path, default=repo / "paths" / "unicode_case_tables.cpp")
    args = parser.parse_args()

    mapping = read_lowercase(args.ucd)
    single = {code: to[0] for code, to in mapping.items() if len(to) == 1}
    expansions = sorted((code, to) for code, to in mapping.items() if len(to) > 1)
    assert all(len(to) <= 3 for _, to in expansions)

    runs = build_runs(single)
    check_runs(runs, single)
    folds = read_upcase_folds(args.ucd)
    cased = read_property_ranges(args.ucd, "Cased")
    ignorable = read_property_ranges(args.ucd, "Case_Ignorable")

    text = render(read_ucd_version(args.ucd), runs, expansions, folds, cased, ignorable)
    args.output.write_text(text, encoding="utf-8", newline="\n")
    print(f"{args.output}: {len(runs)} runs, {len(expansions)} expansions, {len(folds)} upcase folds, "
          f"{len(cased)} cased and {len(ignorable)} case-ignorable ranges")


if __name__ == "__main__":
    main()
