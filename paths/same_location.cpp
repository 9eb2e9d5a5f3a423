#include "paths/same_location.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_identity.h"
#include "platform/path_components.h"

namespace tessaly {
namespace {

// A root is the same root whichever separator spells it.
bool same_component(const PathComponent& a, const PathComponent& b) {
    if (a.kind != b.kind) return false;
    return a.kind == ComponentKind::RootDir || a.text == b.text;
}

bool components_start_with(std::wstring_view path, std::wstring_view base, bool whole) {
    const auto path_parts = path_components(path);
    const auto base_parts = path_components(base);
    // std::equal reads as many path parts as base has, so a shorter path must be turned away
    // first.
    if (path_parts.size() < base_parts.size() || (whole && path_parts.size() != base_parts.size())) return false;
    return std::equal(base_parts.begin(), base_parts.end(), path_parts.begin(), same_component);
}

}  // namespace

bool same_location(std::wstring_view a, std::wstring_view b) {
    const std::optional<std::wstring> canonical_a = canonical_path(a);
    const std::optional<std::wstring> canonical_b = canonical_path(b);
    if (canonical_a && canonical_b) return components_start_with(*canonical_a, *canonical_b, true);
    return components_start_with(a, b, true);
}

bool starts_with_components(std::wstring_view path, std::wstring_view base) {
    return components_start_with(path, base, false);
}

}  // namespace tessaly
