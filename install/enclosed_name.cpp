/*
 * Walks the components of a name while counting how many folders deep they lead, and gives the
 * name back if the count never has to go below zero.
 */
#include "install/enclosed_name.h"

#include "paths/path_components.h"

namespace tessaly {

std::optional<std::wstring> enclosed_name(std::wstring_view name) {
    if (name.find(L'\0') != std::wstring_view::npos) return std::nullopt;
    int depth = 0;
    for (const PathComponent& component : path_components(name)) {
        switch (component.kind) {
            case ComponentKind::Prefix:
            case ComponentKind::RootDir:
                return std::nullopt;
            case ComponentKind::CurDir:
                break;
            case ComponentKind::ParentDir:
                // "a/../b" counts 1, 0, 1 and passes; "a/../../b" meets its second ".." at 0 and
                // is refused.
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

}  // namespace tessaly
