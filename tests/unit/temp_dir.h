#pragma once
// A fresh folder under the temporary directory that removes itself.
#include <windows.h>

#include <filesystem>
#include <string>

namespace tessaly::fixtures {

class TempDir {
public:
    TempDir() : TempDir(std::filesystem::temp_directory_path()) {}
    explicit TempDir(const std::filesystem::path& parent) {
        static int counter = 0;
        path_ = parent /
                (L"tessaly-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++counter));
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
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
    std::filesystem::path path_;
};

}  // namespace tessaly::fixtures
