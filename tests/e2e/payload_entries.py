#!/usr/bin/env python3
"""Prints a payload archive's entries in archive order, as JSON: [name,
SHA-256 of its bytes, size] for each, from a ZIP or a solid payload.

usage: payload_entries.py ARCHIVE
"""
import hashlib
import json
import os
import sys
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tools'))
import pack_payload  # noqa: E402


def entries(path):
    with open(path, 'rb') as f:
        solid = f.read(len(pack_payload.SOLID_MAGIC)) == pack_payload.SOLID_MAGIC
    if solid:
        return pack_payload.read_solid(path)
    with zipfile.ZipFile(path) as z:
        return [(i.filename, z.read(i)) for i in z.infolist()]


def main():
    print(json.dumps([[name, hashlib.sha256(data).hexdigest(), len(data)] for name, data in entries(sys.argv[1])]))


if __name__ == '__main__':
    main()
