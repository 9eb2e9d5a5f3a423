#include "install/uninstaller_placement.h"

#include "paths/same_location.h"
#include "platform/error_text.h"
#include "platform/file_attributes.h"
#include "platform/long_path.h"
#include "platform/path_changes.h"
#include "platform/path_components.h"
#include "platform/process.h"
#include "platform/text.h"
#include "product/product.h"

namespace tessaly {
Status place_uninstaller(const std::wstring& dir, std::string_view uninstaller) {
    const std::wstring dest = join_path(dir, product::kUninstallerFileName);
    // A running executable cannot be replaced.
    if (const auto exe = running_executable_path(); exe && same_location(*exe, dest)) return {};

    // The bytes go to a name of their own first, so that a failed write (a full
    // disk) leaves the earlier uninstaller whole. The bytes alone: nothing carries
    // the download's Mark of the Web (its Zone.Identifier stream) along, so an
    // uninstall from the installed-apps list meets no security warning.
    const std::wstring partial =
        join_path(dir, L".corvel-uninstaller-" + decimal_text(current_process_id()) + L".tmp");
    const std::wstring system_partial = extended_length_path(partial);
    const std::wstring system_dest = extended_length_path(dest);
    if (file_attributes(system_partial)) (void)delete_entry_itself(system_partial);
    if (auto written = write_new_file(system_partial, uninstaller); !written) {
        (void)delete_entry_itself(system_partial);
        return failure(file_error("Cannot install uninstaller", dest, written.error()));
    }
    // A link's own attributes are left alone: the rename replaces it as itself.
    if (const auto existing = file_attributes(system_dest); existing && !existing->is_reparse_point()) {
        clear_readonly_attribute(system_dest);
    }
    if (auto replaced = rename_replacing(system_partial, system_dest); !replaced) {
        (void)delete_entry_itself(system_partial);
        return failure(file_error("Cannot replace existing uninstaller", dest, replaced.error()));
    }
    return {};
}

}  // namespace tessaly
