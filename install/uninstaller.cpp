#include "install/uninstaller.h"

#include "paths/path_components.h"
#include "paths/same_location.h"
#include "platform/error_text.h"
#include "platform/file_operations.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "platform/text.h"
#include "product/product.h"

namespace tessaly {
namespace {

// Paths go into the registry as text: what UTF-16 cannot represent becomes U+FFFD.
std::wstring as_text(const std::wstring& path) { return to_utf16(to_utf8(path)); }

}  // namespace

Status place_uninstaller(const std::wstring& dir) {
    auto exe = running_executable_path();
    if (!exe) return failure("Cannot locate installer executable (" + exe.error() + ")");
    const std::wstring dest = join_path(dir, product::kUninstallerFileName);
    // A running executable cannot be overwritten, and needs no copy of itself.
    if (same_location(*exe, dest)) return {};

    if (path_kind(dest) != PathKind::Missing) {
        clear_readonly_attribute(dest);
        if (auto deleted = delete_file(dest); !deleted) {
            return failure(file_error("Cannot replace existing uninstaller", dest, deleted.error()));
        }
    }
    if (auto copied = copy_file(*exe, dest); !copied) {
        return failure("Cannot install uninstaller from " + to_utf8(*exe) + " to " + to_utf8(dest) + " (" +
                       copied.error() + ")");
    }
    return {};
}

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

}  // namespace tessaly
