/*
 * Opens a payload and lets it through only when its entry names pass the checks. Both ways of
 * opening, from given bytes and from the executable's resource, end in the same check, so their
 * faults carry the same prefix. The name check stops at the first fault and returns it with the
 * entry's name. It only reads the archive's entry list and extracts nothing.
 */
#include "install/payload_names.h"

#include <unordered_map>

#include "archive/enclosed_name.h"
#include "archive/zip_reader.h"  // names_a_folder
#include "install/payload_format.h"
#include "install/payload_resource.h"
#include "platform/comparison_key.h"
#include "platform/path_components.h"
#include "platform/resources.h"
#include "platform/text.h"
#include "product/product.h"

namespace tessaly {
namespace {

// The installer's own names (its marker, its staging and backup folders) start
// with the prefix; an entry there would stand where they go.
bool is_work_name(const std::wstring& relative) {
    const std::wstring_view prefix = product::kWorkNamePrefix;
    // Compared by key, so the prefix in other case is refused too. Only the start of the whole
    // path counts: a deeper folder may use the prefix.
    return relative.size() >= prefix.size() && comparison_key(relative.substr(0, prefix.size())) == comparison_key(prefix);
}

Status check_components(const std::wstring& relative, const std::string& entry_name) {
    if (is_work_name(relative)) {
        return failure("entry name starts with " + to_utf8(product::kWorkNamePrefix) +
                       ", which the installer keeps for its own files: " + entry_name);
    }
    // Every part is checked, since a bad folder name on the way misplaces the file as well.
    for (const PathComponent& component : path_components(relative)) {
        if (auto fault = windows_name_fault(component.text)) return failure("entry name " + *fault + ": " + entry_name);
    }
    return {};
}

}  // namespace

Status check_entry_names(const PayloadArchive& archive) {
    std::unordered_map<std::string, std::size_t> files;  // comparison key to entry index
    for (std::size_t i = 0; i < archive.size(); ++i) {
        const std::string& name = archive.entry(i).name;
        const auto relative = enclosed_relative_path(to_utf16(name));
        if (!relative) continue;
        if (auto valid = check_components(*relative, name); !valid) return valid;
        // A folder named twice overwrites nothing, so only files are checked for duplicates.
        if (names_a_folder(name)) continue;
        // An existing key stays as it is, so `earlier` leads to the first entry: with "A.txt" at 0
        // and "a.txt" at 3, the failure names both.
        const auto [earlier, added] = files.emplace(comparison_key(*relative), i);
        if (!added) {
            return failure("two entries name the same file: " + archive.entry(earlier->second).name + " and " + name);
        }
    }
    return {};
}

Result<PayloadArchive> checked(Result<PayloadArchive> archive) {
    if (!archive) return failure("Invalid embedded payload: " + archive.error());
    if (auto names = check_entry_names(*archive); !names) return failure("Invalid embedded payload: " + names.error());
    return archive;
}

Result<PayloadArchive> open_checked_archive(std::string_view bytes) { return checked(PayloadArchive::open(bytes)); }

Result<PayloadArchive> open_embedded_payload() {
    const auto payload = embedded_data(IDR_PAYLOAD);
    // This text already has the prefix that checked() adds, so it is returned directly.
    if (!payload) return failure(std::string(kNoPayload));
    return checked(open_payload_format(*payload));
}

std::uint64_t unpacked_size(const PayloadArchive& archive) {
    std::uint64_t total = 0;
    // Counts entries that the extraction skips too, so the total can exceed what is written.
    for (std::size_t i = 0; i < archive.size(); ++i) total += archive.entry(i).uncompressed_size;
    return total;
}

}  // namespace tessaly
