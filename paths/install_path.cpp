#include "paths/install_path.h"

#include <vector>

#include "platform/path_components.h"
#include "platform/text.h"

namespace tessaly {
namespace {

constexpr const char* kNotAbsolute = "Install path must be absolute";
constexpr const char* kDriveRoot = "Install path cannot be a drive root";
constexpr const char* kEscapesRoot = "Install path escapes its drive root";
constexpr const char* kNul = "Install path must not contain a NUL character";
constexpr const char* kNamespace =
    "Install path must name a folder on a drive or a network share, not a device or namespace path";
constexpr const char* kColon = "Install path must not contain ':' after its drive";

// \\.\C:\x, \\?\GLOBALROOT\..., \\?\Volume{...}\x and \??\C:\x reach folders by other
// names than their drive path, past every textual rule.
bool has_namespace_prefix(std::wstring_view path, const std::vector<PathComponent>& components) {
    const auto separator = [](wchar_t c) { return c == L'\\' || c == L'/'; };
    if (path.size() >= 4 && separator(path[0]) && path.substr(1, 2) == L"??" && separator(path[3])) return true;
    if (components.empty() || components[0].kind != ComponentKind::Prefix) return false;
    return components[0].prefix == PrefixKind::Device || components[0].prefix == PrefixKind::Verbatim;
}

// The text after the prefix, where a ':' would name a stream (x::$INDEX_ALLOCATION
// is the folder x itself) or be refused by the system anyway. A path without a
// prefix is refused as relative.
std::wstring_view after_prefix(std::wstring_view path, const std::vector<PathComponent>& components) {
    if (components.empty() || components[0].kind != ComponentKind::Prefix) return {};
    return path.substr(components[0].text.size());
}

// The prefix as written, except that '/' becomes '\' where it is a separator.
std::wstring normalized_prefix(const PathComponent& prefix) {
    std::wstring text(prefix.text);
    if (!is_verbatim(prefix.prefix)) {
        for (wchar_t& c : text) {
            if (c == L'/') c = L'\\';
        }
    }
    return text;
}

}  // namespace

Status check_path_spelling(std::wstring_view path) {
    // The system would read the path only up to the NUL, and so name another folder.
    if (path.find(L'\0') != std::wstring_view::npos) return failure(kNul);
    const auto components = path_components(path);
    if (has_namespace_prefix(path, components)) return failure(kNamespace);
    if (after_prefix(path, components).find(L':') != std::wstring_view::npos) return failure(kColon);
    return {};
}

Result<std::wstring> normalize_install_path(std::wstring_view path) {
    if (auto spelling = check_path_spelling(path); !spelling) return failure(spelling.error());
    if (!is_absolute_path(path)) return failure(kNotAbsolute);

    std::wstring result;
    std::vector<std::wstring_view> names;
    for (const PathComponent& component : path_components(path)) {
        switch (component.kind) {
            case ComponentKind::Prefix: result += normalized_prefix(component); break;
            case ComponentKind::RootDir: result += L'\\'; break;
            case ComponentKind::CurDir: break;
            case ComponentKind::ParentDir:
                if (names.empty()) return failure(kEscapesRoot);
                names.pop_back();
                break;
            case ComponentKind::Normal: names.push_back(component.text); break;
        }
    }
    for (std::wstring_view name : names) {
        if (!result.ends_with(L'\\')) result += L'\\';
        result += name;
    }
    // Asked of the result itself: dropping an empty share can turn
    // \\?\UNC\server\\share into the share root \\?\UNC\server\share.
    if (!has_parent(result)) return failure(kDriveRoot);
    return result;
}

Result<std::wstring> resolve_install_path(std::wstring_view requested, std::wstring_view default_dir) {
    const std::wstring_view trimmed = trim_whitespace(requested);
    const std::wstring path(trimmed.empty() ? default_dir : trimmed);
    if (auto spelling = check_path_spelling(path); !spelling) return failure(spelling.error());
    if (!is_absolute_path(path)) return failure(kNotAbsolute);
    if (!has_parent(path)) return failure(kDriveRoot);
    return normalize_install_path(path);
}

}  // namespace tessaly
