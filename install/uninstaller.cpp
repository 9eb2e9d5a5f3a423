#include "install/uninstaller.h"

#include <algorithm>
#include <utility>

#include "paths/path_components.h"
#include "paths/same_location.h"
#include "platform/entry_in_place.h"
#include "platform/error_text.h"
#include "platform/file_attributes.h"
#include "platform/file_system.h"
#include "platform/long_path.h"
#include "platform/process.h"
#include "platform/text.h"
#include "product/product.h"

namespace tessaly {
namespace {

// Paths go into the registry as text: what UTF-16 cannot represent becomes U+FFFD.
std::wstring as_text(const std::wstring& path) { return to_utf16(to_utf8(path)); }

}  // namespace

std::vector<RegistryValue> uninstall_entry_values(const std::wstring& dir) {
    const std::wstring install_dir = as_text(dir);
    const std::wstring main_exe = as_text(join_path(dir, product::kMainExecutable));
    const std::wstring uninstaller = as_text(join_path(dir, product::kUninstallerFileName));
    return {
        {std::wstring(product::kDisplayNameValue), to_utf16(product::kAppName)},
        {std::wstring(product::kDisplayVersionValue), to_utf16(product::kVersion)},
        {std::wstring(product::kPublisherValue), std::wstring(product::kPublisher)},
        {std::wstring(product::kInstallLocationValue), install_dir},
        {std::wstring(product::kDisplayIconValue), main_exe},
        {std::wstring(product::kUninstallStringValue),
         L"\"" + uninstaller + L"\" --uninstall --install-dir \"" + install_dir + L"\""},
    };
}

Status register_uninstall_entry(const std::wstring& dir) {
    const std::wstring reg = system_tool_path(L"reg.exe");
    for (const RegistryValue& value : uninstall_entry_values(dir)) {
        // Each argument is quoted on its own, so the quotes and blanks of the data arrive unchanged.
        auto run = run_child(reg,
                             {L"add", std::wstring(product::kUninstallKey), L"/v", value.name, L"/t", L"REG_SZ",
                              L"/d", value.data, L"/f"},
                             Output::Discard, Output::Capture);
        if (!run) return failure("Cannot run Registry Editor (" + run.error() + ")");
        if (run->exit_code != 0) {
            std::string message = "Cannot register uninstall information (" + to_utf8(value.name) + ")";
            const std::string decoded = to_utf8(to_utf16(run->stderr_bytes));  // invalid UTF-8 becomes U+FFFD
            const std::string_view reason = trim_whitespace(std::string_view(decoded));
            if (!reason.empty()) message += ": " + std::string(reason);
            return failure(message);
        }
    }
    return {};
}

std::uint32_t estimated_size_kib(std::uint64_t installed_bytes) {
    const std::uint64_t kib = (installed_bytes + 1023) / 1024;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(kib, 0xFFFFFFFF));
}

void register_uninstall_details(std::uint64_t installed_bytes) {
    const std::wstring reg = system_tool_path(L"reg.exe");
    const std::pair<std::wstring_view, std::uint32_t> values[] = {
        {product::kEstimatedSizeValue, estimated_size_kib(installed_bytes)},
        {product::kNoModifyValue, 1},
        {product::kNoRepairValue, 1},
    };
    for (const auto& [name, data] : values) {
        // Only Windows' installed-apps list reads these: the install stands without them.
        (void)run_child(reg,
                        {L"add", std::wstring(product::kUninstallKey), L"/v", std::wstring(name), L"/t", L"REG_DWORD",
                         L"/d", decimal_text(data), L"/f"},
                        Output::Discard, Output::Discard);
    }
}

}  // namespace tessaly
