#!/usr/bin/env python3
"""Fails when a source file includes from a folder above its own.

The layer order is the README's "Layer order" line, lowest first; a folder may
include from its own layer and from the ones below it. Folders that are not
layers (the demo product, the page) include from none of them. Tests and tools
are exempt: they may reach into any layer.

Usage: check_layers.py SOURCE_ROOT
"""
import pathlib
import re
import sys

EXEMPT = {"tests", "tools", "build", "dist", "node_modules"}
SOURCE_SUFFIXES = {".h", ".hpp", ".c", ".cpp", ".rc"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/', re.MULTILINE)


def layer_order(readme: pathlib.Path) -> list[str]:
    match = re.search(r"^Layer order, lowest first: (.+)$", readme.read_text(encoding="utf-8"), re.MULTILINE)
    if not match:
        sys.exit(f"FAIL no 'Layer order, lowest first:' line in {readme}")
    return re.findall(r"`([^`/]+)/`", match.group(1))


def upward_includes(root: pathlib.Path, order: list[str]):
    rank = {folder: index for index, folder in enumerate(order)}
    for path in sorted(root.rglob("*")):
        relative = path.relative_to(root)
        if path.suffix not in SOURCE_SUFFIXES or relative.parts[0] in EXEMPT or relative.parts[0].startswith("."):
            continue
        own = relative.parts[0]
        for line_number, line in enumerate(path.read_text(encoding="utf-8", errors="replace").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match or match.group(1) not in rank:
                continue
            included = match.group(1)
            if own not in rank or rank[included] > rank[own]:
                yield f"{relative}:{line_number}: {own}/ includes from {included}/, a layer above it"


def main() -> int:
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
    order = layer_order(root / "README.md")
    missing = [folder for folder in order if not (root / folder).is_dir()]
    if missing:
        print(f"FAIL the layer order names folders that do not exist: {', '.join(missing)}")
        return 1
    faults = list(upward_includes(root, order))
    for fault in faults:
        print(f"FAIL {fault}")
    print(f"layers {' -> '.join(order)}: {len(faults)} upward include(s)")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
