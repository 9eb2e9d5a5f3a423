#include "uninstall/cleanup_script.h"

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/error_text.h"
#include "platform/text.h"
#include "scoped_environment.h"
#include "temp_dir.h"
#include "uninstall/cleanup_targets.h"

namespace tessaly {
namespace {

// Windows PowerShell reads a script without it in the system's ANSI code page.
constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
constexpr char kTemplateHead[] = "$ErrorActionPreference = 'SilentlyContinue'\n$parentPid = ";

// Everything after the $leftNames list.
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

try { Wait-Process -Id $parentPid -Timeout 120 } catch {}
Start-Sleep -Milliseconds 500

for ($i = 0; $i -lt 50; $i++) {
  if (Test-FolderChanged) {
    break
  }
  taskkill.exe /IM "Tessaly.exe" /F | Out-Null
  taskkill.exe /IM "Corvel Game Box.exe" /F | Out-Null
  taskkill.exe /IM "ludeva-desktop.exe" /F | Out-Null
  taskkill.exe /IM "CorvelGameBox.exe" /F | Out-Null
  foreach ($p in $shortcutPaths) {
    Remove-Item -LiteralPath $p -Force
  }
  Remove-Item -LiteralPath 'HKCU:\Software\Microsoft\Windows\CurrentVersion\Uninstall\CorvelDemoBox' -Recurse -Force
  foreach ($value in $runValues) {
    Remove-ItemProperty -LiteralPath 'HKCU:\Software\Microsoft\Windows\CurrentVersion\Run' -Name $value -Force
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

Remove-Item -LiteralPath $PSCommandPath -Force
)";

std::string read_bytes(const std::wstring& path) {
    std::ifstream file(std::filesystem::path(path), std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// Paths of the test environment hold no single quote; the install directory's is spelt out.
std::string quoted(const std::wstring& path) { return "'" + to_utf8(path) + "'"; }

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
    environment.set(L"TMP", temp.path());
    environment.set(L"TEMP", temp.path());
    // PowerShell ends a single-quoted string at each of the five quote characters.
    const std::wstring install_dir = L"C:\\Games\\O'Brien\u2019s \u2018Box\u201A\u201B";
    const std::string quoted_install_dir =
        "'C:\\Games\\O''Brien\u2019\u2019s \u2018\u2018Box\u201A\u201A\u201B\u201B'";
    const std::wstring expected_path =
        temp.path() + L"\\TessalyCleanup-" + std::to_wstring(GetCurrentProcessId()) + L".ps1";

    for (const bool clean_local_data : {false, true}) {
        SCOPED_TRACE(clean_local_data ? "with local data" : "without local data");
        std::string delete_lines = quoted_install_dir;  // C:\Games sorts before every user folder
        if (clean_local_data) {
            for (const auto& folder : local_data_folders()) delete_lines += ",\r\n  " + quoted(folder);
        }
        const std::string expected = std::string(kByteOrderMark) + kTemplateHead + std::to_string(GetCurrentProcessId()) +
                                     "\n$deletePaths = @(\n  " + delete_lines + "\n)\n$shortcutPaths = @(\n  " +
                                     shortcut_lines() +
                                     "\n)\n$runValues = @('Tessaly', 'Corvel Game Box', 'CorvelDemoBox', "
                                     "'com.ludeva.desktop', 'CorvelGameBox', 'ludeva-desktop')\n"
                                     "$installDir = " + quoted_install_dir + "\n$leftNames = @(\n  \n)\n" +
                                     kTemplateTail;

        const Result<std::wstring> script = start_final_cleanup(install_dir, clean_local_data);

        ASSERT_TRUE(script) << script.error();
        EXPECT_EQ(*script, expected_path);
        EXPECT_EQ(read_bytes(*script), expected);
    }
}

TEST(StartFinalCleanup, AnUnwritableTemporaryDirectoryIsAnError) {
    const fixtures::TempDir temp;
    ScopedEnvironment environment;
    environment.set(L"TMP", temp / L"missing");
    environment.set(L"TEMP", temp / L"missing");
    const std::wstring script = temp / (L"missing\\TessalyCleanup-" + std::to_wstring(GetCurrentProcessId()) + L".ps1");

    const Result<std::wstring> started = start_final_cleanup(L"C:\\Games\\Box", false);

    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(), file_error("Cannot write final cleanup script", script, system_error_text(ERROR_PATH_NOT_FOUND)));
}

}  // namespace
}  // namespace tessaly
