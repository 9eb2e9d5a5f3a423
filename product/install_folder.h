#pragma once
// The install folder as one value, resolved once where an install or an
// uninstall starts: the checked spelling that every step uses and shows, its
// comparison key and, once the folder exists, its handle, held so that the
// folder stays the one that was checked. The steps after that take this value;
// none resolves, normalises or keys the folder's path again.
#include <optional>
#include <string>
#include <string_view>

#include "platform/entry_handle.h"
#include "platform/result.h"

namespace tessaly {

class InstallFolder {
public:
    // The requested folder, trimmed, absolute, normalised and never a drive
    // root; the default install folder when the request is blank.
    static Result<InstallFolder> resolve(std::wstring_view requested);

    // The folder that the product's uninstall entry names, resolved the same
    // way; nothing when none is registered or its location does not resolve.
    static std::optional<InstallFolder> registered();

    const std::wstring& path() const { return path_; }
    const std::string& key() const { return key_; }

    // Whether the other spelling names this folder, by the textual comparison.
    bool is(std::wstring_view other) const;
    bool is(const InstallFolder& other) const { return key_ == other.key_; }
    // Whether the path names something inside this folder, at any depth.
    bool holds(std::wstring_view path) const;
    // The entry of this folder with that relative name.
    std::wstring child(std::wstring_view name) const;

    // Opens the folder, which must exist by now, and holds it open until this
    // value goes: meanwhile no program can rename or delete it, or put a link in
    // its place, between the checks and the writes.
    Status hold_open();
    // The held folder's handle; nothing before hold_open().
    const EntryHandle* handle() const { return handle_ ? &*handle_ : nullptr; }

private:
    explicit InstallFolder(std::wstring path);

    std::wstring path_;
    std::string key_;
    std::optional<EntryHandle> handle_;
};

}  // namespace tessaly
