#include "uninstall/cleanup_script.h"

#include <string>

#include "platform/directory_listing.h"
#include "platform/error_text.h"
#include "platform/long_path.h"
#include "platform/path_changes.h"
#include "platform/path_components.h"
#include "platform/process.h"
#include "platform/single_instance.h"
#include "platform/system_paths.h"
#include "platform/text.h"
#include "product/product.h"
#include "uninstall/cleanup_targets.h"

namespace tessaly {
namespace {

// PowerShell ends a single-quoted string at any of these, not only at '.
bool is_powershell_single_quote(wchar_t c) {
    return c == L'\'' || c == L'\u2018' || c == L'\u2019' || c == L'\u201A' || c == L'\u201B';
}

// A PowerShell literal string: single quotes, each quote character inside doubled.
std::string quoted_for_script(std::wstring_view text) {
    std::wstring quoted = L"'";
    for (const wchar_t c : text) {
        quoted += c;
        // PowerShell reads a doubled quote as one literal quote, so it's becomes 'it''s'. Left
        // single, the quote would end the string and the rest of the path would be parsed as code.
        if (is_powershell_single_quote(c)) quoted += c;
    }
    return to_utf8(quoted + L"'");
}

template <class Texts>
std::string quoted_and_joined(const Texts& texts, std::string_view separator) {
    std::string result;
    for (const auto& text : texts) {
        // Even an empty text is quoted to two characters, so a non-empty result reliably means
        // that an item came before. An empty list gives nothing, which leaves @() in the script,
        // an empty array.
        if (!result.empty()) result += separator;
        result += quoted_for_script(text);
    }
    return result;
}

std::wstring with_url_extension(const std::wstring& shortcut) {
    const auto dot = shortcut.find_last_of(L'.');
    const auto separator = shortcut.find_last_of(L"\\/");
    // A dot before the last separator belongs to a folder name: C:\a.b\App becomes C:\a.b\App.url,
    // while C:\a.b\App.lnk has its extension replaced and gives the same path.
    if (dot == std::wstring::npos || (separator != std::wstring::npos && dot < separator)) return shortcut + L".url";
    return shortcut.substr(0, dot) + L".url";
}

// A key below HKEY_CURRENT_USER as PowerShell's registry provider names it.
std::wstring user_registry_path(std::wstring_view subkey) { return L"HKCU:\\" + std::wstring(subkey); }

}  // namespace

std::vector<std::wstring> cleanup_delete_list(std::wstring_view install_dir, bool clean_local_data) {
    // The install directory goes in first, so its spelling is the one kept if a local data folder
    // has an equal comparison key.
    std::vector<std::wstring> paths{std::wstring(install_dir)};
    if (clean_local_data) {
        for (auto& folder : local_data_folders()) paths.push_back(std::move(folder));
    }
    return sorted_by_comparison_key(std::move(paths));
}

std::vector<std::wstring> cleanup_shortcut_list() {
    std::vector<std::wstring> paths;
    for (const auto& candidates : {desktop_shortcut_candidates(), start_menu_shortcut_candidates()}) {
        for (const auto& shortcut : candidates) {
            paths.push_back(shortcut);
            paths.push_back(with_url_extension(shortcut));
        }
    }
    return paths;
}

std::string cleanup_script_text(const CleanupScriptInputs& inputs) {
    std::vector<std::wstring> process_names;  // as Get-Process takes them: without ".exe"
    // Each name must end in a four-character extension: App.exe has 7 characters, and the first 3
    // give App.
    for (const auto name : product::kProcessNames) process_names.emplace_back(name.substr(0, name.size() - 4));
    std::string text;
    // Failing cmdlets are passed over silently. The loop below judges progress by what still
    // exists, not by errors.
    text += "$ErrorActionPreference = 'SilentlyContinue'\n";
    text += "$parentPid = " + std::to_string(inputs.process_id) + "\n";
    text += "$deletePaths = @(\n  " + quoted_and_joined(inputs.delete_paths, ",\r\n  ") + "\n)\n";
    text += "$shortcutPaths = @(\n  " + quoted_and_joined(inputs.shortcut_paths, ",\r\n  ") + "\n)\n";
    text += "$runValues = @(" + quoted_and_joined(startup_value_names(), ", ") + ")\n";
    text += "$processNames = @(" + quoted_and_joined(process_names, ", ") + ")\n";
    text += "$installDir = " + quoted_for_script(inputs.install_dir) + "\n";
    // With no names left, this is an empty array, and anything then found in the folder counts as
    // a change. A folder that is gone or empty still passes.
    text += "$leftNames = @(\n  " + quoted_and_joined(inputs.left_names, ",\r\n  ") + "\n)\n";
    // PowerShell's registry provider: reg.exe is refused where policy disables registry tools.
    text += "$uninstallKey = " + quoted_for_script(user_registry_path(product::kUninstallSubkey)) + "\n";
    text += "$runKey = " + quoted_for_script(user_registry_path(product::kRunSubkey)) + "\n";
    text += std::string("$registrationIsOurs = ") + (inputs.registration_is_ours ? "$true" : "$false") + "\n";
    text += "$claimPath = " + quoted_for_script(inputs.claim_path) + "\n";
    text += "\n";
    // A reinstall into the folder while the script waits must not be wiped: any
    // name the uninstaller did not leave there (or a folder that cannot be read)
    // stops the script before it touches anything.
    text += "function Test-FolderChanged {\n";
    // A folder that is already gone counts as unchanged, so the shortcuts, the registry and the
    // local data are still cleaned up.
    text += "  if (-not (Test-Path -LiteralPath $installDir)) {\n";
    text += "    return $false\n";
    text += "  }\n";
    text += "  try {\n";
    // Without Stop, the silent preference set above would turn an unreadable folder into an empty
    // list, which would pass as unchanged. Force includes hidden entries, and @() keeps a single
    // name an array.
    text += "    $names = @(Get-ChildItem -LiteralPath $installDir -Force -Name -ErrorAction Stop)\n";
    text += "  } catch {\n";
    text += "    return $true\n";
    text += "  }\n";
    text += "  foreach ($name in $names) {\n";
    // Only additions count, compared without regard to case: with a.log and bin left behind,
    // finding just bin is no change, but bin and new.exe is one. Names inside subfolders are not
    // looked at.
    text += "    if ($leftNames -notcontains $name) {\n";
    text += "      return $true\n";
    text += "    }\n";
    text += "  }\n";
    text += "  return $false\n";
    text += "}\n";
    text += "\n";
    text += "function Get-FolderText([string] $path) {\n";
    // Brings both sides of a comparison to one spelling: C:/Apps/X/ becomes C:\Apps\X.
    text += "  return $path.Replace('/', '\\').TrimEnd('\\')\n";
    text += "}\n";
    text += "\n";
    // Only what leads into the removed folder is this installation's: a program,
    // a shortcut or an entry of the same name may belong to a copy elsewhere.
    text += "function Test-InsideInstallDir([string] $path) {\n";
    // A null argument arrives here as an empty string, so a process without a readable path or a
    // shortcut without a target counts as outside and is left alone.
    text += "  if (-not $path) {\n";
    text += "    return $false\n";
    text += "  }\n";
    // The added backslash makes the match end at a folder boundary: with C:\Apps\X installed,
    // C:\Apps\X\a.exe is inside and C:\Apps\X2\a.exe is not. The folder itself is not inside
    // either.
    text += "  return (Get-FolderText $path).StartsWith((Get-FolderText $installDir) + '\\', [StringComparison]::OrdinalIgnoreCase)\n";
    text += "}\n";
    text += "\n";
    text += "function Get-ShortcutTarget([string] $path) {\n";
    text += "  if (-not (Test-Path -LiteralPath $path)) {\n";
    text += "    return $null\n";
    text += "  }\n";
    text += "  if ($path.EndsWith('.url', [StringComparison]::OrdinalIgnoreCase)) {\n";
    text += "    $address = @(Get-Content -LiteralPath $path | Where-Object { $_ -like 'URL=file:*' })\n";
    text += "    if ($address.Count -eq 0) {\n";
    text += "      return $null\n";
    text += "    }\n";
    text += "    return ([Uri] $address[0].Substring(4)).LocalPath\n";
    text += "  }\n";
    text += "  return (New-Object -ComObject WScript.Shell).CreateShortcut($path).TargetPath\n";
    text += "}\n";
    text += "\n";
    text += "function Test-EntryIsOurs {\n";
    // Read at the moment of deletion rather than taken from $registrationIsOurs, since another
    // installation may have rewritten the entry in the meantime. A missing key or value gives null
    // and counts as not ours.
    text += "  $location = (Get-ItemProperty -LiteralPath $uninstallKey -Name InstallLocation).InstallLocation\n";
    text += "  if (-not $location) {\n";
    text += "    return $false\n";
    text += "  }\n";
    text += "  return (Get-FolderText $location.Trim()) -ieq (Get-FolderText $installDir)\n";
    text += "}\n";
    text += "\n";
    // The one-setup claim: a setup started while the script deletes refuses as
    // for a second setup, and one that runs already is waited for.
    text += "function Enter-SetupClaim {\n";
    text += "  try {\n";
    // FileShare None makes the open fail while another process holds the file, and the catch turns
    // that into null. DeleteOnClose removes the file when the handle is closed, also when the
    // script's process ends early.
    text += "    return [IO.FileStream]::new($claimPath, [IO.FileMode]::OpenOrCreate, [IO.FileAccess]::ReadWrite, "
            "[IO.FileShare]::None, 1, [IO.FileOptions]::DeleteOnClose)\n";
    text += "  } catch {\n";
    text += "    return $null\n";
    text += "  }\n";
    text += "}\n";
    text += "\n";
    // The uninstaller's executable cannot be deleted while it runs. If it has already exited, the
    // wait fails silently; after 120 seconds the script goes on regardless and relies on the
    // retries.
    text += "try { Wait-Process -Id $parentPid -Timeout 120 } catch {}\n";
    text += "Start-Sleep -Milliseconds 500\n";
    text += "\n";
    text += "$claim = $null\n";
    // Starting as done skips the whole registry step when the entry was not this installation's.
    text += "$entryDone = -not $registrationIsOurs\n";
    // At most 50 rounds with half a second between them, about 25 seconds of pauses plus the work
    // itself. The folder is checked at the start of each round, so a reinstall noticed between
    // rounds ends the script.
    text += "for ($i = 0; $i -lt 50; $i++) {\n";
    text += "  if (Test-FolderChanged) {\n";
    text += "    break\n";
    text += "  }\n";
    text += "  if (-not $claim) {\n";
    text += "    $claim = Enter-SetupClaim\n";
    text += "  }\n";
    // Nothing below runs without the claim. Once obtained, it is kept through the later rounds and
    // not taken again.
    text += "  if (-not $claim) {\n";
    text += "    Start-Sleep -Milliseconds 500\n";
    text += "    continue\n";
    text += "  }\n";
    // Stopped before the deletions, because a running program keeps its executable from being
    // deleted, and again in each round in case one was started since.
    text += "  foreach ($process in @(Get-Process -Name $processNames)) {\n";
    text += "    if (Test-InsideInstallDir $process.Path) {\n";
    text += "      Stop-Process -Id $process.Id -Force\n";
    text += "    }\n";
    text += "  }\n";
    text += "  foreach ($p in $shortcutPaths) {\n";
    // The test compares path text only, so it still recognises a shortcut whose target has already
    // been deleted.
    text += "    if (Test-InsideInstallDir (Get-ShortcutTarget $p)) {\n";
    text += "      Remove-Item -LiteralPath $p -Force\n";
    text += "    }\n";
    text += "  }\n";
    // Once: the entry that names the removed folder goes, and the start-up values
    // with it, unless another installation has registered since.
    text += "  if (-not $entryDone) {\n";
    text += "    if (Test-EntryIsOurs) {\n";
    text += "      Remove-Item -LiteralPath $uninstallKey -Recurse -Force\n";
    text += "    }\n";
    text += "    foreach ($value in $runValues) {\n";
    // Asked again for each value: an entry that belongs to another installation, or appears
    // midway, keeps the start-up values not yet removed.
    text += "      if (-not (Test-Path -LiteralPath $uninstallKey)) {\n";
    text += "        Remove-ItemProperty -LiteralPath $runKey -Name $value -Force\n";
    text += "      }\n";
    text += "    }\n";
    text += "    $entryDone = $true\n";
    text += "  }\n";
    text += "  foreach ($p in $deletePaths) {\n";
    text += "    if (Test-Path -LiteralPath $p) {\n";
    text += "      Remove-Item -LiteralPath $p -Recurse -Force\n";
    text += "    }\n";
    text += "  }\n";
    // Only the folders decide whether another round is needed. A file still held open leaves its
    // folder in this list, and the next round tries again.
    text += "  $remaining = @($deletePaths | Where-Object { Test-Path -LiteralPath $_ })\n";
    text += "  if ($remaining.Count -eq 0) {\n";
    text += "    break\n";
    text += "  }\n";
    text += "  Start-Sleep -Milliseconds 500\n";
    text += "}\n";
    // The claim is null when the script gave up before obtaining it. It is released only after the
    // last deletion in the loop.
    text += "if ($claim) {\n";
    text += "  $claim.Dispose()\n";
    text += "}\n";
    text += "\n";
    // Reached from every exit of the loop, early stops included. PowerShell has read the whole
    // script before running it, so the file can delete itself.
    text += "Remove-Item -LiteralPath $PSCommandPath -Force\n";
    return text;
}

Status write_cleanup_script(std::wstring_view path, const CleanupScriptInputs& inputs) {
    // Windows PowerShell reads a script without a byte-order mark in the system's
    // ANSI code page, which garbles every path beyond ASCII.
    return write_whole_file(path, "\xEF\xBB\xBF" + cleanup_script_text(inputs));
}

std::wstring cleanup_script_name(unsigned long process_id) {
    return L"TessalyCleanup-" + decimal_text(process_id) + L".ps1";
}

std::vector<std::wstring> names_left_in(std::wstring_view install_dir) {
    auto listing = list_directory(install_dir);
    if (!listing) return {};
    std::vector<std::wstring> names;
    for (auto& entry : listing->entries) names.push_back(std::move(entry.name));
    return names;
}

Result<std::wstring> start_final_cleanup(std::wstring_view install_dir, bool clean_local_data,
                                         bool registration_is_ours) {
    const unsigned long process_id = current_process_id();
    const auto temp = temp_directory();
    if (!temp) {
        return failure(file_error("Cannot write final cleanup script", cleanup_script_name(process_id),
                                  "the temporary directory is unknown"));
    }
    const std::wstring script = join_path(*temp, cleanup_script_name(process_id));
    // Filled by position, so the order must follow the fields of the struct: swapping two of the
    // string lists would still compile. The folder is listed here, just before the script is
    // written.
    const CleanupScriptInputs inputs{process_id,
                                     cleanup_delete_list(install_dir, clean_local_data),
                                     cleanup_shortcut_list(),
                                     std::wstring(install_dir),
                                     names_left_in(extended_length_path(install_dir)),
                                     registration_is_ours,
                                     SingleInstance::lock_path(std::string(product::kSetupIdentifier)).value_or(L"")};
    if (auto written = write_cleanup_script(script, inputs); !written) {
        return failure(file_error("Cannot write final cleanup script", script, written.error()));
    }
    // NoProfile keeps the user's profile scripts from running first, and Bypass lets an unsigned
    // script file run. File has to come last, since PowerShell hands whatever follows the script
    // path to the script as arguments.
    const std::vector<std::wstring> arguments = {L"-NoProfile", L"-ExecutionPolicy", L"Bypass", L"-File", script};
    // The temporary directory serves as the working directory because Windows does not let a
    // process's current directory be deleted, and the install directory is to go.
    if (auto started = start_detached(powershell_path(), arguments, *temp); !started) {
        return failure("Cannot start final cleanup process (" + started.error() + ")");
    }
    // Success means started, not finished: the script is still waiting for this process, so the
    // caller can check that its file exists.
    return script;
}

}  // namespace tessaly
