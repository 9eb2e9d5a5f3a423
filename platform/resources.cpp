/*
 * Looks a raw data resource up in the running executable (the null module) and returns a view
 * straight into its loaded image, so nothing is copied or freed.
 */
#include "platform/resources.h"

#include <windows.h>

namespace tessaly {

std::optional<std::string_view> embedded_data(int resource_id) {
    HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(resource_id), MAKEINTRESOURCEW(10) /* RT_RCDATA */);
    if (!found) return std::nullopt;
    HGLOBAL loaded = LoadResource(nullptr, found);
    if (!loaded) return std::nullopt;
    const void* data = LockResource(loaded);
    if (!data) return std::nullopt;
    return std::string_view(static_cast<const char*>(data), SizeofResource(nullptr, found));
}

}  // namespace tessaly
