/*
 * Pins down the PowerShell script that finishes an uninstall, byte for byte, and the error when it
 * cannot be written. The script waits for the process that wrote it, then repeats rounds of
 * deleting until its paths are gone, the rounds run out or the install folder holds a name it did
 * not expect. Its fixed text stands here as a head and a tail, and the variables between them are
 * built from the same path lists that the product uses. Both tests point the temporary directory
 * elsewhere before they call start_final_cleanup, since the script's location follows from it.
 */
#include "uninstall/cleanup_script.h"

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/error_text.h"
#include "platform/system_paths.h"
#include "platform/text.h"
#include "scoped_environment.h"
#include "temp_dir.h"
#include "uninstall/cleanup_targets.h"

namespace tessaly {
namespace {

// Windows PowerShell reads a script without it in the system's ANSI code page.
constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
// The process id is appended straight after this text. With errors silenced, a failed delete does
// not end the script; the tail instead tests which paths still exist and tries again, for at most
// 50 rounds with half a second between them.
constexpr char kTemplateHead[] = "$ErrorActionPreference = 'SilentlyContinue'\n$parentPid = ";

// Everything after the last variable.
constexpr char kTemplateTail[] = R"(
function Test-FolderChanged {
  if (-not (Test-Path -LiteralPath $installDir)) {
    return $false
  }
  try {
    $names = @(Get-ChildItem -LiteralPath $installDir -Force -Name -ErrorAction Stop)
  } catch {
    return $true
  }
  foreach ($name in $names) {
    if ($leftNames -notcontains $name) {
      return $true
    }
  }
  return $false
}

function Get-FolderText([string] $path) {
  return $path.Replace('/', '\').TrimEnd('\')
}

function Test-InsideInstallDir([string] $path) {
  if (-not $path) {
    return $false
  }
  return (Get-FolderText $path).StartsWith((Get-FolderText $installDir) + '\', [StringComparison]::OrdinalIgnoreCase)
}

function Get-ShortcutTarget([string] $path) {
  if (-not (Test-Path -LiteralPath $path)) {
    return $null
  }
  if ($path.EndsWith('.url', [StringComparison]::OrdinalIgnoreCase)) {
    $address = @(Get-Content -LiteralPath $path | Where-Object { $_ -like 'URL=file:*' })
    if ($address.Count -eq 0) {
      return $null
    }
    return ([Uri] $address[0].Substring(4)).LocalPath
  }
  return (New-Object -ComObject WScript.Shell).CreateShortcut($path).TargetPath
}

function Test-EntryIsOurs {
  $location = (Get-ItemProperty -LiteralPath $uninstallKey -Name InstallLocation).InstallLocation
  if (-not $location) {
    return $false
  }
  return (Get-FolderText $location.Trim()) -ieq (Get-FolderText $installDir)
}

function Enter-SetupClaim {
  try {
    return [IO.FileStream]::new($claimPath, [IO.FileMode]::OpenOrCreate, [IO.FileAccess]::ReadWrite, [IO.FileShare]::None, 1, [IO.FileOptions]::DeleteOnClose)
  } catch {
    return $null
  }
}

try { Wait-Process -Id $parentPid -Timeout 120 } catch {}
Start-Sleep -Milliseconds 500

$claim = $null
$entryDone = -not $registrationIsOurs
for ($i = 0; $i -lt 50; $i++) {
  if (Test-FolderChanged) {
    break
  }
  if (-not $claim) {
    $claim = Enter-SetupClaim
  }
  if (-not $claim) {
    Start-Sleep -Milliseconds 500
    continue
  }
  foreach ($process in @(Get-Process -Name $processNames)) {
    if (Test-InsideInstallDir $process.Path) {
      Stop-Process -Id $process.Id -Force
    }
  }
  foreach ($p in $shortcutPaths) {
    if (Test-InsideInstallDir (Get-ShortcutTarget $p)) {
      Remove-Item -LiteralPath $p -Force
    }
  }
  if (-not $entryDone) {
    if (Test-EntryIsOurs) {
      Remove-Item -LiteralPath $uninstallKey -Recurse -Force
    }
    foreach ($value in $runValues) {
      if (-not (Test-Path -LiteralPath $uninstallKey)) {
        Remove-ItemProperty -LiteralPath $runKey -Name $value -Force
      }
    }
    $entryDone = $true
  }
  foreach ($p in $deletePaths) {
    if (Test-Path -LiteralPath $p) {
      Remove-Item -LiteralPath $p -Recurse -Force
    }
  }
  $remaining = @($deletePaths | Where-Object { Test-Path -LiteralPath $_ })
  if ($remaining.Count -eq 0) {
    break
  }
  Start-Sleep -Milliseconds 500
}
if ($claim) {
  $claim.Dispose()
}

Remove-Item -LiteralPath $PSCommandPath -Force
)";

// Binary mode matters, because the script mixes line ends: list items are parted by CR LF and the
// rest uses LF. Text mode on Windows would hide a change from one to the other.
std::string read_bytes(const std::wstring& path) {
    std::ifstream file(std::filesystem::path(path), std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// Paths of the test environment hold no single quote; the install directory's is spelt out.
std::string quoted(const std::wstring& path) { return "'" + to_utf8(path) + "'"; }

// Builds the items of $shortcutPaths: the desktop candidates first, then those of the Start menu,
// each .lnk followed by its .url twin. Cutting three characters from "Tessaly.lnk" leaves
// "Tessaly.", to which "url" is added. The candidates depend on the environment, so this has to
// run under the same variables as the call under test.
std::string shortcut_lines() {
    std::string lines;
    for (const auto& list : {desktop_shortcut_candidates(), start_menu_shortcut_candidates()}) {
        for (const auto& lnk : list) {
            if (!lines.empty()) lines += ",\r\n  ";
            lines += quoted(lnk) + ",\r\n  " + quoted(lnk.substr(0, lnk.size() - 3) + L"url");
        }
    }
    return lines;
}

TEST(StartFinalCleanup, WritesTheScriptByteForByteIntoTheTemporaryDirectory) {
    const fixtures::TempDir temp;
    ScopedEnvironment environment;
    // Both variables are set, so the result does not depend on which of them is consulted.
    environment.set(L"TMP", temp.path());
    environment.set(L"TEMP", temp.path());
    // PowerShell ends a single-quoted string at each of the five quote characters.
    const std::wstring install_dir = L"C:\\Games\\O'Brien\u2019s \u2018Box\u201A\u201B";
    const std::string quoted_install_dir =
        "'C:\\Games\\O''Brien\u2019\u2019s \u2018\u2018Box\u201A\u201A\u201B\u201B'";
    // The process id is part of the name, so the four runs below write to one path. Each has to
    // replace the whole file, or bytes of a longer script would stay behind a shorter one.
    const std::wstring expected_path =
        temp.path() + L"\\TessalyCleanup-" + std::to_wstring(GetCurrentProcessId()) + L".ps1";

    // The one-setup claim's lock, which the script takes while it deletes.
    const std::wstring claim = *known_folder_path(KnownFolder::LocalAppData) + L"\\com.ludeva.desktop.installer.setup-lock";

    for (const bool clean_local_data : {false, true}) {
        // Where the registration is not ours, the script starts with $entryDone set and touches
        // neither the uninstall entry nor the startup values. The flag must not change anything
        // else in the text.
        for (const bool registration_is_ours : {false, true}) {
            SCOPED_TRACE(std::string(clean_local_data ? "with local data" : "without local data") +
                         (registration_is_ours ? ", registered here" : ", registered elsewhere"));
            std::string delete_lines = quoted_install_dir;  // C:\Games sorts before every user folder
            if (clean_local_data) {
                // The folders come in the order of local_data_folders() and go after the install
                // directory, which is the first item in both variants.
                for (const auto& folder : local_data_folders()) delete_lines += ",\r\n  " + quoted(folder);
            }
            // The variables stand between head and tail because the tail uses them. $leftNames
            // comes out empty here, which is a strict setting: any name the script finds in the
            // install folder counts as a change and stops it before it deletes.
            const std::string expected =
                std::string(kByteOrderMark) + kTemplateHead + std::to_string(GetCurrentProcessId()) +
                "\n$deletePaths = @(\n  " + delete_lines + "\n)\n$shortcutPaths = @(\n  " + shortcut_lines() +
                "\n)\n$runValues = @('Tessaly', 'Corvel Game Box', 'CorvelDemoBox', "
                "'com.ludeva.desktop', 'CorvelGameBox', 'ludeva-desktop')\n"
                "$processNames = @('Tessaly', 'Corvel Game Box', 'ludeva-desktop', 'CorvelGameBox')\n"
                "$installDir = " + quoted_install_dir + "\n$leftNames = @(\n  \n)\n" +
                "$uninstallKey = 'HKCU:\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\CorvelDemoBox'\n"
                "$runKey = 'HKCU:\\Software\\Microsoft\\Windows\\CurrentVersion\\Run'\n"
                "$registrationIsOurs = " + (registration_is_ours ? "$true" : "$false") + "\n" +
                "$claimPath = " + quoted(claim) + "\n" + kTemplateTail;

            const Result<std::wstring> script = start_final_cleanup(install_dir, clean_local_data, registration_is_ours);

            ASSERT_TRUE(script) << script.error();
            // The returned path is compared first, since the bytes are then read from the path
            // that was returned.
            EXPECT_EQ(*script, expected_path);
            EXPECT_EQ(read_bytes(*script), expected);
        }
    }
}

TEST(StartFinalCleanup, AnUnwritableTemporaryDirectoryIsAnError) {
    const fixtures::TempDir temp;
    ScopedEnvironment environment;
    // The folder is named but not created, so opening the script for writing fails for want of its
    // parent folder.
    environment.set(L"TMP", temp / L"missing");
    environment.set(L"TEMP", temp / L"missing");
    const std::wstring script = temp / (L"missing\\TessalyCleanup-" + std::to_wstring(GetCurrentProcessId()) + L".ps1");

    const Result<std::wstring> started = start_final_cleanup(L"C:\\Games\\Box", false, true);

    ASSERT_FALSE(started);
    // The message has to carry the full path of the script and the system's reason, path not
    // found, and not just say that the cleanup failed.
    EXPECT_EQ(started.error(), file_error("Cannot write final cleanup script", script, system_error_text(ERROR_PATH_NOT_FOUND)));
}

}  // namespace
}  // namespace tessaly
