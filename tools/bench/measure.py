#!/usr/bin/env python3
"""Interleaved measurement of one installer build against Info-ZIP unzip, called
by run_benchmark.sh (WINEPREFIX etc. from the environment). Prints medians and
spreads of: our extraction beside unzip of the same archive, our extraction's
phases, the installer's peak memory, and the removal of the installed tree by
our uninstall beside rm -rf of a copy of it, and an install over a copy of the
installed tree (an upgrade: staged, then swapped in) beside the fresh install.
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

def settle(seconds):
    subprocess.run(['sync'], check=True)
    time.sleep(seconds)


def timed(command, ok_codes=(0,)):
    start = time.monotonic()
    code = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode
    assert code in ok_codes, (command, code)
    return time.monotonic() - start


def drive(exe, install_dir, *extra):
    out = subprocess.run([sys.executable, os.path.join(HERE, 'drive_install.py'), exe, install_dir, *extra],
                         check=True, capture_output=True, text=True).stdout
    result = json.loads(out)
    assert result['answer']['ok'], result['answer']
    return result


def phases(tool, archive, serial_target, installer_target):
    out = subprocess.run(['wine', tool, archive, serial_target, installer_target],
                         check=True, capture_output=True, text=True).stdout
    return json.loads(out.strip().splitlines()[-1])


def removal_walk(tool, walk, folder):
    out = subprocess.run(['wine', tool, walk, folder], check=True, capture_output=True, text=True).stdout
    return json.loads(out.strip().splitlines()[-1])['seconds']


def windows_path(drive_c, path):
    return 'C:\\' + os.path.relpath(path, drive_c).replace('/', '\\')


def count_files(tree):
    return sum(len(files) for _, _, files in os.walk(tree))


def spread(values):
    return f'min {min(values):.2f}, max {max(values):.2f}'


def load():
    with open('/proc/loadavg') as f:
        return float(f.read().split()[0])


def main():
    parser = argparse.ArgumentParser()
    for option in ('label', 'exe', 'archive', 'phases', 'removal-walks', 'drive'):
        parser.add_argument('--' + option, required=True)
    parser.add_argument('--pairs', type=int, default=5)
    parser.add_argument('--settle', type=float, default=2)
    args = parser.parse_args()
    bench = os.path.join(args.drive, 'bench')
    shutil.rmtree(bench, ignore_errors=True)
    os.makedirs(bench)

    exe_size = os.path.getsize(args.exe)
    ratios, ours_s, unzip_s, private, resident, loads = [], [], [], [], [], []
    split = []
    removal_ms, rm_ms = [], []
    walk_ours_ms, walk_bare_ms = [], []
    fresh_s, upgrade_s = [], []
    files = 0
    for n in range(args.pairs):
        loads.append(load())
        ours_dir = os.path.join(bench, f'ours-{n}')
        settle(args.settle)
        ours = drive(args.exe, windows_path(args.drive, ours_dir))
        events = dict(ours['events'])
        ours_s.append(events[76] - events[8])
        private.append(ours['peak']['RssAnon'])
        resident.append(ours['peak']['VmHWM'])

        settle(args.settle)
        # unzip warns (exit code 1) that the names use backslashes, and extracts them as folders.
        unzip_s.append(timed(['unzip', '-q', '-o', args.archive, '-d', os.path.join(bench, f'unzip-{n}')], (0, 1)))
        ratios.append(ours_s[-1] / unzip_s[-1])

        targets = [os.path.join(bench, f'phases-{kind}-{n}') for kind in ('serial', 'installer')]
        settle(args.settle)
        split.append(phases(args.phases, args.archive, *(windows_path(args.drive, t) for t in targets)))
        for target in targets:
            shutil.rmtree(target)
        shutil.rmtree(os.path.join(bench, f'unzip-{n}'))

        # An upgrade: the same installer again over a copy of the installed tree, whole install against whole install.
        upgrade_dir = os.path.join(bench, f'upgrade-{n}')
        shutil.copytree(ours_dir, upgrade_dir, symlinks=True)
        settle(args.settle)
        fresh_s.append(ours['seconds'])
        upgrade_s.append(drive(args.exe, windows_path(args.drive, upgrade_dir))['seconds'])
        shutil.rmtree(upgrade_dir)

        # Removal: two fresh copies of the installed tree, one for each side.
        files = count_files(ours_dir)
        ours_copy, rm_copy = os.path.join(bench, f'remove-ours-{n}'), os.path.join(bench, f'remove-rm-{n}')
        walk_source = os.path.join(bench, f'walk-source-{n}')
        for copy in (ours_copy, rm_copy, walk_source):
            shutil.copytree(ours_dir, copy, symlinks=True)
        shutil.rmtree(ours_dir)
        settle(args.settle)
        removal = drive(args.exe, windows_path(args.drive, ours_copy), '--uninstall')
        assert not os.path.exists(ours_copy), 'the uninstall left the install directory'
        removal_events = dict(removal['events'])
        removal_ms.append((removal_events[86] - removal_events[72]) * 1000 / files)
        settle(args.settle)
        rm_ms.append(timed(['rm', '-rf', rm_copy]) * 1000 / files)

        # The same removal in one process each: our tree removal, then the bare Win32 walk.
        walk_copies = {walk: os.path.join(bench, f'walk-{walk}-{n}') for walk in ('ours', 'bare')}
        for copy in walk_copies.values():
            shutil.copytree(walk_source, copy, symlinks=True)
        for walk, target in (('ours', walk_ours_ms), ('bare', walk_bare_ms)):
            settle(args.settle)
            target.append(removal_walk(args.removal_walks, walk, windows_path(args.drive, walk_copies[walk])) * 1000 / files)
            assert not os.path.exists(walk_copies[walk]), f'the {walk} walk left {walk_copies[walk]}'
        shutil.rmtree(walk_source)

    median = statistics.median
    print(f'== {args.label} product: archive {os.path.getsize(args.archive) / 1e6:.1f} MB, '
          f'exe {exe_size / 1e6:.1f} MB, {files} files installed, {args.pairs} interleaved pairs; '
          f'load average at the pairs {median(loads):.1f} (min {min(loads):.1f}, max {max(loads):.1f}) on '
          f'{os.cpu_count()} cores')
    print(f'   our extraction (8 -> 76):   median {median(ours_s):.2f} s ({spread(ours_s)})')
    print(f'   unzip of the same archive:  median {median(unzip_s):.2f} s ({spread(unzip_s)})')
    print(f'   ratio ours / unzip:         median {median(ratios):.2f} ({spread(ratios)}); '
          f'pairs: {", ".join(f"{r:.2f}" for r in ratios)}')
    keys = ('create', 'inflate_crc', 'write', 'close', 'total')
    medians = {k: median(p[k] for p in split) for k in keys}
    print('   phases on one thread (median s): ' + ', '.join(f'{k} {medians[k]:.2f}' for k in keys))
    print(f'   the same archive as the installer extracts it, on two threads side by side: '
          f'median {median(p["as_installer"] for p in split):.2f} s')
    print(f'   peak private memory (RssAnon): median {median(private) / 1e6:.1f} MB (max {max(private) / 1e6:.1f}); '
          f'peak resident beyond the exe: {(median(resident) - exe_size) / 1e6:.1f} MB')
    print(f'   removal of the installed tree ({files} files): ours median {median(removal_ms):.3f} ms/file '
          f'({spread(removal_ms)}), rm -rf median {median(rm_ms):.3f} ms/file ({spread(rm_ms)}), '
          f'ratio {median(removal_ms) / median(rm_ms):.2f}')
    walk_ratios = [o / b for o, b in zip(walk_ours_ms, walk_bare_ms)]
    print(f'   tree removal in one process: ours median {median(walk_ours_ms):.3f} ms/file ({spread(walk_ours_ms)}), '
          f'bare FindFirstFileW/DeleteFileW walk median {median(walk_bare_ms):.3f} ms/file ({spread(walk_bare_ms)}), '
          f'ratio median {median(walk_ratios):.2f} ({spread(walk_ratios)})')
    upgrade_ratios = [u / f for u, f in zip(upgrade_s, fresh_s)]
    print(f'   install over an earlier install: median {median(upgrade_s):.2f} s ({spread(upgrade_s)}); '
          f'fresh install median {median(fresh_s):.2f} s ({spread(fresh_s)}); '
          f'ratio upgrade / fresh median {median(upgrade_ratios):.2f} ({spread(upgrade_ratios)})')
    shutil.rmtree(bench, ignore_errors=True)


if __name__ == '__main__':
    main()
