#include "install/install_procedure.h"

#include <exception>
#include <optional>

#include "install/disk_space.h"
#include "install/embedded_parts.h"
#include "install/extract.h"
#include "install/install_dir.h"
#include "install/install_plan.h"
#include "install/install_record.h"
#include "install/payload_files.h"
#include "install/payload_names.h"
#include "install/payload_tree.h"
#include "install/product_processes.h"
#include "install/shortcuts.h"
#include "install/staged_upgrade.h"
#include "install/uninstaller.h"
#include "install/uninstaller_placement.h"
#include "platform/error_text.h"
#include "platform/path_changes.h"
#include "platform/path_components.h"
#include "platform/path_queries.h"
#include "platform/process.h"
#include "platform/text.h"
#include "product/install_folder.h"
#include "product/install_location.h"
#include "product/product.h"

namespace tessaly {
namespace {

constexpr std::string_view kBackgroundTaskFailed = "background task failed";

// Runs a step on the blocking pool and waits for it. When the pool cannot run
// it, the answer is `unavailable` with the runtime's description.
template <class Step, class Unavailable>
Status on_blocking_pool(TaskRuntime& runtime, Step step, Unavailable unavailable) {
    try {
        return runtime.run_blocking(std::move(step));
    } catch (const std::exception&) {
        return failure(unavailable(kBackgroundTaskFailed));
    }
}

Status create_install_dir(TaskRuntime& runtime, const std::wstring& dir) {
    auto wrap = [&](std::string_view error) { return file_error("Cannot create install directory", dir, error); };
    return on_blocking_pool(
        runtime,
        [&]() -> Status {
            if (auto made = create_directories(dir); !made) return failure(wrap(made.error()));
            return {};
        },
        wrap);
}

std::string as_is(std::string_view error) { return std::string(error); }

// Whether the folder already holds an installation (the inspection accepted
// whatever is in it besides the run's own files).
bool holds_earlier_install(const std::wstring& dir, const std::vector<std::wstring>& own_files) {
    const auto has_entries = holds_entries_besides(dir, own_files);
    return has_entries && *has_entries;
}

// What an upgrade decided to write and drop, and the plan that it came from
// when there was a record to plan with.
struct UpgradeDecision {
    UpgradeChanges changes;
    std::optional<InstallPlan> plan;
};

// What an install over an earlier installation writes and drops. With a
// record, an upgrade writes only the files that changed and drops those the
// payload no longer carries; an install over the same product (or one asked
// to repair) writes only the files whose content differs. Without a record
// everything is written, as before records were kept.
UpgradeDecision changes_over(const PayloadArchive& payload, const std::vector<PayloadFile>& files,
                             const std::wstring& dir, bool repair, const RunExtras& extras) {
    auto read = read_install_record(dir);
    if (!read) report_warning(extras, read.error() + "; every file is written again");
    const std::optional<InstallRecord> record = read ? std::move(*read) : std::nullopt;
    const bool same_product = record && records_same_product(*record, product::kVersion, files);
    const ContentCheck check = repair || same_product ? ContentCheck::Content : ContentCheck::SizeAndTime;
    if (!record && check == ContentCheck::SizeAndTime) return {every_entry_of(payload), std::nullopt};
    InstallPlan plan = plan_install(dir, files, record, check);
    UpgradeDecision decision;
    // Folder entries cost nothing to write and make the folders a payload names.
    std::size_t next = 0;
    for (std::size_t i = 0; i < payload.size(); ++i) {
        const bool chosen = next < plan.to_write.size() && files[plan.to_write[next]].index == i;
        if (chosen) ++next;
        if (chosen || names_a_folder(payload.entry(i).name)) decision.changes.written.push_back(i);
    }
    decision.changes.dropped = plan.dropped;
    decision.plan = std::move(plan);
    return decision;
}

// What a finished upgrade leaves to do: remove what it replaced, and record
// the files it left as they were.
struct UpgradeDone {
    WorkFolderRemoval removal;
    std::optional<InstallPlan> plan;
};

// A folder that holds an earlier installation keeps it whole until the new
// files have all been written and checked, and first gets back what a killed
// upgrade had moved aside.
Result<UpgradeDone> upgrade_earlier_install(const PayloadArchive& payload, const std::vector<PayloadFile>& files,
                                            const std::wstring& dir, const InstallOptions& options,
                                            const ProgressSink& progress) {
    const RunExtras& extras = options.extras;
    const PayloadShape shape = payload_shape(payload);
    auto recovered = recover_interrupted_upgrade(dir, shape.keys);
    if (!recovered) return failure(recovered.error());
    if (const auto notice = kept_files_notice(dir, *recovered)) {
        // The page shows the stage's text; the warning reaches an unattended run's log and standard error.
        progress(8, *notice);
        report_warning(extras, *notice);
    }
    UpgradeDecision decision = changes_over(payload, files, dir, options.repair, extras);
    auto removal = extract_over_earlier_install(payload, shape, decision.changes, dir, progress);
    if (!removal) return failure(removal.error());
    return UpgradeDone{std::move(*removal), std::move(decision.plan)};
}

// One uninstall entry serves one installation: moving it to another folder would
// leave the registered one on disk with nothing that lists or removes it. An
// entry whose folder no longer holds the product is replaced.
Status check_no_other_installation(const InstallFolder& folder) {
    const auto registered = InstallFolder::registered();
    if (!registered || registered->is(folder) || !contains_product_files(registered->path())) return {};
    return failure("Tessaly is already installed in " + to_utf8(registered->path()) +
                   ": uninstall it there first, or install into that folder");
}

Status create_requested_shortcuts(const InstallOptions& options, const std::wstring& dir, const std::wstring& main) {
    if (options.create_desktop_shortcut) {
        const std::wstring icon = join_path(dir, product::kDesktopIconFileName);
        if (!is_regular_file(icon)) {
            return failure("The embedded payload did not install the desktop shortcut icon: " + to_utf8(icon));
        }
        if (auto created = create_desktop_shortcut(main, dir, icon); !created) {
            return failure("Desktop shortcut creation failed: " + created.error());
        }
    }
    if (options.create_start_menu_shortcut) {
        // The Start-menu shortcut is a convenience: its failure is only told, never fatal.
        const std::wstring link = start_menu_shortcut_path();
        if (auto created = create_shortcut(link, main, dir, std::nullopt); !created) {
            report_warning(options.extras,
                           "Start menu shortcut was not created at " + to_utf8(link) + ": " + created.error());
        }
    }
    return {};
}

}  // namespace

Result<std::wstring> run_install(TaskRuntime& runtime, const ProgressSink& progress, const InstallOptions& options) {
    auto folder = InstallFolder::resolve(to_utf16(options.install_dir));
    if (!folder) return failure(folder.error());
    const std::wstring& dir = folder->path();

    if (auto alone = check_no_other_installation(*folder); !alone) return failure(alone.error());
    const std::vector<std::wstring>& own_files = options.extras.own_files;
    if (auto inspected = inspect_install_dir(*folder, own_files); !inspected) return failure(inspected.error());
    // A bad payload is refused before anything is created, with the event the extraction would send.
    const auto payload = open_embedded_payload();
    if (!payload) {
        progress(8, "Reading embedded payload");
        return failure(payload.error());
    }
    const auto uninstaller = embedded_uninstaller();
    if (!uninstaller) return failure(uninstaller.error());
    const std::uint64_t install_size = unpacked_size(*payload) + uninstaller->size();
    if (auto room = check_disk_space(dir, install_size); !room) return failure(room.error());
    stop_product_processes(dir);
    if (auto prepared = prepare_install_dir(dir); !prepared) return failure(prepared.error());
    const std::vector<PayloadFile> files = payload_files(*payload);
    const bool upgrading = holds_earlier_install(dir, own_files);
    // A new or empty folder takes the payload in place.
    if (!upgrading) {
        if (auto created = create_install_dir(runtime, dir); !created) return failure(created.error());
    }
    // From here on the folder stays the one that was checked.
    if (auto held = folder->hold_open(); !held) return failure(held.error());
    std::optional<InstallPlan> plan;  // what an upgrade left as it was
    if (upgrading) {
        auto upgrade = [&]() -> Status {
            auto upgraded = upgrade_earlier_install(*payload, files, dir, options, progress);
            if (!upgraded) return failure(upgraded.error());
            plan = std::move(upgraded->plan);
            // What the upgrade replaced goes while the install goes on, and after.
            runtime.linger([removal = std::move(upgraded->removal)] { removal.run(); });
            return {};
        };
        if (auto upgraded = on_blocking_pool(runtime, upgrade, as_is); !upgraded) return failure(upgraded.error());
    } else {
        if (auto marked = mark_new_install_dir(dir, own_files); !marked) return failure(marked.error());
        if (auto extracted =
                on_blocking_pool(runtime, [&] { return extract_checked_archive(*payload, dir, progress); }, as_is);
            !extracted) {
            return failure(extracted.error());
        }
    }
    // What the folder now holds, for the next upgrade, a verify and a repair.
    const InstallRecord record = record_of_install(dir, product::kVersion, files, plan ? &*plan : nullptr);
    if (auto recorded = write_install_record(dir, record); !recorded) {
        return failure(recorded.error());
    }
    remove_legacy_files(dir);

    progress(78, "Installing uninstaller");
    if (auto placed = on_blocking_pool(runtime, [&] { return place_uninstaller(dir, *uninstaller); }, as_is); !placed) {
        return failure(placed.error());
    }
    const std::wstring main = join_path(dir, product::kMainExecutable);
    if (!is_regular_file(main)) {
        return failure("The embedded payload did not install the main executable: " + to_utf8(main));
    }
    if (auto marked = write_install_marker(dir); !marked) return failure(marked.error());

    progress(84, "Registering uninstall entry");
    if (auto registered = register_uninstall_entry(dir); !registered) return failure(registered.error());
    register_uninstall_details(install_size + product::kMarkerContent.size());
    if (auto shortcuts = create_requested_shortcuts(options, dir, main); !shortcuts) return failure(shortcuts.error());

    progress(96, "Finishing");
    if (options.run_after_install && path_kind(main) != PathKind::Missing) {
        (void)start_detached(main, {});  // the install is done whether or not the product starts
    }
    progress(100, "Done");
    return dir;
}

}  // namespace tessaly
