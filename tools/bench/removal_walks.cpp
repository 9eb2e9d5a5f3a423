// Times one removal of a folder tree, in this process: either the program's own
// (remove_tree, which opens each entry as itself and deletes it through its
// handle), or the yardstick, the plainest removal that Win32 offers:
// FindFirstFileW/FindNextFileW to list each folder, DeleteFileW for each file and
// RemoveDirectoryW for each folder once empty, with no link checks and no
// retries. Prints one JSON line: the seconds it took and whether it succeeded.
//
// usage: removal_walks.exe ours|bare FOLDER
#include <windows.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "platform/tree_removal.h"

namespace {

bool is_dot_name(const wchar_t* name) {
    return name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0));
}

// Deletes everything inside `folder`, then the folder.
bool remove_folder(const std::wstring& folder) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                     nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE) return false;
    bool ok = true;
    do {
        if (is_dot_name(found.cFileName)) continue;
        const std::wstring child = folder + L"\\" + found.cFileName;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            ok = remove_folder(child) && ok;
        } else {
            ok = DeleteFileW(child.c_str()) && ok;
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return RemoveDirectoryW(folder.c_str()) && ok;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring_view walk = argc == 3 ? argv[1] : L"";
    if (walk != L"ours" && walk != L"bare") {
        std::fputs("usage: removal_walks.exe ours|bare FOLDER\n", stderr);
        return 2;
    }
    const std::wstring folder = std::wstring(L"\\\\?\\") + argv[2];
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    const bool ok = walk == L"ours" ? tessaly::remove_tree(folder).has_value() : remove_folder(folder);
    QueryPerformanceCounter(&end);
    std::printf("{\"seconds\": %.6f, \"ok\": %s}\n",
                double(end.QuadPart - start.QuadPart) / double(frequency.QuadPart), ok ? "true" : "false");
    return ok ? 0 : 1;
}
