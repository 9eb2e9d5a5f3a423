#!/usr/bin/env python3
"""Writes a payload archive for an end-to-end test.

usage: write_payload.py OUT.zip SPEC_JSON
SPEC_JSON: {"entries": [[name, text] or [name, {"random": size, "seed": n}]], "badCrc": name or null}
An entry named in badCrc is stored with a CRC-32 (in both headers) that its bytes do not have.
"""
import json
import random
import struct
import sys
import zipfile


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


def main():
    out, spec = sys.argv[1], json.loads(sys.argv[2])
    with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED) as archive:
        for name, value in spec['entries']:
            archive.writestr(name, contents(value))
    if spec.get('badCrc'):
        spoil_crc(out, spec['badCrc'])


if __name__ == '__main__':
    main()
