// A child program for the end-to-end tests: replaces the payload archive that an
// installer executable carries with another archive, so that a test can install
// a product made for it (deep folders, hostile names) with the real installer.
// usage: replace_payload.exe INSTALLER.exe ARCHIVE.zip
#include <windows.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "install/payload_resource.h"

namespace {

// The language the build gave the payload resource, so that it is replaced rather than joined by a second one.
BOOL CALLBACK first_language(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR found) {
    *reinterpret_cast<WORD*>(found) = language;
    return FALSE;
}

WORD payload_language(const wchar_t* exe) {
    WORD language = MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL);
    if (HMODULE module = LoadLibraryExW(exe, nullptr, LOAD_LIBRARY_AS_DATAFILE)) {
        EnumResourceLanguagesW(module, MAKEINTRESOURCEW(10), MAKEINTRESOURCEW(IDR_PAYLOAD), first_language,
                               reinterpret_cast<LONG_PTR>(&language));
        FreeLibrary(module);
    }
    return language;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) return 2;
    std::ifstream file(argv[2], std::ios::binary);
    std::vector<char> archive((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (archive.empty()) return 3;
    const WORD language = payload_language(argv[1]);
    HANDLE update = BeginUpdateResourceW(argv[1], FALSE);
    if (!update) return 4;
    if (!UpdateResourceW(update, MAKEINTRESOURCEW(10), MAKEINTRESOURCEW(IDR_PAYLOAD), language, archive.data(),
                         static_cast<DWORD>(archive.size()))) {
        EndUpdateResourceW(update, TRUE);
        return 5;
    }
    return EndUpdateResourceW(update, FALSE) ? 0 : 6;
}
