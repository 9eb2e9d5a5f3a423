#!/usr/bin/env python3
"""The two payload formats side by side with NSIS, called by
run_payload_comparison.sh (WINEPREFIX etc. from the environment): the stdio
installer built with the ZIP payload and with the solid payload, an NSIS
installer with zlib and one with /SOLID lzma, all of the same product. Prints
the payload sizes beside the NSIS installers' sizes, then ROUNDS interleaved
rounds (each after a sync and a settle, each install into a fresh folder): for
ours the extraction (progress 8 -> 76), the whole install (process start to
exit) and the peak private memory (RssAnon, sampled from /proc); for NSIS the
whole install.
"""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import threading
import time

from drive_install import forget_registration, memory_of
from measure import settle, spread, windows_path


def our_install(exe, install_dir):
    """{'whole': s, 'extraction': s, 'private': bytes} of one install through the stdio shell."""
    forget_registration()
    start = time.monotonic()
    child = subprocess.Popen(['wine', exe], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL)
    peak = [0]
    done = threading.Event()

    def sample():
        while not done.is_set():
            peak[0] = max(peak[0], memory_of(child.pid).get('RssAnon', 0))
            time.sleep(0.02)

    sampler = threading.Thread(target=sample, daemon=True)
    sampler.start()
    assert json.loads(child.stdout.readline()) == {'kind': 'ready'}
    request = {'kind': 'invoke', 'id': 1, 'cmd': 'installer_install',
               'args': {'options': [install_dir, True, True, False]}}
    child.stdin.write((json.dumps(request) + '\n').encode())
    child.stdin.flush()
    events = {}
    while True:
        message = json.loads(child.stdout.readline())
        if message['kind'] == 'event':
            events[message['payload']['percent']] = time.monotonic()
        elif message['kind'] == 'answer':
            assert message['value']['ok'], message['value']
            break
    child.stdin.close()
    assert child.wait() == 0
    whole = time.monotonic() - start
    done.set()
    sampler.join()
    return {'whole': whole, 'extraction': events[76] - events[8], 'private': peak[0]}


def nsis_install(exe, install_dir):
    start = time.monotonic()
    # /D= must come last and unquoted.
    subprocess.run(['wine', exe, '/S', f'/D={install_dir}'], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.monotonic() - start


def main():
    parser = argparse.ArgumentParser()
    for option in ('zip_exe', 'zip_payload', 'solid_exe', 'solid_payload', 'nsis_zlib', 'nsis_lzma', 'drive'):
        parser.add_argument('--' + option.replace('_', '-'), dest=option, required=True)
    parser.add_argument('--rounds', type=int, default=5)
    parser.add_argument('--settle', type=float, default=2)
    parser.add_argument('--pack-seconds', type=json.loads, default={})
    args = parser.parse_args()
    bench = os.path.join(args.drive, 'payload-bench')
    shutil.rmtree(bench, ignore_errors=True)
    os.makedirs(bench)

    runs = {'zip': [], 'solid': [], 'nsis zlib': [], 'nsis lzma': []}
    for n in range(args.rounds):
        for name, exe in (('zip', args.zip_exe), ('solid', args.solid_exe)):
            folder = os.path.join(bench, f'{name}-{n}')
            settle(args.settle)
            runs[name].append(our_install(exe, windows_path(args.drive, folder)))
            shutil.rmtree(folder)
        for name, exe in (('nsis zlib', args.nsis_zlib), ('nsis lzma', args.nsis_lzma)):
            folder = os.path.join(bench, f'{name.replace(" ", "-")}-{n}')
            settle(args.settle)
            runs[name].append({'whole': nsis_install(exe, windows_path(args.drive, folder))})
            shutil.rmtree(folder)

    median = statistics.median
    size = os.path.getsize
    mb = lambda b: f'{b / 1e6:.1f} MB'
    print('== payload sizes')
    print(f'   ZIP payload (deflate level 6, per file):  {mb(size(args.zip_payload))}'
          f'{"  packed in %.0f s" % args.pack_seconds["zip"] if "zip" in args.pack_seconds else ""}')
    print(f'   solid payload (zstd):                      {mb(size(args.solid_payload))}'
          f'{"  packed in %.0f s" % args.pack_seconds["solid"] if "solid" in args.pack_seconds else ""}')
    print(f'   NSIS installer, zlib:                      {mb(size(args.nsis_zlib))}')
    print(f'   NSIS installer, /SOLID lzma:               {mb(size(args.nsis_lzma))}')
    print(f'   solid / NSIS lzma installer: {size(args.solid_payload) / size(args.nsis_lzma):.2f}; '
          f'solid / ZIP payload: {size(args.solid_payload) / size(args.zip_payload):.2f}')
    print(f'== installs under Wine, {args.rounds} interleaved rounds (median, spread in s)')
    for name, results in runs.items():
        whole = [r['whole'] for r in results]
        line = f'   {name:10} whole install {median(whole):.2f} ({spread(whole)})'
        if 'extraction' in results[0]:
            extraction = [r['extraction'] for r in results]
            private = [r['private'] for r in results]
            line += (f'; extraction {median(extraction):.2f} ({spread(extraction)}); '
                     f'peak private memory {mb(median(private))} (max {mb(max(private))})')
        print(line)
    ratio = lambda a, b, key: median(r[key] for r in runs[a]) / median(r[key] for r in runs[b])
    print(f'   solid extraction / ZIP extraction: {ratio("solid", "zip", "extraction"):.2f}; '
          f'solid whole install / NSIS zlib: {ratio("solid", "nsis zlib", "whole"):.2f}; '
          f'ZIP whole install / NSIS zlib: {ratio("zip", "nsis zlib", "whole"):.2f}; '
          f'NSIS lzma / NSIS zlib: {ratio("nsis lzma", "nsis zlib", "whole"):.2f}')
    shutil.rmtree(bench, ignore_errors=True)


if __name__ == '__main__':
    main()
