#include "platform/single_instance.h"

#include "platform/text.h"

namespace tessaly {

std::optional<SingleInstance> SingleInstance::claim(const std::string& identifier) {
    const std::wstring name = L"Local\\" + to_utf16(identifier);
    unique_handle mutex(CreateMutexW(nullptr, FALSE, name.c_str()));
    if (mutex && GetLastError() == ERROR_ALREADY_EXISTS) return std::nullopt;
    return SingleInstance(std::move(mutex));
}

}  // namespace tessaly
