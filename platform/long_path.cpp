/*
 * Rewrites and tests paths purely as text, without asking the file system. Rewriting does not
 * check that a path is usable, nor make it absolute, so a caller that needs either has to see to
 * it separately.
 */
#include "platform/long_path.h"

#include <windows.h>

#include <algorithm>

#include "platform/error_text.h"

namespace tessaly {
namespace {

bool is_drive_absolute(std::wstring_view path) {
    return path.size() >= 3 && ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z')) &&
           path[1] == L':' && path[2] == L'\\';
}

}  // namespace

std::wstring extended_length_path(std::wstring_view path) {
    std::wstring text(path);
    std::replace(text.begin(), text.end(), L'/', L'\\');
    // \\?\, \\.\ and \??\ already name what they mean.
    if (text.starts_with(L"\\\\?\\") || text.starts_with(L"\\\\.\\") || text.starts_with(L"\\??\\")) return text;
    // C:x without the backslash fails this test: it depends on the drive's current folder and has
    // no extended form.
    if (is_drive_absolute(text)) return L"\\\\?\\" + text;
    // Device paths also start with two backslashes, so they must have been returned before this
    // test.
    if (text.starts_with(L"\\\\") && text.size() > 2) return L"\\\\?\\UNC\\" + text.substr(2);
    return text;
}

bool is_usable_path(std::wstring_view path) { return !path.empty() && path.find(L'\0') == std::wstring_view::npos; }

Status check_usable_path(std::wstring_view path) {
    if (!is_usable_path(path)) return failure(system_error_text(ERROR_INVALID_NAME));
    return {};
}

}  // namespace tessaly
