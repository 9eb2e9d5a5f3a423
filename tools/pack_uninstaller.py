#!/usr/bin/env python3
"""Packs the uninstaller executable for the installer to carry.

Usage: pack_uninstaller.py UNINSTALLER_EXE OUTPUT

The output is, little-endian:

    8 bytes  the executable's size
    4 bytes  its CRC-32
    5 bytes  the LZMA properties
    ...      one raw LZMA stream, with its end mark, of the executable after the
             x86 branch converter (BCJ), which turns relative call and jump
             targets into absolute ones that repeat

The installer unpacks it with the LZMA SDK's decoder and converter. That is
about a fifth smaller than zlib at its best, and still unpacked in milliseconds.
The same input gives the same output.
"""
import lzma
import pathlib
import struct
import sys
import zlib

# The strongest preset, with its usual literal and position settings spelled out
# because the properties header repeats them; 8 MiB of window holds any uninstaller.
LC, LP, PB, WINDOW = 3, 0, 2, 8 << 20
LZMA = {"id": lzma.FILTER_LZMA1, "preset": 9 | lzma.PRESET_EXTREME,
        "lc": LC, "lp": LP, "pb": PB, "dict_size": WINDOW}


def pack(data):
    properties = bytes([(PB * 5 + LP) * 9 + LC]) + struct.pack("<I", WINDOW)
    stream = lzma.compress(data, format=lzma.FORMAT_RAW, filters=[{"id": lzma.FILTER_X86}, LZMA])
    return struct.pack("<QI", len(data), zlib.crc32(data)) + properties + stream


def main():
    exe, output = map(pathlib.Path, sys.argv[1:3])
    output.write_bytes(pack(exe.read_bytes()))


if __name__ == "__main__":
    main()
