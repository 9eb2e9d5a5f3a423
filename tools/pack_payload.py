#!/usr/bin/env python3
"""Packs the product's files into the payload archive the installer embeds.

The archive follows the installer's format rules: deflate for every entry, the
UTF-8 flag (bit 11) on every entry, backslash separators, no directory entries.
Every entry gets the same fixed time and attributes, and entries are written in
a fixed order (named files first, then each folder's files before its
sub-folders, by name), so the same files always give the same bytes.

usage: pack_payload.py OUT.zip [--file NAME=PATH]... [--dir FOLDER]...
"""
import argparse
import os
import sys
import zipfile

FIXED_TIME = (2024, 1, 1, 0, 0, 0)
UTF8_FLAG = 0x800


def folder_entries(root):
    """(archive name, path) for every file below root, files before sub-folders."""
    def walk(folder, prefix):
        names = sorted(os.listdir(folder))
        files = [n for n in names if os.path.isfile(os.path.join(folder, n))]
        dirs = [n for n in names if os.path.isdir(os.path.join(folder, n))]
        for n in files:
            yield prefix + n, os.path.join(folder, n)
        for n in dirs:
            yield from walk(os.path.join(folder, n), prefix + n + '\\')
    yield from walk(root, '')


class Utf8EntryInfo(zipfile.ZipInfo):
    """An entry whose flags always carry the UTF-8 bit: zipfile sets it only for
    names outside ASCII, and clears the flags when it starts writing an entry."""

    @property
    def flag_bits(self):
        return self._flags | UTF8_FLAG

    @flag_bits.setter
    def flag_bits(self, value):
        self._flags = value


def add_entry(archive, name, path):
    info = Utf8EntryInfo(name, FIXED_TIME)
    info.compress_type = zipfile.ZIP_DEFLATED
    info.create_system = 0  # MS-DOS: no Unix permissions in the attributes
    info.external_attr = 0
    with open(path, 'rb') as source, archive.open(info, 'w', force_zip64=False) as target:
        while chunk := source.read(1 << 20):
            target.write(chunk)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('output')
    parser.add_argument('--file', action='append', default=[], help='NAME=PATH, an entry at the archive root')
    parser.add_argument('--dir', action='append', default=[], help='a folder whose files go in by their relative names')
    args = parser.parse_args()

    entries = [tuple(spec.split('=', 1)) for spec in args.file]
    for folder in args.dir:
        entries.extend(folder_entries(folder))
    names = [name for name, _ in entries]
    if len(set(names)) != len(names):
        sys.exit('pack_payload: duplicate entry names')

    temporary = args.output + '.partial'
    with zipfile.ZipFile(temporary, 'w', compression=zipfile.ZIP_DEFLATED, compresslevel=6) as archive:
        for name, path in entries:
            add_entry(archive, name, path)
    os.replace(temporary, args.output)


if __name__ == '__main__':
    main()
