/*
 * Checks the JSON that the record types are written to and read from. Outgoing records go through
 * `to_json` and `to_compact_text` and are compared as exact text, so the order of keys counts.
 * Incoming JSON is parsed first and then decoded, which gives either the filled options or an
 * error text. Those error texts are compared word for word, so a new wording needs a change here
 * too.
 */
#include "product/records.h"

#include <gtest/gtest.h>

namespace tessaly {
namespace {

TEST(RecordJson, WritesKeysInOrderAndLeavesOutAbsentOnes) {
    struct Case {
        Json json;
        std::string expected;
    };
    // Absent values are treated in two ways: `existingInstallDir` is written as null, while an
    // absent `message` or `installDir` of a result loses its key. Text beyond ASCII stays raw
    // UTF-8 without escapes, and a percent of 255 is passed on without a limit.
    const Case cases[] = {
        {to_json(InstallerState{"install", "Tessaly", "1.0.0", "C:\\P\\CorvelDemoBox", std::nullopt}),
         R"({"mode":"install","appName":"Tessaly","version":"1.0.0","defaultInstallDir":"C:\\P\\CorvelDemoBox","existingInstallDir":null})"},
        {to_json(InstallerState{"uninstall", "Tessaly", "1.0.0", "E:\\X", "E:\\X"}),
         R"({"mode":"uninstall","appName":"Tessaly","version":"1.0.0","defaultInstallDir":"E:\\X","existingInstallDir":"E:\\X"})"},
        {to_json(OperationResult{true, std::nullopt, "D:\\\xE6\xB8\xB8\xE6\x88\x8F"}),
         "{\"ok\":true,\"installDir\":\"D:\\\\\xE6\xB8\xB8\xE6\x88\x8F\"}"},
        {to_json(OperationResult{false, "Cannot remove file", std::nullopt}),
         R"({"ok":false,"message":"Cannot remove file"})"},
        {to_json(OperationResult{true, "note", std::nullopt}), R"({"ok":true,"message":"note"})"},
        {to_json(ProgressPayload{255, "x"}), R"({"percent":255,"text":"x"})"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(to_compact_text(c.json), c.expected);
    }
}

TEST(RecordJson, InvalidTextIsReplacedNotFatal) {
    // The byte FF cannot occur in UTF-8. It comes out as EF BF BD, the encoding of U+FFFD, and the
    // text before it is kept.
    EXPECT_EQ(to_compact_text(Json("a\xFF")), "\"a\xEF\xBF\xBD\"");
}

TEST(DecodeInstallOptions, AcceptsObjectsAndArrays) {
    // The keys stand in another order than the error cases use, and the unknown key `other` is
    // ignored.
    const auto from_object = decode_install_options(Json::parse(
        R"({"runAfterInstall":true,"installDir":"C:\\G","createStartMenuShortcut":false,"createDesktopShortcut":true,"other":1})"));
    ASSERT_TRUE(from_object) << from_object.error();
    EXPECT_EQ(from_object->install_dir, "C:\\G");
    EXPECT_TRUE(from_object->create_desktop_shortcut);
    EXPECT_FALSE(from_object->create_start_menu_shortcut);
    EXPECT_TRUE(from_object->run_after_install);

    // An array is read by position. The start menu flag is the third element and the only true
    // one, so reading it from either neighbour would fail here.
    const auto from_array = decode_install_options(Json::parse(R"(["C:\\G",false,true,false])"));
    ASSERT_TRUE(from_array) << from_array.error();
    EXPECT_EQ(from_array->install_dir, "C:\\G");
    EXPECT_TRUE(from_array->create_start_menu_shortcut);

    // An empty `installDir` is decoded as an empty string and not taken for a missing field.
    const auto uninstall = decode_uninstall_options(Json::parse(R"({"installDir":"","cleanLocalData":true})"));
    ASSERT_TRUE(uninstall) << uninstall.error();
    EXPECT_EQ(uninstall->install_dir, "");
    EXPECT_TRUE(uninstall->clean_local_data);
}

TEST(DecodeInstallOptions, NamesTheFault) {
    struct Case {
        const char* json;
        std::string error;
    };
    // One fault is reported at a time: the first row lacks both `installDir` and
    // `runAfterInstall`, and the error names `installDir`. A type error gives the kind found, with
    // its value for numbers, booleans and strings, and then what was expected. An array must have
    // exactly four elements, so both none and five are refused.
    const Case cases[] = {
        {R"({"createDesktopShortcut":true,"createStartMenuShortcut":true})", "missing field `installDir`"},
        {R"({"installDir":"C:\\G","createDesktopShortcut":true,"createStartMenuShortcut":true})",
         "missing field `runAfterInstall`"},
        // A wrong type is reported before a missing field.
        {R"({"runAfterInstall":1})", "invalid type: integer `1`, expected a boolean"},
        {R"({"installDir":false,"createDesktopShortcut":true,"createStartMenuShortcut":true,"runAfterInstall":true})",
         "invalid type: boolean `false`, expected a string"},
        {R"({"installDir":"C:\\G","createDesktopShortcut":"true","createStartMenuShortcut":true,"runAfterInstall":true})",
         "invalid type: string \"true\", expected a boolean"},
        {R"({"installDir":[],"createDesktopShortcut":true,"createStartMenuShortcut":true,"runAfterInstall":true})",
         "invalid type: sequence, expected a string"},
        {R"({"installDir":{},"createDesktopShortcut":true,"createStartMenuShortcut":true,"runAfterInstall":true})",
         "invalid type: map, expected a string"},
        {R"({"installDir":1.5,"createDesktopShortcut":true,"createStartMenuShortcut":true,"runAfterInstall":true})",
         "invalid type: floating point `1.5`, expected a string"},
        {"null", "invalid type: null, expected struct InstallOptions"},
        {"7", "invalid type: integer `7`, expected struct InstallOptions"},
        {"[]", "invalid length 0, expected struct InstallOptions with 4 elements"},
        {R"(["C:\\G",true,true,true,true])", "invalid length 5, expected struct InstallOptions with 4 elements"},
        {R"(["C:\\G",true,"x",true])", "invalid type: string \"x\", expected a boolean"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        // Each row is well-formed JSON, so parsing succeeds and the error comes from the decoder.
        const auto decoded = decode_install_options(Json::parse(c.json));
        ASSERT_FALSE(decoded);
        EXPECT_EQ(decoded.error(), c.error);
    }
}

}  // namespace
}  // namespace tessaly
