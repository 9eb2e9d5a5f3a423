#!/usr/bin/env python3
"""Runs one install (or, with --uninstall, one uninstall) through the stdio shell
under Wine and prints, as JSON, when each progress event arrived, the
installer's peak memory (sampled from /proc), and the whole time of the command.

usage: drive_install.py STDIO_EXE INSTALL_DIR [--uninstall]   (WINEPREFIX etc. from the environment)
"""
import json
import os
import subprocess
import sys
import threading
import time


def memory_of(pid):
    fields = {}
    try:
        with open(f'/proc/{pid}/status') as f:
            for line in f:
                key, _, value = line.partition(':')
                if key in ('VmHWM', 'VmRSS', 'RssAnon'):
                    fields[key] = int(value.split()[0]) * 1024
    except OSError:
        pass
    return fields


# The benchmarks install side by side into fresh folders. The installer refuses a
# new folder while the registered one still holds Tessaly, so each install starts
# as on a machine where nothing is registered yet.
UNINSTALL_KEY = r'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\CorvelDemoBox'


def forget_registration():
    subprocess.run(['wine', 'reg', 'delete', UNINSTALL_KEY, '/f'],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def main():
    exe, install_dir = sys.argv[1], sys.argv[2]
    uninstall = sys.argv[3:] == ['--uninstall']
    if not uninstall:
        forget_registration()
    child = subprocess.Popen(['wine', exe], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL)
    peak = {'RssAnon': 0, 'VmHWM': 0}
    done = threading.Event()

    def sample():
        while not done.is_set():
            now = memory_of(child.pid)
            for key in peak:
                peak[key] = max(peak[key], now.get(key, 0))
            time.sleep(0.02)

    sampler = threading.Thread(target=sample, daemon=True)
    sampler.start()
    assert json.loads(child.stdout.readline()) == {'kind': 'ready'}
    if uninstall:
        request = {'kind': 'invoke', 'id': 1, 'cmd': 'installer_uninstall',
                   'args': {'options': [install_dir, False]}}
    else:
        request = {'kind': 'invoke', 'id': 1, 'cmd': 'installer_install',
                   'args': {'options': [install_dir, False, False, False]}}
    start = time.monotonic()
    child.stdin.write((json.dumps(request) + '\n').encode())
    child.stdin.flush()
    events = []
    while True:
        message = json.loads(child.stdout.readline())
        stamp = time.monotonic() - start
        if message['kind'] == 'event':
            events.append((message['payload']['percent'], round(stamp, 3)))
        elif message['kind'] == 'answer':
            answer = message['value']
            break
    total = time.monotonic() - start
    done.set()
    sampler.join()
    child.stdin.close()
    child.wait()
    print(json.dumps({'answer': answer, 'seconds': round(total, 3), 'events': events, 'peak': peak}))


if __name__ == '__main__':
    main()
