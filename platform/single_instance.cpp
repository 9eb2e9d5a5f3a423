#include "platform/single_instance.h"

#include "platform/path_components.h"
#include "platform/system_paths.h"
#include "platform/text.h"

namespace tessaly {

std::optional<std::wstring> SingleInstance::lock_path(const std::string& identifier) {
    const auto folder = known_folder_path(KnownFolder::LocalAppData);
    if (!folder || folder->empty()) return std::nullopt;
    return join_path(*folder, to_utf16(identifier) + L".setup-lock");
}

std::optional<SingleInstance> SingleInstance::claim(const std::string& identifier) {
    const auto path = lock_path(identifier);
    if (!path) return std::nullopt;
    // No sharing: a second open fails while this one lives. A link planted at the
    // path is not followed, and a folder there cannot be opened as a file.
    unique_file lock(CreateFileW(path->c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_ALWAYS,
                                 FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT,
                                 nullptr));
    if (!lock) return std::nullopt;
    return SingleInstance(std::move(lock));
}

}  // namespace tessaly
