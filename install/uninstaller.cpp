/*
 * Builds the per-user uninstall entry and writes it to the registry in two separate steps. The
 * string values, among them the command that starts the uninstaller, are computed first and
 * written one by one, and a refused write is returned as an error. The numeric details go under
 * the same subkey, but their failures are dropped, so they cannot fail an install.
 */
#include "install/uninstaller.h"

#include <algorithm>
#include <utility>

#include "platform/path_components.h"
#include "platform/registry.h"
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
    // The quotes keep a path with spaces in one argument. The directory must come without a
    // trailing backslash, as normalize_install_path leaves it: right before the closing quote, it
    // would be read as escaping that quote.
    const std::wstring uninstall_string =
        L"\"" + uninstaller + L"\" --uninstall --install-dir \"" + install_dir + L"\"";
    return {
        {std::wstring(product::kDisplayNameValue), to_utf16(product::kAppName)},
        {std::wstring(product::kDisplayVersionValue), to_utf16(product::kVersion)},
        {std::wstring(product::kPublisherValue), std::wstring(product::kPublisher)},
        {std::wstring(product::kInstallLocationValue), install_dir},
        {std::wstring(product::kDisplayIconValue), main_exe},
        {std::wstring(product::kUninstallStringValue), uninstall_string},
        // What package managers run to uninstall without a window.
        {std::wstring(product::kQuietUninstallStringValue), uninstall_string + L" --silent"},
    };
}

Status register_uninstall_entry(const std::wstring& dir) {
    for (const RegistryValue& value : uninstall_entry_values(dir)) {
        // Values written before the refused one stay in the registry; nothing is rolled back here.
        if (auto written = write_user_string_value(product::kUninstallSubkey, value.name, value.data); !written) {
            return failure("Cannot register uninstall information (" + to_utf8(value.name) + "): " + written.error());
        }
    }
    return {};
}

std::uint32_t estimated_size_kib(std::uint64_t installed_bytes) {
    // Rounds up: 1 byte gives 1 KiB, 1024 bytes still give 1, and 1025 give 2.
    const std::uint64_t kib = (installed_bytes + 1023) / 1024;
    // Without the cap, 4 TiB (2^32 KiB) would wrap to 0 in the cast.
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(kib, 0xFFFFFFFF));
}

void register_uninstall_details(std::uint64_t installed_bytes) {
    const std::pair<std::wstring_view, std::uint32_t> values[] = {
        {product::kEstimatedSizeValue, estimated_size_kib(installed_bytes)},
        {product::kNoModifyValue, 1},
        {product::kNoRepairValue, 1},
    };
    for (const auto& [name, data] : values) {
        // Only Windows' installed-apps list reads these: the install stands without them.
        (void)write_user_dword_value(product::kUninstallSubkey, name, data);
    }
}

}  // namespace tessaly
