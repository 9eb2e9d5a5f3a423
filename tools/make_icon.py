#!/usr/bin/env python3
"""Writes the product's icon: a Windows .ico with 16, 32 and 48 pixel images of a
teal tile with a light diamond, drawn in code so that the build needs no image files."""
import struct
import sys


def pixel(x, y, size):
    centre = (size - 1) / 2
    inside_diamond = abs(x - centre) + abs(y - centre) <= size * 0.3
    border = x in (0, size - 1) or y in (0, size - 1)
    if border:
        return (0x3A, 0x5A, 0x12, 0xFF)  # BGRA: dark teal edge
    if inside_diamond:
        return (0xE8, 0xF4, 0xF2, 0xFF)
    return (0x8C, 0xA8, 0x1F, 0xFF)


def bitmap(size):
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    rows = []
    for y in reversed(range(size)):  # bottom-up rows
        rows.append(b''.join(bytes(pixel(x, y, size)) for x in range(size)))
    mask_row = b'\0' * (((size + 31) // 32) * 4)
    return header + b''.join(rows) + mask_row * size


def icon(sizes):
    images = [bitmap(s) for s in sizes]
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for s, data in zip(sizes, images):
        out += struct.pack('<BBBBHHII', s, s, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b''.join(images)


if __name__ == '__main__':
    with open(sys.argv[1], 'wb') as f:
        f.write(icon([16, 32, 48]))
