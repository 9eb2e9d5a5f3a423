#include "archive/enclosed_name.h"

#include <array>
#include <vector>

#include "platform/comparison_key.h"
#include "platform/path_components.h"

namespace tessaly {
namespace {

// Digits that Windows accepts after COM and LPT: 0-9 and the superscripts 1, 2 and 3.
bool is_port_digit(wchar_t c) {
    return (c >= L'0' && c <= L'9') || c == L'\u00B9' || c == L'\u00B2' || c == L'\u00B3';
}

// The device names open the device whatever extension follows, and blanks
// before the extension do not count.
bool is_reserved_device_name(std::wstring_view component) {
    // Cuts at the first dot, then drops blanks: "NUL .tar.gz" leaves NUL.
    std::wstring_view stem = component.substr(0, component.find(L'.'));
    while (!stem.empty() && stem.back() == L' ') stem.remove_suffix(1);
    for (const std::wstring_view device : {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"}) {
        if (same_comparison_key(stem, device)) return true;
    }
    const std::wstring_view port = stem.substr(0, 3);
    // The length test guards stem[3] and makes the match exact: COM1 is reserved, COM and COM10
    // are not.
    return stem.size() == 4 && is_port_digit(stem[3]) &&
           (same_comparison_key(port, L"COM") || same_comparison_key(port, L"LPT"));
}

bool is_forbidden_character(wchar_t c) {
    // The separators are not listed, since a component has already been split at them.
    return c < 0x20 || std::wstring_view(L"<>:\"|?*").find(c) != std::wstring_view::npos;
}

}  // namespace

std::optional<std::wstring> enclosed_name(std::wstring_view name) {
    // Windows calls that take zero-terminated strings would stop at the NUL and open another name
    // than the one checked.
    if (name.find(L'\0') != std::wstring_view::npos) return std::nullopt;
    // Counts the folders entered so far. a/../b passes with 1, 0, 1; a/../../b is refused at its
    // second "..", although b would raise the count again.
    int depth = 0;
    for (const PathComponent& component : path_components(name)) {
        switch (component.kind) {
            case ComponentKind::Prefix:
            case ComponentKind::RootDir:
                return std::nullopt;
            case ComponentKind::CurDir:
                break;
            case ComponentKind::ParentDir:
                if (depth == 0) return std::nullopt;
                --depth;
                break;
            case ComponentKind::Normal:
                ++depth;
                break;
        }
    }
    return std::wstring(name);
}

std::optional<std::wstring> enclosed_relative_path(std::wstring_view name) {
    // Must come first: it ensures that each ".." below has a name to remove, and that no prefix or
    // root is present, which the loop would silently drop.
    if (!enclosed_name(name)) return std::nullopt;
    std::vector<std::wstring_view> names;
    // For a/./b/../c the list grows to a, b, loses b, and ends as a\c.
    for (const PathComponent& component : path_components(name)) {
        if (component.kind == ComponentKind::Normal) names.push_back(component.text);
        if (component.kind == ComponentKind::ParentDir) names.pop_back();  // enclosed: never above the top
    }
    std::wstring path;
    for (const std::wstring_view part : names) {
        if (!path.empty()) path += L'\\';
        path += part;
    }
    return path;
}

std::optional<std::string> windows_name_fault(std::wstring_view component) {
    for (const wchar_t c : component) {
        if (is_forbidden_character(c)) return "holds a character that Windows does not allow in a file name";
    }
    // The empty test guards back(). "." and ".." are faults here too, so the components should
    // come from a resolved path.
    if (!component.empty() && (component.back() == L'.' || component.back() == L' ')) {
        return "ends in a dot or a space, which Windows removes";
    }
    if (is_reserved_device_name(component)) return "is a device name that Windows reserves";
    return std::nullopt;
}

}  // namespace tessaly
