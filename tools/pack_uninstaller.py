#!/usr/bin/env python3
"""Packs the uninstaller executable for the installer to carry.

Usage: pack_uninstaller.py UNINSTALLER_EXE OUTPUT

The output is, little-endian:

    8 bytes  the executable's size
    4 bytes  its CRC-32
    ...      the executable as one raw deflate stream

The installer unpacks it with libdeflate, which also inflates the payload, so it
carries one decompressor. The stream is made by libdeflate's own compressor at
its strongest level (12), about 4 % smaller than zlib at level 9; Debian's
libdeflate0 provides it. The same input gives the same output.
"""
import ctypes
import ctypes.util
import pathlib
import struct
import sys
import zlib

LEVEL = 12


def libdeflate():
    name = ctypes.util.find_library("deflate")
    if not name:
        sys.exit("pack_uninstaller.py: libdeflate is not installed (Debian package libdeflate0): run tools/bootstrap.sh")
    library = ctypes.CDLL(name)
    library.libdeflate_alloc_compressor.restype = ctypes.c_void_p
    library.libdeflate_alloc_compressor.argtypes = [ctypes.c_int]
    library.libdeflate_deflate_compress_bound.restype = ctypes.c_size_t
    library.libdeflate_deflate_compress_bound.argtypes = [ctypes.c_void_p, ctypes.c_size_t]
    library.libdeflate_deflate_compress.restype = ctypes.c_size_t
    library.libdeflate_deflate_compress.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t,
                                                    ctypes.c_void_p, ctypes.c_size_t]
    library.libdeflate_free_compressor.argtypes = [ctypes.c_void_p]
    return library


def deflate(data):
    library = libdeflate()
    compressor = library.libdeflate_alloc_compressor(LEVEL)
    if not compressor:
        sys.exit("pack_uninstaller.py: libdeflate cannot make a compressor")
    try:
        room = library.libdeflate_deflate_compress_bound(compressor, len(data))
        out = ctypes.create_string_buffer(room)
        size = library.libdeflate_deflate_compress(compressor, data, len(data), out, room)
        if size == 0:
            sys.exit("pack_uninstaller.py: libdeflate could not compress the uninstaller")
        return out.raw[:size]
    finally:
        library.libdeflate_free_compressor(compressor)


def pack(data):
    return struct.pack("<QI", len(data), zlib.crc32(data)) + deflate(data)


def main():
    exe, output = map(pathlib.Path, sys.argv[1:3])
    output.write_bytes(pack(exe.read_bytes()))


if __name__ == "__main__":
    main()
