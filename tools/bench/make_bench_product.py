#!/usr/bin/env python3
"""Assembles a product folder for the install benchmark from files already on
this machine, shaped like a real game box: a main executable and an icon at the
root, thousands of small documents, nested folders, some names outside ASCII,
fonts, data packs and libraries from a few bytes to tens of megabytes, and
Wine's own executables and DLLs as the engine's binaries. The same machine
always gives the same folder.

usage: make_bench_product.py FOLDER TOTAL_MEGABYTES
"""
import glob
import os
import shutil
import sys

WINE_BINARIES = '/usr/lib/x86_64-linux-gnu/wine/x86_64-windows'
# Folder names outside ASCII, as a localised product ships them.
LOCALES = ['français', '日本語', 'Ελληνικά', 'русский', 'español (México)']


def files_below(root, pattern='**/*'):
    paths = sorted(p for p in glob.glob(os.path.join(root, pattern), recursive=True)
                   if os.path.isfile(p) and not os.path.islink(p))
    return [(os.path.relpath(p, root), p) for p in paths]


def documents(limit):
    """Package documents (text, changelogs, licences), some filed under a locale
    folder with a non-ASCII name of their own."""
    chosen = []
    for i, (relative, path) in enumerate(files_below('/usr/share/doc')[:limit]):
        package, _, rest = relative.partition(os.sep)
        if i % 9 == 0:
            stem, dot, ext = rest.rpartition('.')
            rest = f'{stem} – notes é{dot}{ext}' if dot else rest + ' – notes é'
            chosen.append((os.path.join('locales', LOCALES[i % len(LOCALES)], package, rest), path))
        else:
            chosen.append((os.path.join('docs', relative), path))
    return chosen


def candidates():
    """(name in the product, source file), most product-like first."""
    icons = sorted(glob.glob('/usr/share/**/*.ico', recursive=True))
    yield 'desktop-shortcut.ico', icons[0]
    yield 'Tessaly.exe', os.path.join(WINE_BINARIES, 'winecfg.exe')
    yield from documents(2000)
    for relative, path in files_below('/usr/share/fonts'):
        yield os.path.join('fonts', os.path.basename(relative)), path
    for name in ('resources.pak', 'icudtl.dat', 'chrome_100_percent.pak', 'v8_context_snapshot.bin'):
        path = os.path.join('/usr/lib/chromium', name)
        if os.path.isfile(path):
            yield os.path.join('resources', name), path
    for name in ('libz3.so.4', 'libx265.so.199', 'librsvg-2.so.2.48.0', 'libgtk-3.so.0.2406.32'):
        path = os.path.join('/usr/lib/x86_64-linux-gnu', name)
        if os.path.isfile(path):
            yield os.path.join('engine', 'native', name), path
    for relative, path in files_below(WINE_BINARIES):
        yield os.path.join('engine', 'bin', relative), path


def main():
    folder, total = sys.argv[1], int(sys.argv[2]) * 1000 * 1000
    written = count = 0
    for name, source in candidates():
        if written >= total:
            break
        size = os.path.getsize(source)
        if written + size > total * 1.05 and size > 1000 * 1000:
            continue  # keep close to the size asked for
        target = os.path.join(folder, name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copyfile(source, target)
        written += size
        count += 1
    print(f'{count} files, {written} bytes')


if __name__ == '__main__':
    main()
