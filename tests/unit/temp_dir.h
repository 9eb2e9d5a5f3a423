#pragma once
// A fresh folder under the temporary directory that removes itself.
#include <windows.h>

#include <filesystem>
#include <string>

namespace tessaly::fixtures {

class TempDir {
public:
    TempDir() : TempDir(std::filesystem::temp_directory_path()) {}
    // Wine gives each run the same few process ids: a folder that an earlier
    // run could not remove is passed over, never reused.
    explicit TempDir(const std::filesystem::path& parent) {
        static int counter = 0;
        std::filesystem::create_directories(parent);
        do {
            path_ = parent /
                    (L"tessaly-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++counter));
        } while (!std::filesystem::create_directory(path_));
    }
    ~TempDir() { remove_tree(L"\\\\?\\" + path_.wstring()); }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::wstring path() const { return path_.wstring(); }
    std::wstring operator/(const std::wstring& name) const { return (path_ / name).wstring(); }

    void make_file(const std::wstring& relative) const {
        const auto file = path_ / relative;
        std::filesystem::create_directories(file.parent_path());
        CloseHandle(CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    }
    void make_dir(const std::wstring& relative) const { std::filesystem::create_directories(path_ / relative); }

private:
    // Removes the folder and all below it, by extended-length paths so that
    // paths past MAX_PATH go too; links go as themselves.
    static void remove_tree(const std::wstring& folder) {
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring name = found.cFileName;
                if (name == L"." || name == L"..") continue;
                const std::wstring path = folder + L"\\" + name;
                SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                const DWORD kind = found.dwFileAttributes;
                if ((kind & FILE_ATTRIBUTE_DIRECTORY) && !(kind & FILE_ATTRIBUTE_REPARSE_POINT)) {
                    remove_tree(path);
                } else if (!DeleteFileW(path.c_str())) {
                    RemoveDirectoryW(path.c_str());
                }
            } while (FindNextFileW(search, &found));
            FindClose(search);
        }
        RemoveDirectoryW(folder.c_str());
    }

    std::filesystem::path path_;
};

}  // namespace tessaly::fixtures
