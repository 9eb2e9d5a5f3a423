#!/usr/bin/env python3
"""Packs the uninstaller executable for the installer to carry.

Usage: pack_uninstaller.py UNINSTALLER_EXE OUTPUT

The output is the executable's size (8 bytes, little-endian) followed by the
executable as one zlib stream (level 9): about half the bytes, and inflated in
a few milliseconds at install time. The same input gives the same output.
"""
import pathlib
import struct
import sys
import zlib


def main():
    exe, output = map(pathlib.Path, sys.argv[1:3])
    data = exe.read_bytes()
    output.write_bytes(struct.pack("<Q", len(data)) + zlib.compress(data, 9))


if __name__ == "__main__":
    main()
