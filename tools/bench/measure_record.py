#!/usr/bin/env python3
"""Times what the install record buys, under Wine, in interleaved rounds, and
prints the medians and their ratios to a fresh install:

  fresh        the page's install of version A into a new folder
  upgrade 5 %  B (5 % of the files changed) over an install of A
  upgrade all  B (every file changed) over an install of A
  verify       --verify of the intact fresh install (the process's own start
               up, measured on a folder without a record, is taken off)
  repair       the page's install of A over A after two files were deleted
               and one was changed

usage: measure_record.py --a EXE --b5 EXE --ball EXE --rounds N
"""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def unix_path(windows_path):
    return os.path.join(os.environ['WINEPREFIX'], 'drive_c', *windows_path[3:].split('\\'))


def install(exe, folder):
    out = subprocess.run([sys.executable, os.path.join(HERE, 'drive_install.py'), exe, folder],
                         check=True, capture_output=True, text=True).stdout
    result = json.loads(out)
    assert result['answer'].get('ok'), result['answer']
    return result['seconds']


def run_timed(args):
    start = time.monotonic()
    code = subprocess.run(['wine', *args], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode
    return time.monotonic() - start, code


def damage(folder):
    files = []
    for root, _, names in os.walk(unix_path(folder)):
        files += [os.path.join(root, n) for n in names if not n.startswith('.corvel-') and n != '卸载 Tessaly.exe']
    files.sort()
    os.unlink(files[len(files) // 3])
    os.unlink(files[len(files) // 2])
    changed = files[2 * len(files) // 3]
    data = bytearray(open(changed, 'rb').read() or b'\0')
    data[0] ^= 0xFF
    open(changed, 'wb').write(bytes(data))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--a', required=True)
    parser.add_argument('--b5', required=True)
    parser.add_argument('--ball', required=True)
    parser.add_argument('--rounds', type=int, default=5)
    args = parser.parse_args()
    times = {k: [] for k in ('fresh', 'upgrade 5 %', 'upgrade all', 'verify', 'repair')}
    for r in range(args.rounds):
        folders = {k: f'C:\\bench-record\\{k}-{r}' for k in ('fresh', 'up5', 'upall')}
        for folder in folders.values():
            shutil.rmtree(unix_path(folder), ignore_errors=True)
        subprocess.run(['sync'])
        times['fresh'].append(install(args.a, folders['fresh']))
        install(args.a, folders['up5'])
        times['upgrade 5 %'].append(install(args.b5, folders['up5']))
        install(args.a, folders['upall'])
        times['upgrade all'].append(install(args.ball, folders['upall']))
        verified, code = run_timed([args.a, '--verify', '--install-dir', folders['fresh']])
        assert code == 0, code
        start_up, code = run_timed([args.a, '--verify', '--install-dir', 'C:\\bench-record\\no-record'])
        times['verify'].append(verified - start_up)
        damage(folders['fresh'])
        times['repair'].append(install(args.a, folders['fresh']))
        verified, code = run_timed([args.a, '--verify', '--install-dir', folders['fresh']])
        assert code == 0, f'after the repair: {code}'
        for folder in folders.values():
            shutil.rmtree(unix_path(folder), ignore_errors=True)
        print(f'round {r + 1}: ' + ', '.join(f'{k} {v[-1]:.2f} s' for k, v in times.items()), flush=True)
    fresh = statistics.median(times['fresh'])
    limits = {'upgrade 5 %': 0.25, 'repair': 0.25, 'verify': 0.5, 'upgrade all': 1.15}
    for kind, values in times.items():
        median = statistics.median(values)
        ratio = '' if kind == 'fresh' else f'  {median / fresh:.3f} x fresh (at most {limits[kind]})'
        print(f'{kind:12} median {median:.2f} s (spread {min(values):.2f}-{max(values):.2f}){ratio}')


if __name__ == '__main__':
    main()
