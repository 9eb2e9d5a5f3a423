#!/usr/bin/env python3
"""Packs the product's files into the payload archive the installer embeds.

The archive follows the installer's format rules: deflate for every entry, the
UTF-8 flag (bit 11) on every entry, backslash separators, no directory entries.
Every entry gets the same fixed time and attributes, and entries are written in
a fixed order (named files first, then each folder's files before its
sub-folders, by name), so the same files always give the same bytes.

Names that Windows would store elsewhere than they say stop the build, naming
the file: device names (NUL.txt opens the null device), names ending in a dot
or a space (which Windows strips), characters Windows does not allow (a ':'
opens an alternate data stream), and two names equal once case is ignored
(the second would overwrite the first). ZIP64 records are written only where a
count, size or offset needs them, and an archive larger than an executable's
resource can carry stops the build.

An entry larger than one segment (128 KiB) is compressed with a full flush
after each segment, which costs about half a percent of the archive's size,
and its local and central headers list each segment's compressed size in an
extra field (id 0x5354: the segment size, then one size per segment, 32 bits
each). Every segment then inflates on its own, and the installer inflates a
large file on two processors at once. Any unzip reads the entry as usual.

A name that starts with ".corvel-" stops the build too: the installer keeps its
marker and its working folders under such names in the install folder.

With --format solid it writes the solid payload instead (archive/solid_archive.h
has its layout): the files in an order that puts alike files side by side (by
extension, then by file name, then by folder), one after another in blocks of
BLOCK_SIZE decoded bytes, each block one zstd frame made by Debian's libzstd
at level ZSTD_LEVEL with the block before it as its prefix and a window that
reaches over both, behind an index that lists each file's name, size, CRC-32,
block and offset, with its own CRC-32.
The same names are refused, by the same code.

usage: pack_payload.py OUT [--format zip|solid] [--file NAME=PATH]... [--dir FOLDER]...
       pack_payload.py --check-names [--file NAME=PATH]... [--dir FOLDER]...
"""
import argparse
import concurrent.futures
import ctypes
import ctypes.util
import os
import struct
import sys
import zipfile
import zlib

FIXED_TIME = (2024, 1, 1, 0, 0, 0)
UTF8_FLAG = 0x800
# A PE image addresses its sections with 32-bit offsets and Windows loads no
# image of 2 GiB or more; the installer's own code needs the rest.
MAX_ARCHIVE_SIZE = (2 << 30) - (64 << 20)

SUPERSCRIPT_DIGITS = '\u00b9\u00b2\u00b3'
DEVICE_NAMES = {'CON', 'PRN', 'AUX', 'NUL', 'CONIN$', 'CONOUT$'} | {
    port + digit for port in ('COM', 'LPT') for digit in '0123456789' + SUPERSCRIPT_DIGITS}
FORBIDDEN_CHARACTERS = set('<>:"|?*\\') | {chr(c) for c in range(32)}

# The installer's marker and its working folders in the install directory.
WORK_NAME_PREFIX = '.corvel-'

COMPRESS_LEVEL = 6
SEGMENT_LIST_ID = 0x5354
# The installer's chunk size: it inflates a segment larger than that as part of one stream.
SEGMENT_SIZE = 128 * 1024


def name_fault(component):
    """Why Windows would not store a file under this name as it says, or None."""
    if any(c in FORBIDDEN_CHARACTERS for c in component):
        return 'holds a character that Windows does not allow in a file name'
    if component.endswith(('.', ' ')):
        return 'ends in a dot or a space, which Windows removes'
    if component.split('.', 1)[0].rstrip(' ').upper() in DEVICE_NAMES:
        return 'is a device name that Windows reserves'
    return None


def comparison_key(name):
    """Names that Windows takes for the same file share a key (case ignored)."""
    return name.lower().replace('\u03c2', '\u03c3')


def check_names(entries):
    """Exits naming the first file that Windows would store under another name,
    or whose name starts where the installer keeps its own files."""
    seen = {}
    for name, path in entries:
        if name.lower().startswith(WORK_NAME_PREFIX):
            sys.exit(f'pack_payload: {path}: the name {name!r} starts with {WORK_NAME_PREFIX!r}, '
                     'which the installer keeps for its own files')
        for component in name.split('\\'):
            fault = name_fault(component)
            if fault:
                sys.exit(f'pack_payload: {path}: the name {name!r} {fault}')
        key = comparison_key(name)
        if key in seen:
            sys.exit(f'pack_payload: {path}: the name {name!r} names the same file as {seen[key][0]!r} '
                     f'({seen[key][1]}) once case is ignored')
        seen[key] = (name, path)


def folder_entries(root):
    """(archive name, path) for every file below root, files before sub-folders."""
    def walk(folder, prefix):
        names = sorted(os.listdir(folder))
        for n in names:
            # A name's own backslash would read as a folder separator in the archive.
            fault = name_fault(n)
            if fault:
                sys.exit(f'pack_payload: {os.path.join(folder, n)}: the name {n!r} {fault}')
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


class SegmentingCompressor:
    """zlib's raw deflate, with a full flush after each SEGMENT_SIZE bytes of
    input that more input follows: no match reaches back across a flush, and
    each segment starts on a byte boundary. At the end it puts the segment list
    in the entry's extra field, before zipfile writes the entry's header again."""

    def __init__(self, info):
        self._info = info
        self._zlib = zlib.compressobj(COMPRESS_LEVEL, zlib.DEFLATED, -15)
        self._taken = 0  # input bytes of the current segment
        self._current = 0  # its compressed bytes so far
        self.segment_sizes = []

    def _out(self, data):
        self._current += len(data)
        return data

    def compress(self, data):
        out = []
        view = memoryview(data)
        while view:
            if self._taken == SEGMENT_SIZE:
                out.append(self._out(self._zlib.flush(zlib.Z_FULL_FLUSH)))
                self.segment_sizes.append(self._current)
                self._taken = self._current = 0
            take = min(len(view), SEGMENT_SIZE - self._taken)
            out.append(self._out(self._zlib.compress(view[:take])))
            self._taken += take
            view = view[take:]
        return b''.join(out)

    def flush(self):
        out = self._out(self._zlib.flush(zlib.Z_FINISH))
        self.segment_sizes.append(self._current)
        listed = segment_list(self.segment_sizes)
        if len(listed) != len(self._info.extra):
            sys.exit(f'pack_payload: {self._info.filename} changed its size while it was packed')
        self._info.extra = listed
        return out


def segment_list(sizes):
    """The extra field that lists the segments, or nothing for a single one."""
    if len(sizes) < 2 or 4 * (len(sizes) + 1) > 0xFFFF:
        return b''
    return struct.pack(f'<HHI{len(sizes)}I', SEGMENT_LIST_ID, 4 * (len(sizes) + 1), SEGMENT_SIZE, *sizes)


def segment_count(size):
    return max(1, -(-size // SEGMENT_SIZE))


def add_entry(archive, name, path):
    info = Utf8EntryInfo(name, FIXED_TIME)
    info.compress_type = zipfile.ZIP_DEFLATED
    info.create_system = 0  # MS-DOS: no Unix permissions in the attributes
    info.external_attr = 0
    # With the size known up front, zipfile adds ZIP64 fields to an entry only when it needs them.
    info.file_size = os.path.getsize(path)
    # Room for the list in the local header, which zipfile writes before the data and again after it.
    info.extra = segment_list([0] * segment_count(info.file_size))
    with open(path, 'rb') as source, archive.open(info, 'w') as target:
        # zipfile has no public way to flush its compressor: the entry's writer takes this one instead.
        if not hasattr(target, '_compressor'):
            sys.exit('pack_payload: this Python\'s zipfile writes entries in a way this script does not know')
        target._compressor = SegmentingCompressor(info)
        while chunk := source.read(1 << 20):
            target.write(chunk)


SOLID_MAGIC = b'TSOLID02'
# The installer decodes the blocks in order into a ring of five block buffers
# (archive/solid_extraction.h): 8 MiB blocks keep that at 40 MiB. Each block
# is compressed with the block before it as its prefix, and the window of two
# blocks lets a match reach back over the whole prefix.
BLOCK_SIZE = 8 << 20
ZSTD_WINDOW_LOG = 24
ZSTD_LEVEL = 19

# libzstd's parameters (zstd.h), for the compressor of Debian's libzstd1.
ZSTD_C_COMPRESSION_LEVEL = 100
ZSTD_C_WINDOW_LOG = 101
ZSTD_C_CONTENT_SIZE_FLAG = 200
ZSTD_C_CHECKSUM_FLAG = 201


class ZstdLibrary:
    """The compressor of Debian's libzstd1, through ctypes: the zstd command
    cannot give each block of one run the block before it as its prefix. ctypes
    lets go of the interpreter lock during each call, so blocks compress on
    every processor at once."""

    def __init__(self):
        try:
            self._lib = ctypes.CDLL(ctypes.util.find_library('zstd') or 'libzstd.so.1')
        except OSError:
            sys.exit('pack_payload: the solid format needs Debian\'s libzstd1 (apt-get install libzstd1)')
        lib = self._lib
        lib.ZSTD_createCCtx.restype = ctypes.c_void_p
        lib.ZSTD_freeCCtx.argtypes = [ctypes.c_void_p]
        lib.ZSTD_CCtx_setParameter.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
        lib.ZSTD_CCtx_setParameter.restype = ctypes.c_size_t
        lib.ZSTD_CCtx_refPrefix.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t]
        lib.ZSTD_CCtx_refPrefix.restype = ctypes.c_size_t
        lib.ZSTD_compress2.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_size_t, ctypes.c_char_p,
                                       ctypes.c_size_t]
        lib.ZSTD_compress2.restype = ctypes.c_size_t
        lib.ZSTD_compressBound.argtypes = [ctypes.c_size_t]
        lib.ZSTD_compressBound.restype = ctypes.c_size_t
        lib.ZSTD_createDCtx.restype = ctypes.c_void_p
        lib.ZSTD_freeDCtx.argtypes = [ctypes.c_void_p]
        lib.ZSTD_DCtx_refPrefix.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t]
        lib.ZSTD_DCtx_refPrefix.restype = ctypes.c_size_t
        lib.ZSTD_decompressDCtx.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_size_t, ctypes.c_char_p,
                                            ctypes.c_size_t]
        lib.ZSTD_decompressDCtx.restype = ctypes.c_size_t
        lib.ZSTD_getFrameContentSize.argtypes = [ctypes.c_char_p, ctypes.c_size_t]
        lib.ZSTD_getFrameContentSize.restype = ctypes.c_ulonglong
        lib.ZSTD_isError.argtypes = [ctypes.c_size_t]
        lib.ZSTD_getErrorName.argtypes = [ctypes.c_size_t]
        lib.ZSTD_getErrorName.restype = ctypes.c_char_p

    def _checked(self, code):
        if self._lib.ZSTD_isError(code):
            sys.exit(f'pack_payload: zstd: {self._lib.ZSTD_getErrorName(code).decode()}')
        return code

    def compress(self, data, prefix, level, window_log):
        """One frame of `data` that records its decoded size, without zstd's own
        checksum (every file carries its CRC-32), matched against `prefix` too."""
        lib = self._lib
        context = lib.ZSTD_createCCtx()
        if not context:
            sys.exit('pack_payload: zstd: out of memory')
        try:
            for parameter, value in ((ZSTD_C_COMPRESSION_LEVEL, level), (ZSTD_C_WINDOW_LOG, window_log),
                                     (ZSTD_C_CONTENT_SIZE_FLAG, 1), (ZSTD_C_CHECKSUM_FLAG, 0)):
                self._checked(lib.ZSTD_CCtx_setParameter(context, parameter, value))
            if prefix:
                self._checked(lib.ZSTD_CCtx_refPrefix(context, prefix, len(prefix)))
            out = ctypes.create_string_buffer(lib.ZSTD_compressBound(len(data)))
            size = self._checked(lib.ZSTD_compress2(context, out, len(out), data, len(data)))
            return out.raw[:size]
        finally:
            lib.ZSTD_freeCCtx(context)

    def decompress(self, frame, prefix):
        """The bytes of one frame that records its decoded size, compressed beside `prefix`."""
        lib = self._lib
        size = lib.ZSTD_getFrameContentSize(frame, len(frame))
        if size >= 2**64 - 2:
            sys.exit('pack_payload: a block does not record its decoded size')
        context = lib.ZSTD_createDCtx()
        try:
            if prefix:
                self._checked(lib.ZSTD_DCtx_refPrefix(context, prefix, len(prefix)))
            out = ctypes.create_string_buffer(max(size, 1))
            decoded = self._checked(lib.ZSTD_decompressDCtx(context, out, size, frame, len(frame)))
            return out.raw[:decoded]
        finally:
            lib.ZSTD_freeDCtx(context)


def solid_order(entries):
    """Alike files side by side: by extension, then file name, then folder."""
    def key(entry):
        name = entry[0].lower()
        folder, _, file_name = name.rpartition('\\')
        extension = file_name.rpartition('.')[2] if '.' in file_name else ''
        return (extension, file_name, folder)
    return sorted(entries, key=key)


def blocks_of(entries):
    """The files' bytes one after another, BLOCK_SIZE at a time."""
    pending = bytearray()
    for _, path in entries:
        with open(path, 'rb') as source:
            while chunk := source.read(1 << 20):
                pending += chunk
                while len(pending) >= BLOCK_SIZE:
                    yield bytes(pending[:BLOCK_SIZE])
                    del pending[:BLOCK_SIZE]
    if pending:
        yield bytes(pending)


def compress_batch(pool, zstd, previous, batch):
    """The frames of consecutive blocks, the first beside `previous`."""
    prefixes = [previous] + batch[:-1]
    return pool.map(lambda block, prefix: zstd.compress(block, prefix, ZSTD_LEVEL, ZSTD_WINDOW_LOG), batch, prefixes)


def write_solid(output, entries):
    entries = solid_order(entries)
    records = []
    position = 0
    for name, path in entries:
        crc = 0
        size = 0
        with open(path, 'rb') as source:
            while chunk := source.read(1 << 20):
                crc = zlib.crc32(chunk, crc)
                size += len(chunk)
        encoded = name.encode('utf-8')
        records.append(struct.pack('<QIIIH', size, crc, position // BLOCK_SIZE, position % BLOCK_SIZE, len(encoded))
                       + encoded)
        position += size
    # Blocks compress on every processor, a few at a time, each beside the one
    # before it: the product's bytes are never all in memory.
    zstd = ZstdLibrary()
    workers = os.cpu_count() or 1
    blocks = []
    previous = b''
    with concurrent.futures.ThreadPoolExecutor(max_workers=workers) as pool:
        batch = []
        for block in blocks_of(entries):
            batch.append(block)
            if len(batch) == workers:
                blocks.extend(compress_batch(pool, zstd, previous, batch))
                previous = batch[-1]
                batch = []
        blocks.extend(compress_batch(pool, zstd, previous, batch))
    index = struct.pack('<III', BLOCK_SIZE, len(blocks), len(records))
    index += b''.join(struct.pack('<I', len(block)) for block in blocks) + b''.join(records)
    size = len(SOLID_MAGIC) + 8 + len(index) + sum(len(block) for block in blocks)
    if size > MAX_ARCHIVE_SIZE:
        sys.exit(f'pack_payload: the payload does not fit in an executable: it takes {size:,} bytes, '
                 f'and an executable\'s resource can carry no more than {MAX_ARCHIVE_SIZE:,}')
    temporary = output + '.partial'
    with open(temporary, 'wb') as out:
        out.write(SOLID_MAGIC + struct.pack('<II', len(index), zlib.crc32(index)) + index)
        for block in blocks:
            out.write(block)
    os.replace(temporary, output)


def read_solid(path):
    """(name, bytes) of each entry of a solid payload, in its order; for tests and checks."""
    with open(path, 'rb') as f:
        data = f.read()
    if not data.startswith(SOLID_MAGIC):
        sys.exit(f'pack_payload: {path} is not a solid payload')
    index_size, _ = struct.unpack_from('<II', data, len(SOLID_MAGIC))
    at = len(SOLID_MAGIC) + 8
    _, block_count, entry_count = struct.unpack_from('<III', data, at)
    at += 12
    frame_sizes = struct.unpack_from(f'<{block_count}I', data, at)
    at += 4 * block_count
    zstd = ZstdLibrary()
    decoded = [b'']
    frame_at = len(SOLID_MAGIC) + 8 + index_size
    for frame_size in frame_sizes:
        decoded.append(zstd.decompress(data[frame_at:frame_at + frame_size], decoded[-1]))
        frame_at += frame_size
    stream = b''.join(decoded)
    entries = []
    position = 0
    for _ in range(entry_count):
        size, _, _, _, name_size = struct.unpack_from('<QIIIH', data, at)
        at += 22
        entries.append((data[at:at + name_size].decode('utf-8'), stream[position:position + size]))
        at += name_size
        position += size
    return entries


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('output', nargs='?')
    parser.add_argument('--check-names', action='store_true',
                        help='only check the names, as the build does when it is configured')
    parser.add_argument('--file', action='append', default=[], help='NAME=PATH, an entry at the archive root')
    parser.add_argument('--dir', action='append', default=[], help='a folder whose files go in by their relative names')
    parser.add_argument('--format', choices=('zip', 'solid'), default='zip', help='the payload\'s format')
    args = parser.parse_args()

    entries = [tuple(spec.split('=', 1)) for spec in args.file]
    for folder in args.dir:
        entries.extend(folder_entries(folder))
    check_names(entries)
    if args.check_names:
        return
    if not args.output:
        parser.error('the output archive is missing')
    if args.format == 'solid':
        write_solid(args.output, entries)
        return

    temporary = args.output + '.partial'
    try:
        with zipfile.ZipFile(temporary, 'w', compression=zipfile.ZIP_DEFLATED,
                             compresslevel=COMPRESS_LEVEL) as archive:
            for name, path in entries:
                add_entry(archive, name, path)
                if archive.fp.tell() > MAX_ARCHIVE_SIZE:
                    sys.exit(f'pack_payload: the payload does not fit in an executable: its archive passes '
                             f'{MAX_ARCHIVE_SIZE:,} bytes at {path}, and an executable\'s resource can carry no more')
    except BaseException:
        if os.path.exists(temporary):
            os.remove(temporary)
        raise
    os.replace(temporary, args.output)


if __name__ == '__main__':
    main()
