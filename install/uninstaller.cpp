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
#include "platform/registry.h"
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

    // The copy goes to a name of its own first, so that a failed copy (a full
    // disk) leaves the earlier uninstaller whole. Its bytes only: the system's
    // copy would carry the download's Mark of the Web (the Zone.Identifier
    // stream) along, and every uninstall from the installed-apps list would
    // meet a security warning.
    const std::wstring partial =
        join_path(dir, L".corvel-uninstaller-" + decimal_text(current_process_id()) + L".tmp");
    const std::wstring system_partial = extended_length_path(partial);
    const std::wstring system_dest = extended_length_path(dest);
    if (file_attributes(system_partial)) (void)delete_entry_itself(system_partial);
    if (auto copied = copy_file_bytes(*exe, system_partial); !copied) {
        (void)delete_entry_itself(system_partial);
        return failure("Cannot install uninstaller from " + to_utf8(*exe) + " to " + to_utf8(dest) + " (" +
                       copied.error() + ")");
    }
    // A link's own attributes are left alone: the rename replaces it as itself.
    if (const auto existing = file_attributes(system_dest); existing && !is_link(system_dest)) {
        clear_readonly_attribute(system_dest);
    }
    if (auto replaced = rename_replacing(system_partial, system_dest); !replaced) {
        (void)delete_entry_itself(system_partial);
        return failure(file_error("Cannot replace existing uninstaller", dest, replaced.error()));
    }
    return {};
}

std::vector<RegistryValue> uninstall_entry_values(const std::wstring& dir) {
    const std::wstring install_dir = as_text(dir);
    const std::wstring main_exe = as_text(join_path(dir, product::kMainExecutable));
    const std::wstring uninstaller = as_text(join_path(dir, product::kUninstallerFileName));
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
        if (auto written = write_user_string_value(product::kUninstallSubkey, value.name, value.data); !written) {
            return failure("Cannot register uninstall information (" + to_utf8(value.name) + "): " + written.error());
        }
    }
    return {};
}

std::uint32_t estimated_size_kib(std::uint64_t installed_bytes) {
    const std::uint64_t kib = (installed_bytes + 1023) / 1024;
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
