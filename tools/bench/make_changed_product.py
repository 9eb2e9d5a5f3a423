#!/usr/bin/env python3
"""Makes the next version of a benchmark product: a copy of the folder in which
a share of the files changes, by count and by bytes alike: the largest files
that fit in the share of bytes, then the smallest ones up to the share of the
count (which add next to no bytes). A changed file keeps its size
and has one byte flipped in its middle (what a patch that touches it gives the
installer to do: extract, check and move it). Unchanged files are hard links.
Prints the share changed by count and by bytes.

usage: make_changed_product.py SOURCE DEST PERCENT   (100 changes every file)
"""
import os
import shutil
import sys


def share_of(files, share):
    total = sum(os.path.getsize(p) for p in files)
    count, room = int(len(files) * share), total * share
    chosen = []
    for path in reversed(files):
        size = os.path.getsize(path)
        if len(chosen) < count and size <= room:
            chosen.append(path)
            room -= size
    for path in files:
        if len(chosen) >= count:
            break
        if path not in chosen:
            chosen.append(path)
    return chosen


def main():
    source, dest, percent = sys.argv[1], sys.argv[2], float(sys.argv[3])
    if os.path.exists(dest):
        shutil.rmtree(dest)
    shutil.copytree(source, dest, copy_function=os.link)
    files = []
    for folder, _, names in os.walk(dest):
        files += [os.path.join(folder, name) for name in names]
    files.sort(key=lambda path: (os.path.getsize(path), path))
    chosen = files if percent >= 100 else share_of(files, percent / 100)
    for path in chosen:
        data = bytearray(open(path, 'rb').read())
        os.unlink(path)  # the link's source stays as it was
        if data:
            data[len(data) // 2] ^= 0xFF
        else:
            data = bytearray(b'\0')
        open(path, 'wb').write(bytes(data))
    total = sum(os.path.getsize(p) for p in files)
    changed = sum(os.path.getsize(p) for p in chosen)
    print(f'{dest}: {len(chosen)} of {len(files)} files ({100 * len(chosen) / len(files):.1f} %), '
          f'{changed >> 20} of {total >> 20} MB ({100 * changed / max(total, 1):.1f} %) changed')


if __name__ == '__main__':
    main()
