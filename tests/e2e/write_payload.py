#!/usr/bin/env python3
"""Writes a payload archive for an end-to-end test.

usage: write_payload.py OUT SPEC_JSON
SPEC_JSON: {"entries": [[name, text] or [name, {"random": size, "seed": n}]], "badCrc": name or null}
An entry named in badCrc is stored with a CRC-32 (in both headers, or in the
solid index) that its bytes do not have. The archive is a ZIP, or a solid
payload made by the packer when TESSALY_PAYLOAD_FORMAT is "solid" (the
installer under test reads only its own format).
"""
import json
import os
import random
import struct
import sys
import tempfile
import zipfile
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tools'))
import pack_payload  # noqa: E402


def contents(value):
    if isinstance(value, str):
        return value.encode('utf-8')
    return random.Random(value['seed']).randbytes(value['random'])


def spoil_crc(path, name):
    with zipfile.ZipFile(path) as archive:
        info = archive.getinfo(name)
        central = archive.start_dir
    data = bytearray(open(path, 'rb').read())
    wrong = struct.pack('<I', info.CRC ^ 0xFFFFFFFF)
    data[info.header_offset + 14:info.header_offset + 18] = wrong
    offset = central
    while data[offset:offset + 4] == b'PK\x01\x02':
        name_size, extra_size, comment_size = struct.unpack_from('<HHH', data, offset + 28)
        if data[offset + 46:offset + 46 + name_size].decode('utf-8') == name:
            data[offset + 16:offset + 20] = wrong
        offset += 46 + name_size + extra_size + comment_size
    open(path, 'wb').write(bytes(data))


def spoil_solid_crc(path, name):
    """Changes the entry's CRC-32 in the index, and the index's own CRC-32 with it."""
    data = bytearray(open(path, 'rb').read())
    header = len(pack_payload.SOLID_MAGIC)
    index_size, _ = struct.unpack_from('<II', data, header)
    index_at = header + 8
    _, block_count, entry_count = struct.unpack_from('<III', data, index_at)
    at = index_at + 12 + 4 * block_count
    for _ in range(entry_count):
        name_size = struct.unpack_from('<H', data, at + 20)[0]
        if data[at + 22:at + 22 + name_size].decode('utf-8') == name:
            data[at + 8:at + 12] = struct.pack('<I', struct.unpack_from('<I', data, at + 8)[0] ^ 0xFFFFFFFF)
        at += 22 + name_size
    data[header + 4:header + 8] = struct.pack('<I', zlib.crc32(data[index_at:index_at + index_size]))
    open(path, 'wb').write(bytes(data))


def write_solid(out, entries):
    with tempfile.TemporaryDirectory() as folder:
        files = []
        for i, (name, value) in enumerate(entries):
            path = os.path.join(folder, str(i))
            with open(path, 'wb') as f:
                f.write(contents(value))
            files.append((name, path))
        pack_payload.write_solid(out, files)


def main():
    out, spec = sys.argv[1], json.loads(sys.argv[2])
    if os.environ.get('TESSALY_PAYLOAD_FORMAT') == 'solid':
        write_solid(out, spec['entries'])
        if spec.get('badCrc'):
            spoil_solid_crc(out, spec['badCrc'])
        return
    with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED) as archive:
        for name, value in spec['entries']:
            archive.writestr(name, contents(value))
    if spec.get('badCrc'):
        spoil_crc(out, spec['badCrc'])


if __name__ == '__main__':
    main()
