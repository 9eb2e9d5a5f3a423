#!/usr/bin/env python3
"""Writes a product folder for the install benchmark: a few thousand files of
mixed sizes and kinds (compressible text, incompressible data), in nested
folders, deterministic for a given seed.

usage: make_bench_payload.py FOLDER TOTAL_MEGABYTES
"""
import os
import random
import sys

WORDS = b'tessaly corvel level tile sprite sound river valley castle ember frost stone wind'.split()


def text_bytes(rng, size):
    out = bytearray()
    while len(out) < size:
        out += b' '.join(rng.choice(WORDS) for _ in range(12)) + b'\n'
    return bytes(out[:size])


def main():
    folder, total_mb = sys.argv[1], int(sys.argv[2])
    rng = random.Random(20261213)
    target = total_mb * 1024 * 1024
    written = 0
    index = 0
    # Mostly small files, some medium ones and a few large ones, as a game ships them.
    while written < target:
        roll = rng.random()
        if roll < 0.80:
            size = rng.randint(1024, 32 * 1024)
        elif roll < 0.99:
            size = rng.randint(100 * 1024, 400 * 1024)
        else:
            size = rng.randint(1024 * 1024, 4 * 1024 * 1024)
        size = min(size, target - written) or 1
        kind = 'bin' if rng.random() < 0.4 else 'txt'
        sub = os.path.join(folder, f'pack{index % 12:02d}', f'group{index % 7}')
        os.makedirs(sub, exist_ok=True)
        data = rng.randbytes(size) if kind == 'bin' else text_bytes(rng, size)
        with open(os.path.join(sub, f'item{index:05d}.{kind}'), 'wb') as f:
            f.write(data)
        written += size
        index += 1
    # The files the installer itself needs at the archive root.
    with open(os.path.join(folder, 'Tessaly.exe'), 'wb') as f:
        f.write(b'MZ' + rng.randbytes(64 * 1024))
    with open(os.path.join(folder, 'desktop-shortcut.ico'), 'wb') as f:
        f.write(b'\0\0\1\0' + rng.randbytes(4096))
    print(f'{index + 2} files, {written + 64 * 1024 + 4100} bytes')


if __name__ == '__main__':
    main()
