#include "platform/path_components.h"

namespace tessaly {
namespace {

bool is_separator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool is_drive_letter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

bool starts_with_drive(std::wstring_view s) { return s.size() >= 2 && is_drive_letter(s[0]) && s[1] == L':'; }

// Length of the part of `s` before the first separator.
size_t part_length(std::wstring_view s, bool verbatim) {
    for (size_t i = 0; i < s.size(); ++i) {
        if (verbatim ? s[i] == L'\\' : is_separator(s[i])) return i;
    }
    return s.size();
}

// Length of "server" or "server\share" at the start of `s`; the share is left
// out when it is empty.
size_t server_and_share_length(std::wstring_view s, bool verbatim) {
    const size_t server = part_length(s, verbatim);
    if (server == s.size()) return server;
    const size_t share = part_length(s.substr(server + 1), verbatim);
    return share == 0 ? server : server + 1 + share;
}

struct Prefix {
    PrefixKind kind;
    size_t length;
};

std::optional<Prefix> parse_verbatim_prefix(std::wstring_view path) {
    constexpr size_t kStart = 4;  // "\\?\"
    const std::wstring_view rest = path.substr(kStart);
    if (rest.starts_with(L"UNC\\")) {
        return Prefix{PrefixKind::VerbatimUnc, kStart + 4 + server_and_share_length(rest.substr(4), true)};
    }
    // Only an exact drive counts: \\?\C: or \\?\C:\..., not \\?\C:x.
    if (starts_with_drive(rest) && (rest.size() == 2 || rest[2] == L'\\')) {
        return Prefix{PrefixKind::VerbatimDisk, kStart + 2};
    }
    return Prefix{PrefixKind::Verbatim, kStart + part_length(rest, true)};
}

std::optional<Prefix> parse_prefix(std::wstring_view path) {
    if (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1])) {
        if (path.starts_with(L"\\\\?\\")) return parse_verbatim_prefix(path);
        if (path.size() >= 4 && path[2] == L'.' && is_separator(path[3])) {
            return Prefix{PrefixKind::Device, 4 + part_length(path.substr(4), false)};
        }
        const std::wstring_view rest = path.substr(2);
        const size_t server = part_length(rest, false);
        if (server == 0 || server == rest.size()) return std::nullopt;
        const size_t share = part_length(rest.substr(server + 1), false);
        if (share == 0) return std::nullopt;
        return Prefix{PrefixKind::Unc, 2 + server + 1 + share};
    }
    if (starts_with_drive(path)) return Prefix{PrefixKind::Disk, 2};
    return std::nullopt;
}

}  // namespace

bool is_verbatim(PrefixKind kind) {
    return kind == PrefixKind::Verbatim || kind == PrefixKind::VerbatimDisk || kind == PrefixKind::VerbatimUnc;
}

std::vector<PathComponent> path_components(std::wstring_view path) {
    std::vector<PathComponent> components;
    const auto prefix = parse_prefix(path);
    const bool verbatim = prefix && is_verbatim(prefix->kind);
    auto separates = [verbatim](wchar_t c) { return verbatim ? c == L'\\' : is_separator(c); };

    std::wstring_view rest = path;
    if (prefix) {
        components.push_back({ComponentKind::Prefix, rest.substr(0, prefix->length), prefix->kind});
        rest.remove_prefix(prefix->length);
    }
    if (!rest.empty() && separates(rest.front())) {
        components.push_back({ComponentKind::RootDir, rest.substr(0, 1)});
        rest.remove_prefix(1);
    } else if (prefix && prefix->kind != PrefixKind::Disk) {
        components.push_back({ComponentKind::RootDir, {}});
    } else if (!prefix && rest.starts_with(L'.') && (rest.size() == 1 || separates(rest[1]))) {
        components.push_back({ComponentKind::CurDir, rest.substr(0, 1)});
        rest.remove_prefix(1);
    }

    while (!rest.empty()) {
        const size_t length = part_length(rest, verbatim);
        const std::wstring_view part = rest.substr(0, length);
        rest.remove_prefix(length == rest.size() ? length : length + 1);
        if (part.empty() || (part == L"." && !verbatim)) continue;
        const auto kind = part == L"." ? ComponentKind::CurDir
                          : part == L".." ? ComponentKind::ParentDir
                                          : ComponentKind::Normal;
        components.push_back({kind, part});
    }
    return components;
}

bool is_absolute_path(std::wstring_view path) {
    const auto components = path_components(path);
    return components.size() >= 2 && components[0].kind == ComponentKind::Prefix &&
           components[1].kind == ComponentKind::RootDir;
}

bool has_parent(std::wstring_view path) {
    const auto components = path_components(path);
    if (components.empty()) return false;
    const ComponentKind last = components.back().kind;
    return last == ComponentKind::Normal || last == ComponentKind::CurDir || last == ComponentKind::ParentDir;
}

std::optional<std::wstring_view> final_name(std::wstring_view path) {
    const auto components = path_components(path);
    if (components.empty() || components.back().kind != ComponentKind::Normal) return std::nullopt;
    return components.back().text;
}

std::wstring join_path(std::wstring_view base, std::wstring_view name) {
    std::wstring joined(base);
    const bool bare_drive = base.size() == 2 && starts_with_drive(base);
    // In a verbatim path a trailing '/' belongs to the last name.
    const bool verbatim = base.starts_with(L"\\\\?\\");
    const bool ends_in_separator = !base.empty() && (verbatim ? base.back() == L'\\' : is_separator(base.back()));
    if (!base.empty() && !ends_in_separator && !bare_drive) joined += L'\\';
    joined += name;
    return joined;
}

std::wstring parent_directory(std::wstring_view path) {
    while (path.size() > 1 && is_separator(path.back())) path.remove_suffix(1);
    const std::size_t last = path.find_last_of(L"\\/");
    if (last == std::wstring_view::npos) return {};
    std::wstring_view parent = path.substr(0, last);
    while (!parent.empty() && is_separator(parent.back())) parent.remove_suffix(1);
    if (parent.empty() || parent.back() == L':') parent = path.substr(0, parent.size() + 1);
    return std::wstring(parent);
}

}  // namespace tessaly
