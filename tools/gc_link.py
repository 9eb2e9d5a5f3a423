#!/usr/bin/env python3
"""Links an executable so that --gc-sections drops unused functions on x64 Windows.

GNU ld's default script keeps every .pdata input section (a function's entry in
the exception table), and each entry points at its function, so no function
that has one is ever dropped: every member that a static library pulls in stays
whole (all of libstdc++'s string instantiations, for one). This wrapper, used as
the link rule's launcher, runs the given link command twice:

1. with .pdata left out of the garbage collector's roots, printing which
   functions it drops (ld never drops a .pdata section itself: the entries of
   dropped functions would stay, pointing at address 0);
2. with the same roots, and the .pdata and .xdata sections of exactly those
   dropped functions discarded.

Both links have the same roots (.xdata stays kept: its handler data points at
type information, never at its own function), so they keep the same functions,
and every function that stays keeps its entry. The result is checked: an
exception table entry that points nowhere fails the link.

Both links also put the small writable sections (.tls, .CRT and .idata, a few
KB together) into .data: each section of its own fills at least one 4 KB page
of the file, so that saves three of them. The loader finds the TLS template,
the initialiser lists and the import tables through symbols and directories,
not by section name; the TLS template comes first, where the SECREL offsets of
thread-local data count from. Likewise the unwind data (.xdata) goes into the
read-only .rdata: only the exception table (.pdata) is found by its section.

    gc_link.py <compiler> <link arguments...>
"""
import os
import re
import struct
import subprocess
import sys
import tempfile

REMOVED = re.compile(r"removing unused section '\.text([^'\[]*)(?:\[[^\]]*\])?' in file '([^']*)'")


def run(command):
    result = subprocess.run(command, capture_output=True, text=True)
    if result.returncode != 0:
        sys.stderr.write(result.stdout + result.stderr)
        sys.exit(result.returncode)
    return result


def fail(message):
    sys.exit('gc_link.py: ' + message)


def default_script(command):
    """The linker script that this command links with, as ld prints it."""
    parts = run(command + ['-Wl,--verbose']).stdout.split('=' * 50)
    if len(parts) < 3:
        fail('ld --verbose printed no linker script')
    return parts[1]


def without_pdata_roots(script):
    old = 'KEEP(*(.pdata*))'
    if script.count(old) != 1:
        fail(f'the default linker script has no single {old}')
    return script.replace(old, '*(.pdata*)')


def output_section(script, name):
    """The text of one output section's statement, from its name to its closing brace."""
    match = re.search(r'^  ' + re.escape(name) + r' BLOCK\(__section_alignment__\) :\n  \{\n.*?^  \}\n', script, re.M | re.S)
    if not match:
        fail(f'the default linker script has no {name} section')
    return match


def section_body(statement):
    return statement.group(0).split('{\n', 1)[1].rsplit('  }\n', 1)[0]


# The dynamic TLS initialisers' bounds (__xd_a, __xd_z), which the default script
# leaves to land in .CRT as orphans.
CRT_REST = '    KEEP (*(SORT(.CRT$XD*)))\n'


# ld fills the import directories from symbols of these names when there are
# any (taking their values as addresses relative to the image), else from the
# bounds of a section named .idata, which no longer exists.
IMPORT_TABLE_PARTS = ('2', '4', '5', '6')


def with_writable_sections_in_data(script):
    """The script with the contents of .tls, .CRT and .idata moved into .data (.tls first)."""
    bodies = {}
    for name in ('.tls', '.CRT', '.idata'):
        statement = output_section(script, name)
        bodies[name] = section_body(statement)
        script = script[:statement.start()] + script[statement.end():]
    data = output_section(script, '.data')
    body = (bodies['.tls'] + '    . = ALIGN(16);\n' + section_body(data) + '    . = ALIGN(8);\n'
            + bodies['.CRT'] + CRT_REST + '    . = ALIGN(8);\n' + bodies['.idata'])
    for part in IMPORT_TABLE_PARTS:
        body = re.sub(r'^(    .*\(\.idata\$' + part + r'\)\)?)$', '    ".idata$' + part + r'" = ABSOLUTE(. - __image_base__);\n\1', body, flags=re.M)
    merged = data.group(0).split('{\n', 1)[0] + '{\n' + body + '  }\n'
    return script[:data.start()] + merged + script[data.end():]


def with_unwind_data_in_rdata(script):
    """The script with the contents of .xdata moved into .rdata, before the pseudo-relocation list that ends it."""
    statement = output_section(script, '.xdata')
    body = section_body(statement)
    script = script[:statement.start()] + script[statement.end():]
    end = '    . = ALIGN(4);\n    __rt_psrelocs_start = .;\n'
    if script.count(end) != 1:
        fail('the default linker script does not end .rdata with the pseudo-relocation list')
    return script.replace(end, body + end)


def file_pattern(path):
    """ld's pattern for an input file as --print-gc-sections names it ("lib.a(member)" or a path)."""
    member = re.fullmatch(r'(.*)\((.*)\)', path)
    if member:
        return '*' + os.path.basename(member.group(1)) + ':' + member.group(2)
    return '*' + os.path.basename(path)


def discarding_unwind_of(script, gc_report):
    """The script with a /DISCARD/ of the .pdata and .xdata of every dropped function."""
    lines = []
    for match in REMOVED.finditer(gc_report):
        suffix, path = match.groups()  # GCC names the records of .text$f .pdata$f and .xdata$f
        lines.append(f'    {file_pattern(path)}(.pdata{suffix} .xdata{suffix})')
    if not lines:
        return script
    block = '  /DISCARD/ :\n  {\n' + '\n'.join(lines) + '\n  }\n'
    at = script.index('  .rdata ')  # before the first statement that takes .xdata or .pdata
    return script[:at] + block + script[at:]


def check_exception_table(path):
    """Every entry of the image's exception table names a function and its unwind data."""
    with open(path, 'rb') as f:
        data = f.read()
    pe = struct.unpack_from('<I', data, 0x3C)[0]
    sections, optional_size = struct.unpack_from('<2xH12xH', data, pe + 4)
    rva, size = struct.unpack_from('<II', data, pe + 24 + 112 + 8 * 3)
    table = pe + 24 + optional_size
    for i in range(sections):
        virtual_size, address, _, raw = struct.unpack_from('<8xIIII', data, table + 40 * i)
        if address <= rva < address + virtual_size:
            start = raw + rva - address
            break
    else:
        fail(f'{path}: the exception table is in no section')
    for i in range(size // 12):
        begin, end, unwind = struct.unpack_from('<III', data, start + 12 * i)
        if not begin or end <= begin or not unwind:
            fail(f'{path}: exception table entry {i} points nowhere')


def main():
    command = sys.argv[1:]
    if '-o' not in command:
        fail('the link command names no output (-o)')
    at = command.index('-o')
    output = command[at + 1]
    command = command[:at] + command[at + 2:]

    with tempfile.TemporaryDirectory() as work:
        script_path = os.path.join(work, 'link.ld')
        base = with_unwind_data_in_rdata(with_writable_sections_in_data(
            without_pdata_roots(default_script(command + ['-o', os.path.join(work, 'script.exe')]))))
        with open(script_path, 'w', encoding='utf-8') as f:
            f.write(base)
        first = run(command + ['-o', os.path.join(work, 'first.exe'), '-Wl,-T,' + script_path,
                               '-Wl,--print-gc-sections'])
        with open(script_path, 'w', encoding='utf-8') as f:
            f.write(discarding_unwind_of(base, first.stderr))
        run(command + ['-o', output, '-Wl,-T,' + script_path])
    check_exception_table(output)


if __name__ == '__main__':
    main()
