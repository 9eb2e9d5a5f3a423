#!/usr/bin/env python3
"""Fails when an executable in the given folder carries the name of a test
switch (an environment variable TESSALY_TEST_*), in ASCII or UTF-16: fault
injection comes in through the tests' own executables only."""
import pathlib
import sys

PREFIX = "TESSALY_TEST_"


def switch_names_in(data: bytes) -> set[str]:
    """Each switch name found, with the encoding it was found in."""
    found = set()
    for encoding in ("ascii", "utf-16-le"):
        width = len("A".encode(encoding))
        at = data.find(PREFIX.encode(encoding))
        while at != -1:
            end = at
            while end + width <= len(data):
                char = data[end:end + width].decode(encoding, errors="replace")
                if not (char.isascii() and (char.isalnum() or char == "_")):
                    break
                end += width
            found.add(f"{data[at:end].decode(encoding)} ({encoding})")
            at = data.find(PREFIX.encode(encoding), end)
    return found


def main() -> int:
    folder = pathlib.Path(sys.argv[1])
    executables = sorted(folder.glob("*.exe"))
    if not executables:
        print(f"no executables in {folder}")
        return 1
    failed = False
    for exe in executables:
        names = switch_names_in(exe.read_bytes())
        if names:
            failed = True
            print(f"{exe.name} carries test switches: {', '.join(sorted(names))}")
    if not failed:
        print(f"no test switch in {len(executables)} executables of {folder}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
