/*
 * Turns the page's JSON arguments into option records and the back-end's records into JSON.
 * Decoding is driven by tables: each options record has an array that pairs JSON keys with
 * pointers to members, and decode_record walks it, leaving the type check and the assignment to
 * decode_field. Decoding failures are returned as text, and a type error names the offending value
 * through describe_json_value. Encoding writes its keys in a fixed order, which Json keeps.
 */
#include "product/records.h"

#include <array>
#include <string_view>
#include <variant>

#include "platform/std_streams.h"

namespace tessaly {
namespace {

// The number 5 where a boolean is due gives: invalid type: integer `5`, expected a boolean.
std::string type_error(const Json& value, std::string_view expected) {
    return "invalid type: " + describe_json_value(value) + ", expected " + std::string(expected);
}

// One field of a record: its JSON key and where its decoded value goes.
template <class Record>
struct Field {
    const char* key;
    // The alternative held decides which JSON type is accepted. A member of a third type needs a
    // new alternative here and its own branch in decode_field, whose else branch expects a bool.
    std::variant<std::string Record::*, bool Record::*> member;
};

template <class Record>
std::optional<std::string> decode_field(const Field<Record>& field, const Json& value, Record& record) {
    if (auto text = std::get_if<std::string Record::*>(&field.member)) {
        if (!value.is_string()) return type_error(value, "a string");
        record.**text = value.get<std::string>();
    } else {
        if (!value.is_boolean()) return type_error(value, "a boolean");
        record.*std::get<bool Record::*>(field.member) = value.get<bool>();
    }
    return std::nullopt;
}

template <class Record, size_t N>
Result<Record> decode_record(const Json& value, const std::array<Field<Record>, N>& fields,
                             std::string_view name) {
    Record record;
    // Position alone decides in this form: for UninstallOptions, ["D:/Apps", true] sets
    // install_dir and then clean_local_data.
    if (value.is_array()) {
        if (value.size() != N) {
            return failure("invalid length " + std::to_string(value.size()) + ", expected struct " +
                           std::string(name) + " with " + std::to_string(N) + " elements");
        }
        for (size_t i = 0; i < N; ++i) {
            if (auto error = decode_field(fields[i], value[i], record)) return failure(*error);
        }
        return record;
    }
    if (!value.is_object()) return failure(type_error(value, "struct " + std::string(name)));

    // Values of the wrong type are reported before missing fields, and the first
    // missing field in the record's order is the one named.
    for (const auto& field : fields) {
        // A key present with null is not skipped: it fails the type check as "null" instead of
        // counting as missing.
        auto found = value.find(field.key);
        if (found == value.end()) continue;
        if (auto error = decode_field(field, *found, record)) return failure(*error);
    }
    for (const auto& field : fields) {
        if (!value.contains(field.key)) return failure("missing field `" + std::string(field.key) + "`");
    }
    return record;
}

// The order is part of the format: it assigns array elements and picks the missing key that is
// named. `extras` has no entry, so an object key of that name is ignored and the member keeps its
// default.
const std::array<Field<InstallOptions>, 4> kInstallOptionsFields = {{
    {"installDir", &InstallOptions::install_dir},
    {"createDesktopShortcut", &InstallOptions::create_desktop_shortcut},
    {"createStartMenuShortcut", &InstallOptions::create_start_menu_shortcut},
    {"runAfterInstall", &InstallOptions::run_after_install},
}};

const std::array<Field<UninstallOptions>, 2> kUninstallOptionsFields = {{
    {"installDir", &UninstallOptions::install_dir},
    {"cleanLocalData", &UninstallOptions::clean_local_data},
}};

}  // namespace

Json to_json(const InstallerState& state) {
    Json json = Json::object();
    json["mode"] = state.mode;
    json["appName"] = state.app_name;
    json["version"] = state.version;
    json["defaultInstallDir"] = state.default_install_dir;
    // The key is written even without an existing install, as null, whereas the OperationResult
    // form leaves out its empty optionals.
    json["existingInstallDir"] = state.existing_install_dir ? Json(*state.existing_install_dir) : Json(nullptr);
    return json;
}

Json to_json(const OperationResult& result) {
    Json json = Json::object();
    json["ok"] = result.ok;
    if (result.message) json["message"] = *result.message;
    if (result.install_dir) json["installDir"] = *result.install_dir;
    return json;
}

Json to_json(const ProgressPayload& progress) {
    Json json = Json::object();
    json["percent"] = progress.percent;
    json["text"] = progress.text;
    return json;
}

void report_warning(const RunExtras& extras, std::string_view message) {
    if (extras.warn) {
        extras.warn(message);
    } else {
        write_stderr_line(message);
    }
}

Result<InstallOptions> decode_install_options(const Json& value) {
    return decode_record(value, kInstallOptionsFields, "InstallOptions");
}

Result<UninstallOptions> decode_uninstall_options(const Json& value) {
    return decode_record(value, kUninstallOptionsFields, "UninstallOptions");
}

Result<std::string> decode_string(const Json& value) {
    if (!value.is_string()) return failure(type_error(value, "a string"));
    return value.get<std::string>();
}

std::string describe_json_value(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::boolean: return value.get<bool>() ? "boolean `true`" : "boolean `false`";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned: return "integer `" + to_compact_text(value) + "`";
        case Json::value_t::number_float: return "floating point `" + to_compact_text(value) + "`";
        case Json::value_t::string: return "string " + to_compact_text(value);
        case Json::value_t::array: return "sequence";
        case Json::value_t::object: return "map";
        default: return "unexpected value";
    }
}

std::string to_compact_text(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace tessaly
