#!/usr/bin/env python3
"""Reads the resources of the built executables back and checks them.

Usage: check_resources.py UI_DIR EXE...

For each executable: the manifest, the icon group 32512 (six 32-bit PNG images
in the order 32, 16, 24, 48, 64, 256), the version information, the 32 x 32
window icon, the page assets byte for byte against UI_DIR, that an installer
carries both the payload and an uninstaller without one (which has the page too), that it imports
only DLLs that load from the system folder alone, and no function that the first
Windows 10 (1507) lacks. Prints one line per executable and a closing count.
"""
import pathlib
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree
import zlib

RT_ICON, RT_RCDATA, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 10, 14, 16, 24
ICON_SIZES = [32, 16, 24, 48, 64, 256]
PAYLOAD, UNINSTALLER = 301, 302
PAGE_ASSETS = {201: "index.html", 202: "assets/index-CgnLk3Gz.js", 203: "assets/index-CRYBusP6.css"}
# DLLs that Windows loads only from its system folder (its known DLLs, and
# ntdll.dll, which the kernel maps into every process before any search): no copy
# planted beside the installer, usually in Downloads, can stand in for them.
SYSTEM_DLLS = {"advapi32.dll", "comdlg32.dll", "gdi32.dll", "imm32.dll", "kernel32.dll", "msvcrt.dll",
               "ntdll.dll", "ole32.dll", "oleaut32.dll", "psapi.dll", "rpcrt4.dll", "setupapi.dll",
               "shell32.dll", "shlwapi.dll", "user32.dll", "ws2_32.dll"}
# Functions that later Windows 10 builds added. Imported at load time, any of them
# turns the installer into Windows' "entry point not found" dialog on an older
# build: the program must look them up at run time instead.
NEWER_THAN_WINDOWS_10_1507 = {
    # the DPI family (1607 and 1703)
    "AdjustWindowRectExForDpi", "AreDpiAwarenessContextsEqual", "EnableNonClientDpiScaling",
    "GetAwarenessFromDpiAwarenessContext", "GetDpiForSystem", "GetDpiForWindow", "GetDpiFromDpiAwarenessContext",
    "GetSystemDpiForProcess", "GetSystemMetricsForDpi", "GetThreadDpiAwarenessContext", "GetThreadDpiHostingBehavior",
    "GetWindowDpiAwarenessContext", "GetWindowDpiHostingBehavior", "IsValidDpiAwarenessContext",
    "LogicalToPhysicalPointForPerMonitorDPI", "PhysicalToLogicalPointForPerMonitorDPI",
    "SetDialogControlDpiChangeBehavior", "SetDialogDpiChangeBehavior", "SetProcessDpiAwarenessContext",
    "SetThreadDpiAwarenessContext", "SetThreadDpiHostingBehavior", "SystemParametersInfoForDpi",
    # the temporary folder of Windows 11 and later updates of 10
    "GetTempPath2A", "GetTempPath2W",
    # thread names (1607)
    "GetThreadDescription", "SetThreadDescription",
}
VERSION_STRINGS = {
    "CompanyName": "ludeva",
    "FileDescription": "Tessaly安装器",
    "FileVersion": "1.0.0",
    "ProductName": "Tessaly安装器",
    "ProductVersion": "1.0.0",
}
MANIFEST_NS = "{urn:schemas-microsoft-com:asm.v1}"
ASM_V3 = "{urn:schemas-microsoft-com:asm.v3}"
COMPATIBILITY_NS = "{urn:schemas-microsoft-com:compatibility.v1}"
WINDOWS_SETTINGS_2016 = "{http://schemas.microsoft.com/SMI/2016/WindowsSettings}"
WINDOWS_10_ID = "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"


def resource(exe, kind, name):
    result = subprocess.run(["wrestool", "-x", "--raw", f"--type={kind}", f"--name={name}", str(exe)],
                            capture_output=True, check=True)
    if not result.stdout:
        raise AssertionError(f"resource {kind}/{name} is missing")
    return result.stdout


def check_manifest(exe):
    root = ElementTree.fromstring(resource(exe, RT_MANIFEST, 1))
    elements = [element.tag.split("}")[-1] for element in root.iter()]
    assert elements == ["assembly", "dependency", "dependentAssembly", "assemblyIdentity",
                        "trustInfo", "security", "requestedPrivileges", "requestedExecutionLevel",
                        "compatibility", "application", "supportedOS",
                        "application", "windowsSettings", "longPathAware"], elements
    identity = root.find(f"{MANIFEST_NS}dependency/{MANIFEST_NS}dependentAssembly/{MANIFEST_NS}assemblyIdentity")
    assert identity.attrib == {
        "type": "win32",
        "name": "Microsoft.Windows.Common-Controls",
        "version": "6.0.0.0",
        "processorArchitecture": "*",
        "publicKeyToken": "6595b64144ccf1df",
        "language": "*",
    }, identity.attrib
    level = root.find(f"{ASM_V3}trustInfo/{ASM_V3}security/{ASM_V3}requestedPrivileges/{ASM_V3}requestedExecutionLevel")
    assert level.attrib == {"level": "asInvoker", "uiAccess": "false"}, level.attrib
    supported = root.find(f"{COMPATIBILITY_NS}compatibility/{COMPATIBILITY_NS}application/{COMPATIBILITY_NS}supportedOS")
    assert supported.attrib == {"Id": WINDOWS_10_ID}, supported.attrib
    long_paths = root.find(f"{ASM_V3}application/{ASM_V3}windowsSettings/{WINDOWS_SETTINGS_2016}longPathAware")
    assert long_paths.text == "true", long_paths.text
    # The shell sets the DPI awareness at start-up; a manifest entry would override it.
    assert not any("dpiAware" in tag for tag in elements), elements


def check_icon_group(exe):
    group = resource(exe, RT_GROUP_ICON, 32512)
    reserved, kind, count = struct.unpack_from("<HHH", group)
    assert (reserved, kind, count) == (0, 1, len(ICON_SIZES)), (reserved, kind, count)
    sizes = []
    for index in range(count):
        width, height, _, _, _, bits, size, icon_id = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * index)
        image = resource(exe, RT_ICON, icon_id)
        assert image.startswith(b"\x89PNG\r\n\x1a\n"), f"icon {icon_id} is not a PNG"
        png_width, png_height, depth, colour = struct.unpack_from(">IIBB", image, 16)
        assert (depth, colour, bits, len(image)) == (8, 6, 32, size), (icon_id, depth, colour, bits)
        assert (width or 256, height or 256) == (png_width, png_height)
        sizes.append(png_width)
    assert sizes == ICON_SIZES, sizes


def version_blocks(data, offset=0):
    """Parses one version block: (key, value bytes, children), and the offset after it."""
    length, value_length, text = struct.unpack_from("<HHH", data, offset)
    end = offset + length
    key_end = data.index(b"\0\0", offset + 6)
    while (key_end - offset - 6) % 2:
        key_end = data.index(b"\0\0", key_end + 1)
    key = data[offset + 6:key_end].decode("utf-16-le")
    position = (key_end + 2 + 3) & ~3
    value_bytes = value_length * 2 if text else value_length
    value = data[position:position + value_bytes]
    position = (position + value_bytes + 3) & ~3
    children = []
    while position < end:
        child, position = version_blocks(data, position)
        children.append(child)
        position = (position + 3) & ~3
    return (key, value, children), end


def check_version(exe):
    (key, fixed, children), _ = version_blocks(resource(exe, RT_VERSION, 1))
    assert key == "VS_VERSION_INFO"
    fields = struct.unpack_from("<13I", fixed)
    assert fields[0] == 0xFEEF04BD
    assert fields[2:6] == (0x00010000, 0, 0x00010000, 0), "file and product version 1.0.0.0"
    assert fields[8:10] == (0x40004, 1), "Windows NT 32-bit style, application"
    blocks = {child[0]: child for child in children}
    (_, _, tables) = blocks["StringFileInfo"]
    assert [table[0] for table in tables] == ["000004b0"], [table[0] for table in tables]
    strings = {name: value.decode("utf-16-le").rstrip("\0") for name, value, _ in tables[0][2]}
    assert strings == VERSION_STRINGS, strings
    (_, _, variables) = blocks["VarFileInfo"]
    assert [(name, value) for name, value, _ in variables] == [("Translation", struct.pack("<HH", 0, 0x04B0))]


def check_embedded_data(exe, ui_dir):
    for resource_id, file in PAGE_ASSETS.items():
        assert resource(exe, RT_RCDATA, resource_id) == (ui_dir / file).read_bytes(), file
    assert len(resource(exe, RT_RCDATA, 210)) == 32 * 32 * 4, "window icon"


def optional_resource(exe, kind, name):
    try:
        return resource(exe, kind, name)
    except AssertionError:
        return None


def unpack_uninstaller(packed):
    """The executable from the resource: size, CRC-32, then one raw deflate stream
    that ends at the resource's last byte."""
    size, crc = struct.unpack_from("<QI", packed)
    inflater = zlib.decompressobj(wbits=-15)
    uninstaller = inflater.decompress(packed[12:])
    assert inflater.eof and not inflater.unused_data, "the carried uninstaller's stream ends at its last byte"
    assert len(uninstaller) == size, (len(uninstaller), size)
    assert zlib.crc32(uninstaller) == crc, "the carried uninstaller's checksum"
    return uninstaller


def check_carried_parts(exe):
    """An installer carries the payload and the uninstaller; the uninstaller, neither."""
    payload = optional_resource(exe, RT_RCDATA, PAYLOAD)
    packed = optional_resource(exe, RT_RCDATA, UNINSTALLER)
    assert (payload is None) == (packed is None), "the payload and the uninstaller go together"
    if packed is None:
        return
    uninstaller = unpack_uninstaller(packed)
    with tempfile.NamedTemporaryFile(suffix=".exe") as file:
        file.write(uninstaller)
        file.flush()
        carried = pathlib.Path(file.name)
        assert optional_resource(carried, RT_RCDATA, PAYLOAD) is None, "the carried uninstaller has a payload"
        check_embedded_data(carried, pathlib.Path(sys.argv[1]))


def check_imports(exe):
    dump = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", str(exe)], capture_output=True, text=True,
                          check=True).stdout
    dlls = {line.split(":", 1)[1].strip().lower() for line in dump.splitlines() if "DLL Name:" in line}
    assert dlls and dlls <= SYSTEM_DLLS, f"imports beyond the system: {sorted(dlls - SYSTEM_DLLS)}"
    names = imported_functions(dump)
    assert names, "no imported function read"
    newer = sorted(names & NEWER_THAN_WINDOWS_10_1507)
    assert not newer, f"imports missing from Windows 10 1507: {newer}"


def imported_functions(dump):
    """The names in the import tables of `objdump -p`: the rows below each DLL's 'Member-Name' heading."""
    names = set()
    in_table = False
    for line in dump.splitlines():
        if "Member-Name" in line:
            in_table = True
        elif not line.strip():
            in_table = False
        elif in_table:
            names.add(line.split()[-1])
    return names


def main():
    ui_dir = pathlib.Path(sys.argv[1])
    checks = [check_manifest, check_icon_group, check_version, check_imports, check_carried_parts,
              lambda exe: check_embedded_data(exe, ui_dir)]
    passed = failed = 0
    for exe in map(pathlib.Path, sys.argv[2:]):
        for check in checks:
            try:
                check(exe)
                passed += 1
            except (AssertionError, subprocess.CalledProcessError) as error:
                failed += 1
                print(f"FAIL {exe.name}: {getattr(check, '__name__', 'check')}: {error}")
        print(f"checked {exe.name} ({exe.stat().st_size} bytes)")
    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
