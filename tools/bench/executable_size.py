#!/usr/bin/env python3
"""Prints how much of an installer executable is its own code and data: the
file's size, the embedded payload archive and page (RCDATA resources read from
the PE resource directory), the packed uninstaller it carries, and what is left
once the payload and the page are taken away (the uninstaller included). An
uninstaller carries neither a payload nor an uninstaller.

    tools/bench/executable_size.py dist/Tessaly-Setup.exe [more.exe ...]
"""
import os
import re
import struct
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
RT_RCDATA = 10
RESOURCE_DIRECTORY = 2  # index of the resource table in the optional header's data directories


def resource_id(header, name):
    """The number that `#define name N` gives in one of the source tree's headers."""
    with open(os.path.join(ROOT, header), encoding='utf-8') as f:
        match = re.search(r'^#define\s+%s\s+(\d+)' % name, f.read(), re.M)
    if not match:
        sys.exit(f'{header} does not define {name}')
    return int(match.group(1))


PAYLOAD = {resource_id('install/payload_resource.h', 'IDR_PAYLOAD')}
UNINSTALLER = {resource_id('install/uninstaller_resource.h', 'IDR_UNINSTALLER')}
PAGE = {resource_id('app/resource_ids.h', name)
        for name in ('IDR_ASSET_INDEX_HTML', 'IDR_ASSET_SCRIPT', 'IDR_ASSET_STYLE')}


class Image:
    def __init__(self, data):
        self.data = data
        if data[:2] != b'MZ':
            raise ValueError('not an executable (no MZ header)')
        pe = struct.unpack_from('<I', data, 0x3C)[0]
        if data[pe:pe + 4] != b'PE\0\0':
            raise ValueError('not a PE image')
        sections, optional_size = struct.unpack_from('<2xH12xH', data, pe + 4)
        optional = pe + 24
        magic = struct.unpack_from('<H', data, optional)[0]
        directories = optional + {0x10B: 96, 0x20B: 112}[magic]
        self.resource_rva = struct.unpack_from('<I', data, directories + 8 * RESOURCE_DIRECTORY)[0]
        table = optional + optional_size
        self.sections = [struct.unpack_from('<8xIIII', data, table + 40 * i) for i in range(sections)]

    def offset(self, rva):
        """File offset of a relative virtual address."""
        for virtual_size, address, raw_size, raw_offset in self.sections:
            if address <= rva < address + max(virtual_size, raw_size):
                return raw_offset + rva - address
        raise ValueError(f'address {rva:#x} is in no section')

    def entries(self, directory):
        """(id or None for a named entry, offset within the resource table, is a subdirectory)."""
        base = self.offset(self.resource_rva)
        named, numbered = struct.unpack_from('<12xHH', self.data, base + directory)
        for i in range(named + numbered):
            name, target = struct.unpack_from('<II', self.data, base + directory + 16 + 8 * i)
            yield (None if name & 0x80000000 else name), target & 0x7FFFFFFF, bool(target & 0x80000000)

    def rcdata_sizes(self):
        """{resource id: size of its data, summed over languages} for every numbered RCDATA."""
        base = self.offset(self.resource_rva)
        sizes = {}
        for type_id, types, _ in self.entries(0):
            if type_id != RT_RCDATA:
                continue
            for name_id, languages, _ in self.entries(types):
                for _, entry, is_directory in self.entries(languages):
                    if name_id is not None and not is_directory:
                        size = struct.unpack_from('<I', self.data, base + entry + 4)[0]
                        sizes[name_id] = sizes.get(name_id, 0) + size
        return sizes


def report(path):
    with open(path, 'rb') as f:
        image = Image(f.read())
    sizes = image.rcdata_sizes()
    missing = sorted(PAGE - sizes.keys())
    if missing:
        sys.exit(f'{path}: no RCDATA resource {", ".join(map(str, missing))}')
    total = len(image.data)
    payload = sum(sizes.get(i, 0) for i in PAYLOAD)
    page = sum(sizes[i] for i in PAGE)
    uninstaller = sum(sizes.get(i, 0) for i in UNINSTALLER)
    print(f'{os.path.basename(path)}')
    print(f'  executable     {total:>10,} bytes')
    print(f'  payload        {payload:>10,} bytes')
    print(f'  page           {page:>10,} bytes')
    print(f'  uninstaller    {uninstaller:>10,} bytes (packed, carried)')
    print(f'  own code/data  {total - payload - page:>10,} bytes ({(total - payload - page) / 1024:,.1f} KB, '
          f'the carried uninstaller included)')


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    for path in sys.argv[1:]:
        report(path)


if __name__ == '__main__':
    main()
