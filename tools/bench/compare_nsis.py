#!/usr/bin/env python3
"""The whole install of our stdio installer beside an NSIS installer of the same
product, in interleaved rounds, called by run_nsis_comparison.sh (WINEPREFIX
etc. from the environment). Each round, after a sync and a settle: our install
with both shortcuts, then the NSIS installer's silent install, each timed from
the start of its process to its exit, into fresh folders. Prints the medians,
their ratio, and where our time goes: from the progress events (extraction
8 -> 76, uninstaller 78 -> 84, registry and shortcuts 84 -> 96, the rest) and,
split once more, the steps after the extraction timed one by one in one process
(install_steps.exe).
"""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import time

from drive_install import forget_registration
from measure import count_files, settle, spread, windows_path


def our_install(exe, install_dir):
    """(seconds from process start to exit, {percent: seconds since the command was sent}, command seconds)."""
    forget_registration()
    start = time.monotonic()
    child = subprocess.Popen(['wine', exe], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL)
    assert json.loads(child.stdout.readline()) == {'kind': 'ready'}
    request = {'kind': 'invoke', 'id': 1, 'cmd': 'installer_install',
               'args': {'options': [install_dir, True, True, False]}}
    sent = time.monotonic()
    child.stdin.write((json.dumps(request) + '\n').encode())
    child.stdin.flush()
    events = {}
    while True:
        message = json.loads(child.stdout.readline())
        if message['kind'] == 'event':
            events[message['payload']['percent']] = time.monotonic() - sent
        elif message['kind'] == 'answer':
            assert message['value']['ok'], message['value']
            break
    command = time.monotonic() - sent
    child.stdin.close()
    assert child.wait() == 0
    return time.monotonic() - start, events, command


def nsis_install(exe, install_dir):
    start = time.monotonic()
    # /D= must come last and unquoted.
    subprocess.run(['wine', exe, '/S', f'/D={install_dir}'], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.monotonic() - start


def main():
    parser = argparse.ArgumentParser()
    for option in ('exe', 'uninstaller', 'nsis', 'steps', 'drive'):
        parser.add_argument('--' + option, required=True)
    parser.add_argument('--rounds', type=int, default=5)
    parser.add_argument('--settle', type=float, default=2)
    args = parser.parse_args()
    bench = os.path.join(args.drive, 'nsis-bench')
    shutil.rmtree(bench, ignore_errors=True)
    os.makedirs(bench)

    ours, nsis, ratios, commands = [], [], [], []
    split = {key: [] for key in ('extraction', 'uninstaller', 'registry and shortcuts', 'other')}
    files = {}
    for n in range(args.rounds):
        ours_dir, nsis_dir = os.path.join(bench, f'ours-{n}'), os.path.join(bench, f'nsis-{n}')
        settle(args.settle)
        whole, events, command = our_install(args.exe, windows_path(args.drive, ours_dir))
        settle(args.settle)
        nsis.append(nsis_install(args.nsis, windows_path(args.drive, nsis_dir)))
        ours.append(whole)
        commands.append(command)
        ratios.append(ours[-1] / nsis[-1])
        parts = {'extraction': events[76] - events[8], 'uninstaller': events[84] - events[78],
                 'registry and shortcuts': events[96] - events[84]}
        parts['other'] = whole - sum(parts.values())
        for key, value in parts.items():
            split[key].append(value)
        files = {'ours': count_files(ours_dir), 'nsis': count_files(nsis_dir)}
        if n + 1 < args.rounds:
            shutil.rmtree(ours_dir)
            shutil.rmtree(nsis_dir)

    # The steps after the extraction, one by one, over the last installed folder.
    # Wine's drive Z: is the Unix root.
    uninstaller = 'Z:' + os.path.abspath(args.uninstaller).replace('/', '\\')
    run = subprocess.run(['wine', args.steps, windows_path(args.drive, os.path.join(bench, f'ours-{args.rounds - 1}')),
                          uninstaller], capture_output=True, text=True)
    # The whole-install figures stand without the steps: a failing steps tool is reported, not fatal.
    steps = json.loads(run.stdout.strip().splitlines()[-1]) if run.returncode == 0 else {
        f'(install_steps.exe failed with exit code {run.returncode})': 0}

    median = statistics.median
    print(f'== whole install under Wine, {args.rounds} interleaved rounds; installed files: ours {files["ours"]} '
          f'(product, marker, uninstaller), NSIS {files["nsis"]} (product, uninstaller); installers: ours '
          f'{os.path.getsize(args.exe) / 1e6:.1f} MB, NSIS {os.path.getsize(args.nsis) / 1e6:.1f} MB')
    print(f'   ours, process start to exit:  median {median(ours):.2f} s ({spread(ours)}); '
          f'the install command alone {median(commands):.2f} s')
    print(f'   NSIS, process start to exit:  median {median(nsis):.2f} s ({spread(nsis)})')
    print(f'   ratio ours / NSIS:            median {median(ratios):.2f} ({spread(ratios)}); '
          f'rounds: {", ".join(f"{r:.2f}" for r in ratios)}')
    print('   our phases (median s): ' + ', '.join(f'{k} {median(v):.2f}' for k, v in split.items()))
    print('   steps after the extraction, each on its own (s): ' +
          ', '.join(f'{k} {v:.3f}' for k, v in steps.items()))
    shutil.rmtree(bench, ignore_errors=True)


if __name__ == '__main__':
    main()
