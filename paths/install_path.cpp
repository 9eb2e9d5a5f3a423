#include "paths/install_path.h"

#include <vector>

#include "paths/default_install_dir.h"
#include "paths/path_components.h"
#include "platform/text.h"

namespace tessaly {
namespace {

constexpr const char* kNotAbsolute = "Install path must be absolute";
constexpr const char* kDriveRoot = "Install path cannot be a drive root";
constexpr const char* kEscapesRoot = "Install path escapes its drive root";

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

Result<std::wstring> normalize_install_path(std::wstring_view path) {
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

Result<std::wstring> resolve_install_path(std::wstring_view requested) {
    const std::wstring_view trimmed = trim_whitespace(requested);
    const std::wstring path = trimmed.empty() ? default_install_dir() : std::wstring(trimmed);
    if (!is_absolute_path(path)) return failure(kNotAbsolute);
    if (!has_parent(path)) return failure(kDriveRoot);
    return normalize_install_path(path);
}

}  // namespace tessaly
