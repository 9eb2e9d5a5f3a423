#!/usr/bin/env python3
"""The payload packer: names that Windows would store elsewhere stop the build,
naming the file, in either format; ZIP64 records appear only where a count
needs them; large entries are packed in segments that inflate on their own; a
solid payload holds every file's bytes, alike files side by side, behind an
index whose checksum holds.

usage: pack_payload_test.py   (run by ctest as payload_packer)
"""
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import unittest.mock
import zipfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
PACKER = os.path.join(HERE, '..', '..', 'tools', 'pack_payload.py')
sys.path.insert(0, os.path.dirname(PACKER))
import pack_payload  # noqa: E402

DEVICE = 'is a device name that Windows reserves'
TRAILING = 'ends in a dot or a space, which Windows removes'
CHARACTER = 'holds a character that Windows does not allow in a file name'


def pack(folder, *extra, payload_format='zip'):
    out = os.path.join(folder, 'payload.' + payload_format)
    result = subprocess.run([sys.executable, PACKER, out, '--format', payload_format,
                             '--dir', os.path.join(folder, 'product'), *extra], capture_output=True, text=True)
    return result, out


def make_files(folder, names):
    for name in names:
        path = os.path.join(folder, 'product', *name.split('\\'))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, 'w') as f:
            f.write(name)


class HostileNames(unittest.TestCase):
    FORMAT = 'zip'

    def pack(self, folder, *extra):
        return pack(folder, *extra, payload_format=self.FORMAT)

    # (files in the product folder, the file the message names, the fault)
    CASES = [
        (['data\\nul.txt'], 'data/nul.txt', DEVICE),
        (['NUL'], 'NUL', DEVICE),
        (['aux.txt'], 'aux.txt', DEVICE),
        (['COM1'], 'COM1', DEVICE),
        (['com0.log'], 'com0.log', DEVICE),
        (['lpt9'], 'lpt9', DEVICE),
        (['LPT\u00b2.txt'], 'LPT\u00b2.txt', DEVICE),
        (['CONIN$'], 'CONIN$', DEVICE),
        (['conout$.txt'], 'conout$.txt', DEVICE),
        (['prn .txt'], 'prn .txt', DEVICE),
        (['notes.txt.'], 'notes.txt.', TRAILING),
        (['notes.txt '], 'notes.txt ', TRAILING),
        (['folder.\\a.txt'], 'folder.', TRAILING),
        (['Tessaly.exe:Zone.Identifier'], 'Tessaly.exe:Zone.Identifier', CHARACTER),
        (['a<b'], 'a<b', CHARACTER),
        (['a>b'], 'a>b', CHARACTER),
        (['a"b'], 'a"b', CHARACTER),
        (['a|b'], 'a|b', CHARACTER),
        (['a?b'], 'a?b', CHARACTER),
        (['a*b'], 'a*b', CHARACTER),
        (['tab\there'], 'tab\there', CHARACTER),
        (['back\x7f'], None, None),  # DEL is allowed
    ]

    def test_each_hostile_name_stops_the_build_naming_the_file(self):
        for names, named, fault in self.CASES:
            with self.subTest(names=names), tempfile.TemporaryDirectory() as folder:
                make_files(folder, names)
                result, out = self.pack(folder)
                if fault is None:
                    self.assertEqual(result.returncode, 0, result.stderr)
                    continue
                self.assertNotEqual(result.returncode, 0)
                self.assertIn(os.path.join(folder, 'product', named), result.stderr)
                self.assertIn(fault, result.stderr)
                self.assertFalse(os.path.exists(out))
                self.assertFalse(os.path.exists(out + '.partial'))

    def test_names_where_the_installer_keeps_its_own_files_stop_the_build(self):
        for names, named in ((['.corvel-staging\\Tessaly.exe'], '.corvel-staging/Tessaly.exe'),
                             (['.CORVEL-install'], '.CORVEL-install'),
                             (['.corvel-'], '.corvel-')):
            with self.subTest(names=names), tempfile.TemporaryDirectory() as folder:
                make_files(folder, names)
                result, out = self.pack(folder)
                self.assertNotEqual(result.returncode, 0)
                self.assertIn(os.path.join(folder, 'product', named), result.stderr)
                self.assertIn("starts with '.corvel-', which the installer keeps for its own files", result.stderr)
                self.assertFalse(os.path.exists(out))
        with tempfile.TemporaryDirectory() as folder:
            make_files(folder, ['data\\.corvel-notes.txt', 'x.corvel-'])  # only the name's start is kept
            self.assertEqual(self.pack(folder)[0].returncode, 0)

    def test_names_equal_once_case_is_ignored_stop_the_build(self):
        for names in (['Readme.txt', 'readme.txt'], ['Assets\\x.txt', 'assets\\X.txt'],
                      ['\u039f\u03a3.txt', '\u03bf\u03c3.txt']):
            with self.subTest(names=names), tempfile.TemporaryDirectory() as folder:
                make_files(folder, names)
                result, out = self.pack(folder)
                self.assertNotEqual(result.returncode, 0)
                self.assertIn('names the same file as', result.stderr)
                self.assertFalse(os.path.exists(out))

    def test_a_named_entry_is_checked_too(self):
        with tempfile.TemporaryDirectory() as folder:
            make_files(folder, ['ok.txt'])
            source = os.path.join(folder, 'product', 'ok.txt')
            result, _ = self.pack(folder, '--file', f'nul.exe={source}')
            self.assertNotEqual(result.returncode, 0)
            self.assertIn(f"{source}: the name 'nul.exe' {DEVICE}", result.stderr)


class HostileNamesInTheSolidFormat(HostileNames):
    """The same names stop a solid payload's build, by the same code."""
    FORMAT = 'solid'


class ConfigureCheck(unittest.TestCase):
    """A product folder globbed into make's rules, as the build globs it."""
    PROJECT = """cmake_minimum_required(VERSION 3.25)
project(names NONE)
include(${MODULE})
if(CHECK)
  tessaly_check_payload_names(${PACKER} --dir ${PRODUCT})
endif()
file(GLOB_RECURSE files CONFIGURE_DEPENDS ${PRODUCT}/*)
add_custom_command(OUTPUT packed COMMAND ${CMAKE_COMMAND} -E touch packed DEPENDS ${files})
add_custom_target(pack ALL DEPENDS packed)
"""

    def build(self, folder, check):
        source = os.path.join(folder, 'source')
        os.makedirs(source)
        with open(os.path.join(source, 'CMakeLists.txt'), 'w') as f:
            f.write(self.PROJECT)
        module = os.path.join(HERE, '..', '..', 'cmake', 'PayloadNames.cmake')
        configure = subprocess.run(
            ['cmake', '-S', source, '-B', os.path.join(folder, 'build'), '-G', 'Unix Makefiles',
             f'-DMODULE={module}', f'-DPACKER={PACKER}', f'-DPRODUCT={os.path.join(folder, "product")}',
             f'-DCHECK={"ON" if check else "OFF"}'], capture_output=True, text=True)
        if configure.returncode != 0:
            return configure
        return subprocess.run(['cmake', '--build', os.path.join(folder, 'build')], capture_output=True, text=True)

    def test_a_name_make_cannot_take_stops_the_build_with_the_packers_message(self):
        for name in ('Tessaly.exe:Zone.Identifier', 'notes.txt '):
            with self.subTest(name=name), tempfile.TemporaryDirectory() as folder:
                make_files(folder, ['Tessaly.exe', name])
                unchecked = self.build(folder, check=False)
                if name.endswith(':Zone.Identifier'):  # what the check keeps away: make's own stop
                    self.assertIn('target pattern', unchecked.stdout + unchecked.stderr)
                shutil.rmtree(folder)
                os.makedirs(folder)
                make_files(folder, ['Tessaly.exe', name])
                checked = self.build(folder, check=True)
                output = checked.stdout + checked.stderr
                self.assertNotEqual(checked.returncode, 0)
                # CMake wraps the message's lines.
                expected = f'pack_payload: {os.path.join(folder, "product", name)}: the name {name!r}'
                self.assertIn(' '.join(expected.split()), ' '.join(output.split()))
                self.assertNotIn('target pattern', output)


class Zip64Records(unittest.TestCase):
    def pack_entries(self, folder, count):
        source = os.path.join(folder, 'small.txt')
        with open(source, 'w') as f:
            f.write('x')
        out = os.path.join(folder, f'{count}.zip')
        with zipfile.ZipFile(out, 'w', compression=zipfile.ZIP_DEFLATED) as archive:
            for i in range(count):
                pack_payload.add_entry(archive, f'd{i // 1000}\\f{i}.txt', source)
        with open(out, 'rb') as f:
            return f.read()

    def test_only_a_count_that_needs_them_gets_zip64_records(self):
        with tempfile.TemporaryDirectory() as folder:
            small = self.pack_entries(folder, 1000)
            self.assertNotIn(struct.pack('<I', 0x06064b50), small)
            self.assertNotIn(struct.pack('<HH', 1, 8), small)  # no ZIP64 extra field
            many = self.pack_entries(folder, 70000)
            self.assertIn(struct.pack('<I', 0x06064b50), many[-200:])
            self.assertEqual(len(zipfile.ZipFile(os.path.join(folder, '70000.zip')).infolist()), 70000)


class Segments(unittest.TestCase):
    SEGMENT = 128 * 1024

    def segment_list(self, extra):
        """(segment size, compressed sizes) from an extra field's segment list, or None."""
        while len(extra) >= 4:
            kind, size = struct.unpack_from('<HH', extra)
            if kind == 0x5354:
                values = struct.unpack_from(f'<{size // 4}I', extra, 4)
                return values[0], list(values[1:])
            extra = extra[4 + size:]
        return None

    def local_extra(self, raw, info):
        name_length, extra_length = struct.unpack_from('<HH', raw, info.header_offset + 26)
        at = info.header_offset + 30 + name_length
        return raw[at:at + extra_length]

    def test_large_entries_are_packed_in_segments_that_inflate_alone(self):
        generator = random.Random(5)
        text = ''.join(generator.choice(['tile ', 'river ', 'ember\n', '\u5f00\u59cb ']) for _ in range(120000))
        files = {
            'small.txt': b'a small file',
            'exactly two.bin': bytes(generator.getrandbits(8) for _ in range(2 * self.SEGMENT)),
            'levels\\\u5173\u5361.txt': text.encode('utf-8')[:5 * self.SEGMENT // 2],
        }
        with tempfile.TemporaryDirectory() as folder:
            for name, data in files.items():
                path = os.path.join(folder, 'product', *name.split('\\'))
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, 'wb') as f:
                    f.write(data)
            result, out = pack(folder)
            self.assertEqual(result.returncode, 0, result.stderr)
            with open(out, 'rb') as f:
                raw = f.read()
            with zipfile.ZipFile(out) as archive:
                self.assertIsNone(archive.testzip())
                for info in archive.infolist():
                    data = files[info.filename]
                    listed = self.segment_list(info.extra)
                    with self.subTest(info.filename):
                        self.assertEqual(self.local_extra(raw, info), info.extra)
                        if len(data) <= self.SEGMENT:
                            self.assertIsNone(listed)
                            continue
                        segment_size, sizes = listed
                        self.assertEqual(segment_size, self.SEGMENT)
                        self.assertEqual(len(sizes), -(-len(data) // self.SEGMENT))
                        self.assertEqual(sum(sizes), info.compress_size)
                        at = info.header_offset + 30 + len(info.filename.encode('utf-8')) + len(info.extra)
                        for i, size in enumerate(sizes):
                            inflater = zlib.decompressobj(-15)
                            part = inflater.decompress(raw[at:at + size]) + inflater.flush()
                            self.assertEqual(part, data[i * self.SEGMENT:(i + 1) * self.SEGMENT], f'segment {i}')
                            at += size
            if shutil.which('unzip'):
                tested = subprocess.run(['unzip', '-t', out], capture_output=True, text=True)
                self.assertEqual(tested.returncode, 0, tested.stdout + tested.stderr)


class SolidFormat(unittest.TestCase):
    def test_every_file_comes_back_with_alike_files_side_by_side_behind_a_checked_index(self):
        names = ['Tessaly.exe', 'desktop-shortcut.ico', 'docs\\b.txt', 'a.txt', 'docs\\zh\\b.txt', 'lib\\x.dll',
                 'lib\\y.DLL', 'README', 'empty.txt']
        with tempfile.TemporaryDirectory() as folder:
            make_files(folder, names)
            with open(os.path.join(folder, 'product', 'empty.txt'), 'w'):
                pass
            big = random.Random(7).randbytes(300_000)
            with open(os.path.join(folder, 'product', 'lib', 'x.dll'), 'wb') as f:
                f.write(big)
            result, out = pack(folder, payload_format='solid')
            self.assertEqual(result.returncode, 0, result.stderr)
            entries = pack_payload.read_solid(out)
            # By extension, then file name, then folder.
            self.assertEqual([name for name, _ in entries],
                             ['README', 'lib\\x.dll', 'lib\\y.DLL', 'Tessaly.exe', 'desktop-shortcut.ico',
                              'a.txt', 'docs\\b.txt', 'docs\\zh\\b.txt', 'empty.txt'])
            contents = dict(entries)
            self.assertEqual(contents['lib\\x.dll'], big)
            self.assertEqual(contents['empty.txt'], b'')
            self.assertEqual(contents['docs\\zh\\b.txt'], b'docs\\zh\\b.txt')
            with open(out, 'rb') as f:
                raw = f.read()
            self.assertEqual(raw[:8], b'TSOLID02')
            index_size, index_crc = struct.unpack_from('<II', raw, 8)
            self.assertEqual(zlib.crc32(raw[16:16 + index_size]), index_crc)
            block_size, block_count, entry_count = struct.unpack_from('<III', raw, 16)
            self.assertEqual((block_size, block_count, entry_count), (pack_payload.BLOCK_SIZE, 1, len(names)))

    def test_each_block_is_compressed_beside_the_block_before_it(self):
        """Blocks that repeat the one before them cost a few bytes each, and
        decode only beside it: the installer's decoder gives each block its prefix."""
        block = random.Random(5).randbytes(64 << 10)
        with tempfile.TemporaryDirectory() as folder:
            make_files(folder, ['Tessaly.exe', 'desktop-shortcut.ico'])
            with open(os.path.join(folder, 'product', 'levels.bin'), 'wb') as f:
                f.write(block * 4)
            out = os.path.join(folder, 'payload.solid')
            entries = list(pack_payload.folder_entries(os.path.join(folder, 'product')))
            with unittest.mock.patch.object(pack_payload, 'BLOCK_SIZE', len(block)):
                pack_payload.write_solid(out, entries)
            self.assertEqual(dict(pack_payload.read_solid(out))['levels.bin'], block * 4)
            with open(out, 'rb') as f:
                raw = f.read()
            index_size, _ = struct.unpack_from('<II', raw, 8)
            _, block_count, _ = struct.unpack_from('<III', raw, 16)
            frames = struct.unpack_from(f'<{block_count}I', raw, 28)
            self.assertEqual(block_count, 5)
            self.assertLess(max(frames[1:4]), 1024, frames)
            second = raw[16 + index_size + frames[0]:][:frames[1]]
            with self.assertRaises(SystemExit):
                pack_payload.ZstdLibrary().decompress(second, b'')


if __name__ == '__main__':
    unittest.main()
