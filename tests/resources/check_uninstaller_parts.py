#!/usr/bin/env python3
"""Fails when an uninstaller's linker map shows a part of the install engine
linked in: the ZIP reader, the solid payload's reader, the decompressors
(libdeflate, zlib's inflate, zstd) or the upgrade. Only the sections the link keeps count; those it drops as unused are
listed apart, before the memory map.

    check_uninstaller_parts.py MAP...
"""
import pathlib
import re
import sys

ENGINE_PARTS = [
    "zip_reader.cpp.obj", "piece_inflater.cpp.obj", "entry_stream.cpp.obj", "parallel_extraction.cpp.obj",
    "staged_upgrade.cpp.obj", "file_swap.cpp.obj", "extract.cpp.obj",
    "payload_archive.cpp.obj", "solid_archive.cpp.obj", "solid_extraction.cpp.obj",
    "zstd_decompress.c.obj", "zstd_decompress_block.c.obj", "huf_decompress.c.obj",  # zstd
    "deflate_decompress.c.obj",       # libdeflate
    "inflate.o", "inflate.c.obj",     # zlib
]
# An input section the link keeps: its name, address, size and the object it comes from.
KEPT = re.compile(r"^\s*(\.\S+)?\s+0x[0-9a-f]+\s+0x([0-9a-f]+)\s+(\S.*)$")


def kept_engine_parts(map_text: str) -> set[str]:
    memory_map = map_text.split("Linker script and memory map", 1)
    if len(memory_map) != 2:
        raise SystemExit("not a GNU ld map: no memory map")
    found = set()
    for line in memory_map[1].splitlines():
        match = KEPT.match(line)
        if not match or int(match.group(2), 16) == 0:
            continue
        source = match.group(3)
        for part in ENGINE_PARTS:
            if source.endswith("(" + part + ")") or source.endswith("/" + part):
                found.add(part)
    return found


def main() -> int:
    maps = [pathlib.Path(p) for p in sys.argv[1:]]
    if not maps:
        print("no uninstaller map given")
        return 1
    failed = False
    for path in maps:
        parts = kept_engine_parts(path.read_text(errors="replace"))
        if parts:
            failed = True
            print(f"{path.name}: the uninstaller links {', '.join(sorted(parts))}")
        else:
            print(f"{path.name}: no part of the install engine")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
