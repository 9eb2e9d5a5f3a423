#!/usr/bin/env python3
"""The payload packer: names that Windows would store elsewhere stop the build,
naming the file; ZIP64 records appear only where a count needs them.

usage: pack_payload_test.py   (run by ctest as payload_packer)
"""
import os
import struct
import subprocess
import sys
import tempfile
import unittest
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
PACKER = os.path.join(HERE, '..', '..', 'tools', 'pack_payload.py')
sys.path.insert(0, os.path.dirname(PACKER))
import pack_payload  # noqa: E402

DEVICE = 'is a device name that Windows reserves'
TRAILING = 'ends in a dot or a space, which Windows removes'
CHARACTER = 'holds a character that Windows does not allow in a file name'


def pack(folder, *extra):
    out = os.path.join(folder, 'payload.zip')
    result = subprocess.run([sys.executable, PACKER, out, '--dir', os.path.join(folder, 'product'), *extra],
                            capture_output=True, text=True)
    return result, out


def make_files(folder, names):
    for name in names:
        path = os.path.join(folder, 'product', *name.split('\\'))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, 'w') as f:
            f.write(name)


class HostileNames(unittest.TestCase):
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
                result, out = pack(folder)
                if fault is None:
                    self.assertEqual(result.returncode, 0, result.stderr)
                    continue
                self.assertNotEqual(result.returncode, 0)
                self.assertIn(os.path.join(folder, 'product', named), result.stderr)
                self.assertIn(fault, result.stderr)
                self.assertFalse(os.path.exists(out))
                self.assertFalse(os.path.exists(out + '.partial'))

    def test_names_equal_once_case_is_ignored_stop_the_build(self):
        for names in (['Readme.txt', 'readme.txt'], ['Assets\\x.txt', 'assets\\X.txt'],
                      ['\u039f\u03a3.txt', '\u03bf\u03c3.txt']):
            with self.subTest(names=names), tempfile.TemporaryDirectory() as folder:
                make_files(folder, names)
                result, out = pack(folder)
                self.assertNotEqual(result.returncode, 0)
                self.assertIn('names the same file as', result.stderr)
                self.assertFalse(os.path.exists(out))

    def test_a_named_entry_is_checked_too(self):
        with tempfile.TemporaryDirectory() as folder:
            make_files(folder, ['ok.txt'])
            source = os.path.join(folder, 'product', 'ok.txt')
            result, _ = pack(folder, '--file', f'nul.exe={source}')
            self.assertNotEqual(result.returncode, 0)
            self.assertIn(f"{source}: the name 'nul.exe' {DEVICE}", result.stderr)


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


if __name__ == '__main__':
    unittest.main()
