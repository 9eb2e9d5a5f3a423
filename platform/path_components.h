#pragma once
// Windows paths read by their components: prefix, root, names, "." and "..".
//
// Separators are '\' and '/', except in a verbatim path (one that begins
// "\\?\"), where only '\' separates. Empty parts between separators are
// dropped, and so is "." except at the start of a path without prefix and root
// and in a verbatim path, where it stays a component of its own.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaly {

enum class PrefixKind {
    Disk,          // C:
    Unc,           // \\server\share
    Device,        // \\.\name
    Verbatim,      // \\?\name
    VerbatimDisk,  // \\?\C:
    VerbatimUnc,   // \\?\UNC\server\share
};

enum class ComponentKind { Prefix, RootDir, CurDir, ParentDir, Normal };

struct PathComponent {
    ComponentKind kind;
    // The component as written. A root that a prefix implies without a
    // separator (\\server\share) has empty text.
    std::wstring_view text;
    PrefixKind prefix = PrefixKind::Disk;  // only meaningful for a Prefix

    bool operator==(const PathComponent&) const = default;
};

// The components in order; the views point into `path`.
std::vector<PathComponent> path_components(std::wstring_view path);

bool is_verbatim(PrefixKind kind);

// A prefix followed by a root: C:\Games, \\server\share, \\?\C:\ (not C:Games, \Games).
bool is_absolute_path(std::wstring_view path);

// True when the last component is a name, "." or "..". A prefix with its root
// alone (C:\, \\server\share) has no parent: it is a drive root.
bool has_parent(std::wstring_view path);

// The last component when it is a normal name.
std::optional<std::wstring_view> final_name(std::wstring_view path);

// `base` with the relative `name` appended as a new component: a '\' goes
// between them unless base is empty, ends in a separator (in a verbatim path
// only '\') or is a bare drive (C:).
std::wstring join_path(std::wstring_view base, std::wstring_view name);

// The path without its last name, lexically; a drive keeps its root (C:\).
// Empty when the path has no separator.
std::wstring parent_directory(std::wstring_view path);

}  // namespace tessaly
