#!/usr/bin/env python3
"""Writes the winget manifest (version, installer, default locale) of a built installer.

Every value that the program decides is read from the source that the program
is built from: the names and the uninstall entry from product/product.h, the
launch options from app/, the exit codes from app/exit_codes.h and
app/startup.h. The hash is of the executable as it lies in dist/, signed or not.

Usage: winget_manifest.py SOURCE_ROOT INSTALLER_EXE INSTALLER_URL OUTPUT_DIR

  SOURCE_ROOT    the repository the installer was built from
  INSTALLER_EXE  the built Tessaly-Setup.exe, as it lies in dist/
  INSTALLER_URL  where winget downloads the installer from
  OUTPUT_DIR     the folder for the three manifest files (stale ones are removed)
"""
import hashlib
import pathlib
import re
import sys

MANIFEST_VERSION = "1.10.0"
LOCALE = "en-US"

# What each exit code means to winget, by the constant's name in the source.
RETURN_RESPONSES = {
    "kExitDiskFull": "diskFull",
    "kExitCancelled": "cancelledByUser",  # the window closed before the install completed
    "kExitInstallFailure": "contactSupport",
    "kExitAnotherSetupRunning": "installInProgress",
    "kExitInvalidCommandLine": "invalidParameter",
    "kExitStartupFailed": "missingDependency",  # the page's start without the WebView2 runtime
}


def constants(path: pathlib.Path) -> dict:
    """The `inline constexpr` string and integer constants of a header."""
    text = path.read_text(encoding="utf-8")
    found = {}
    for name, value in re.findall(r'constexpr std::w?string_view (k\w+)\s*=\s*L?"((?:[^"\\]|\\.)*)"', text):
        found[name] = value.encode("utf-8").decode("unicode_escape") if "\\u" in value else value.replace("\\\\", "\\")
    for name, value in re.findall(r"constexpr int (k\w+)\s*=\s*(\d+)", text):
        found[name] = int(value)
    return found


def quoted(text: str) -> str:
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def main() -> int:
    if sys.argv[1:] in (["-h"], ["--help"]):
        print(__doc__.strip())
        return 0
    if len(sys.argv) != 5:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    root, exe, url, out = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2]), sys.argv[3], pathlib.Path(sys.argv[4])
    product = constants(root / "product/product.h")
    options = constants(root / "app/unattended_options.h")
    codes = {**constants(root / "app/exit_codes.h"), **constants(root / "app/startup.h")}
    install_dir_option = re.search(r'L"(--install-dir)"', (root / "app/launch_options.cpp").read_text()).group(1)

    name, version, publisher = product["kAppName"], product["kVersion"], product["kPublisher"]
    product_code = product["kUninstallSubkey"].split("\\")[-1]
    identifier = f"{publisher}.{name}"
    sha256 = hashlib.sha256(exe.read_bytes()).hexdigest().upper()
    header = [f"PackageIdentifier: {identifier}", f"PackageVersion: {version}"]
    footer = lambda kind: [f"ManifestType: {kind}", f"ManifestVersion: {MANIFEST_VERSION}"]  # noqa: E731
    schema = lambda kind: f"# yaml-language-server: $schema=https://aka.ms/winget-manifest.{kind}.{MANIFEST_VERSION}.schema.json"  # noqa: E731

    install_location = install_dir_option + ' "<INSTALLPATH>"'
    log = options["kLogOption"] + ' "<LOGPATH>"'
    return_codes = []
    for constant, response in RETURN_RESPONSES.items():
        return_codes += [f"- InstallerReturnCode: {codes[constant]}", f"  ReturnResponse: {response}"]

    files = {
        f"{identifier}.yaml": [schema("version"), *header, f"DefaultLocale: {LOCALE}", *footer("version")],
        f"{identifier}.installer.yaml": [
            schema("installer"), *header,
            "InstallerType: exe",
            "Scope: user",
            "InstallModes:", "- interactive", "- silent", "- silentWithProgress",
            "InstallerSwitches:",
            f"  Silent: {options['kSilentOption']}",
            f"  SilentWithProgress: {options['kPassiveOption']}",
            f"  InstallLocation: {quoted(install_location)}",
            f"  Log: {quoted(log)}",
            # winget adds the switch of the mode (Silent or SilentWithProgress), as for an install.
            f"  Repair: {options['kRepairOption']}",
            "ExpectedReturnCodes:", *return_codes,
            "UpgradeBehavior: install",
            "RepairBehavior: installer",
            "ElevationRequirement: elevationProhibited",
            f"ProductCode: {quoted(product_code)}",
            "AppsAndFeaturesEntries:",
            f"- DisplayName: {quoted(name)}",
            f"  Publisher: {quoted(publisher)}",
            f"  DisplayVersion: {quoted(version)}",
            f"  ProductCode: {quoted(product_code)}",
            "Installers:",
            "- Architecture: x64",
            f"  InstallerUrl: {url}",
            f"  InstallerSha256: {sha256}",
            *footer("installer"),
        ],
        f"{identifier}.locale.{LOCALE}.yaml": [
            schema("defaultLocale"), *header,
            f"PackageLocale: {LOCALE}",
            f"Publisher: {quoted(publisher)}",
            f"PackageName: {quoted(name)}",
            "License: Proprietary",
            f"ShortDescription: {quoted(name + ' game box by ' + publisher)}",
            *footer("defaultLocale"),
        ],
    }
    out.mkdir(parents=True, exist_ok=True)
    for stale in out.glob("*.yaml"):
        if stale.name not in files:
            stale.unlink()
    for file_name, lines in files.items():
        (out / file_name).write_text("\n".join(lines) + "\n", encoding="utf-8", newline="\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
