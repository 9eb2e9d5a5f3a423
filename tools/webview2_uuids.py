#!/usr/bin/env python3
"""Declares the interface ids of WebView2.h for mingw-w64's __uuidof.

The SDK's ids are defined by Microsoft's loader library, which this program does
not link; mingw-w64 resolves __uuidof(I) through __CRT_UUID_DECL, so each
interface named in the header gets one declaration, and only those used cost
anything.
"""
import re
import sys

INTERFACE = re.compile(r'MIDL_INTERFACE\("([0-9A-Fa-f-]{36})"\)\s*\n\s*(\w+)\s*:')


def declaration(guid, name):
    parts = guid.split("-")
    tail = parts[3] + parts[4]
    bytes_ = ", ".join("0x" + tail[i:i + 2] for i in range(0, 16, 2))
    return f"__CRT_UUID_DECL({name}, 0x{parts[0]}, 0x{parts[1]}, 0x{parts[2]}, {bytes_})"


def main():
    header, output = sys.argv[1], sys.argv[2]
    text = open(header, encoding="utf-8", errors="replace").read()
    lines = ["// Generated from WebView2.h by tools/webview2_uuids.py.", "#pragma once", "#include <WebView2.h>", ""]
    lines += [declaration(guid, name) for guid, name in INTERFACE.findall(text)]
    open(output, "w", encoding="utf-8").write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
