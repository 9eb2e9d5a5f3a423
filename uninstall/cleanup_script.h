#pragma once
// The final cleanup: a hidden PowerShell script that waits for the uninstaller to
// exit and then removes what resisted removal while it ran, its executable included.
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace tessaly {

struct CleanupScriptInputs {
    unsigned long process_id = 0;             // the uninstaller the script waits for
    std::vector<std::wstring> delete_paths;    // folders removed recursively
    // Files deleted when they lead into the install directory.
    std::vector<std::wstring> shortcut_paths;
    // The install directory, and the names the uninstaller left in it: once it
    // holds any other name (a reinstall has begun), the script stops for good.
    std::wstring install_dir;
    std::vector<std::wstring> left_names;
    // Whether the uninstall entry named the install directory when the uninstall
    // began: only then are the entry and the start-up values the script's to delete.
    bool registration_is_ours = false;
    // The one-setup claim's lock file, held while the script deletes.
    std::wstring claim_path;
};

// The folders the script deletes: the install directory, with the local data
// folders when asked, sorted by comparison key, one per key.
std::vector<std::wstring> cleanup_delete_list(std::wstring_view install_dir, bool clean_local_data);

// Every shortcut candidate, desktop first, each followed by its .url twin.
std::vector<std::wstring> cleanup_shortcut_list();

// The script's text (UTF-8, LF line ends, CR LF between list entries). Paths
// and names are PowerShell literal strings.
std::string cleanup_script_text(const CleanupScriptInputs& inputs);

// Writes the script file: the UTF-8 byte-order mark, then the text. The value is
// the system error text of a failed write.
Status write_cleanup_script(std::wstring_view path, const CleanupScriptInputs& inputs);

// "TessalyCleanup-{pid}.ps1": the process id keeps the scripts of two uninstalls apart.
std::wstring cleanup_script_name(unsigned long process_id);

// The names in the install directory as the uninstaller leaves it; none when it
// is gone. A folder that cannot be listed gives none either, so that the script
// finds it changed and leaves it alone.
std::vector<std::wstring> names_left_in(std::wstring_view install_dir);

// Writes the script for this process and starts it hidden and detached with the
// system's powershell.exe in the temporary directory. The value is the script path.
Result<std::wstring> start_final_cleanup(std::wstring_view install_dir, bool clean_local_data,
                                         bool registration_is_ours);

}  // namespace tessaly
