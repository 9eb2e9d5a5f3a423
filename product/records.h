#pragma once
// The records that cross between the page and the back-end, and their JSON.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/result.h"

namespace tessaly {

// Keys keep the order in which they are written.
using Json = nlohmann::ordered_json;

// What a run without the page adds to the page's options; the page leaves it empty.
struct RunExtras {
    // Files of the run itself, such as its open log, that may lie in the install
    // folder: they are neither foreign files nor removed.
    std::vector<std::wstring> own_files;
    // Where each warning goes instead of standard error alone.
    std::function<void(std::string_view)> warn;
};

struct InstallOptions {
    std::string install_dir;
    bool create_desktop_shortcut = false;
    bool create_start_menu_shortcut = false;
    bool run_after_install = false;
    // Rewrites every file whose content differs from the payload, checked by
    // reading it, as an install over the same product does by itself. Set by
    // an unattended --repair; the page never sends it.
    bool repair = false;
    RunExtras extras = {};
};

struct UninstallOptions {
    std::string install_dir;
    bool clean_local_data = false;
    RunExtras extras = {};
};

// Tells a warning to the run's own sink, else on standard error.
void report_warning(const RunExtras& extras, std::string_view message);

struct InstallerState {
    std::string mode;
    std::string app_name;
    std::string version;
    std::string default_install_dir;
    std::optional<std::string> existing_install_dir;
};

struct OperationResult {
    bool ok = false;
    std::optional<std::string> message;
    std::optional<std::string> install_dir;
};

struct ProgressPayload {
    std::uint8_t percent = 0;
    std::string text;
};

Json to_json(const InstallerState& state);
Json to_json(const OperationResult& result);
Json to_json(const ProgressPayload& progress);

// Decoding accepts an object (other keys ignored) or an array of exactly the
// field values in order. A failure is the detail text of the argument error.
Result<InstallOptions> decode_install_options(const Json& value);
Result<UninstallOptions> decode_uninstall_options(const Json& value);
Result<std::string> decode_string(const Json& value);

// "integer `5`", "string \"x\"", "map", ...: how a value is named in a type error.
std::string describe_json_value(const Json& value);

// The one JSON text form of the back-end: compact, UTF-8, invalid text replaced.
std::string to_compact_text(const Json& value);

}  // namespace tessaly
