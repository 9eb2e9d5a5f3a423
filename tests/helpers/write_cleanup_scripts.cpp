// Writes final cleanup scripts as the uninstaller writes them, for a test that
// reads them back with the real PowerShell parser.
//
//   write_cleanup_scripts.exe CASES_JSON OUT_DIR
//   write_cleanup_scripts.exe --guard OUT_PS1 INSTALL_DIR SHORTCUT CLAIM REGISTERED [LEFT_NAME...]
//
// CASES_JSON (UTF-8) holds {"environment": {name: value}, "installDirs": [...]}.
// With the environment set, for each install folder i and each choice of local
// data (0 or 1) it writes OUT_DIR\case-{i}-{0|1}.ps1 and, beside it, a .json file
// with the lists the script is meant to hold: {"deletePaths": [...],
// "shortcutPaths": [...], "leftNames": [...]}, as the script's text spells them (UTF-8).
//
// With --guard it writes one script whose delete list is INSTALL_DIR alone, whose
// shortcut list is SHORTCUT alone, whose setup claim is the file CLAIM, which
// takes the registration as the folder's when REGISTERED is 1, and which names
// LEFT_NAME... as left by the uninstaller, for a test that runs it (paths are
// taken as they are given).
#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/path_changes.h"
#include "platform/text.h"
#include "uninstall/cleanup_script.h"

namespace {

using nlohmann::json;
using tessaly::to_utf16;
using tessaly::to_utf8;

json as_text(const std::vector<std::wstring>& paths) {
    json list = json::array();
    for (const auto& path : paths) list.push_back(to_utf8(path));
    return list;
}

bool write_case(const std::wstring& base, const std::wstring& install_dir, bool clean_local_data) {
    // Names with the quote characters that end a PowerShell literal string.
    const std::vector<std::wstring> left_names = {L".corvel-install", L"O'Brien\u2019s \u2018x\u201A\u201B", L"$HOME"};
    const tessaly::CleanupScriptInputs inputs{GetCurrentProcessId(),
                                              tessaly::cleanup_delete_list(install_dir, clean_local_data),
                                              tessaly::cleanup_shortcut_list(), install_dir, left_names};
    if (!tessaly::write_cleanup_script(base + L".ps1", inputs)) return false;
    const json intended{{"deletePaths", as_text(inputs.delete_paths)},
                        {"shortcutPaths", as_text(inputs.shortcut_paths)},
                        {"leftNames", as_text(inputs.left_names)}};
    return tessaly::write_whole_file(base + L".json", intended.dump()).has_value();
}

int write_guard_script(int argc, wchar_t** argv) {
    if (argc < 7) return 2;
    tessaly::CleanupScriptInputs inputs{GetCurrentProcessId(), {argv[3]}, {argv[4]}, argv[3], {},
                                        std::wstring(argv[6]) == L"1", argv[5]};
    for (int i = 7; i < argc; ++i) inputs.left_names.push_back(argv[i]);
    return tessaly::write_cleanup_script(argv[2], inputs) ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc >= 2 && std::wstring(argv[1]) == L"--guard") return write_guard_script(argc, argv);
    if (argc != 3) return 2;
    std::ifstream file(argv[1], std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    const json cases = json::parse(text.str(), nullptr, false);
    if (cases.is_discarded()) return 2;
    for (const auto& [name, value] : cases["environment"].items()) {
        SetEnvironmentVariableW(to_utf16(name).c_str(), to_utf16(value.get<std::string>()).c_str());
    }
    const std::wstring out_dir = argv[2];
    int index = 0;
    for (const auto& install_dir : cases["installDirs"]) {
        for (const bool clean_local_data : {false, true}) {
            const std::wstring base =
                out_dir + L"\\case-" + std::to_wstring(index) + L"-" + (clean_local_data ? L"1" : L"0");
            if (!write_case(base, to_utf16(install_dir.get<std::string>()), clean_local_data)) return 1;
        }
        ++index;
    }
    return 0;
}
