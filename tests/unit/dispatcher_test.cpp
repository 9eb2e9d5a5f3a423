/*
 * Sends command names and JSON arguments through dispatch_command to a FakeApp and checks the
 * answers that an AnswerBox collects. The return value says whether the name was taken, and the
 * answers arrive separately through the responder. Quick commands have answered by the time the
 * call returns, while install and uninstall answer later and must be waited for. An argument error
 * is an outer ok of false, but a procedure that ran and failed is an outer ok of true around a
 * value whose own ok is false.
 */
#include "app/dispatcher.h"

#include <gtest/gtest.h>

#include "fake_app.h"

namespace tessaly {
namespace {

using fixtures::AnswerBox;
using fixtures::FakeApp;

// What one command led to. The two fields are separate facts: bad arguments give taken as true
// with an error answer, while an unknown name gives false and no answer at all.
struct Dispatch {
    bool taken;
    std::vector<Json> answers;
};

// Runs one command against a fresh FakeApp, so nothing carries over from one call to the next.
// Tests that look at the app afterwards build their own. With wait_for_task the box waits for an
// answer that may come after the call returns; without it the box gives what it holds now, which
// suits names that get no answer.
Dispatch dispatch(std::string_view command, const Json& args, bool wait_for_task = false) {
    auto app = std::make_shared<FakeApp>();
    AnswerBox box;
    const bool taken = dispatch_command(app, command, args, box.responder());
    return {taken, wait_for_task ? box.wait() : box.now()};
}

TEST(Dispatcher, TakesOnlyTheSixCommands) {
    // Near misses of real names: one letter too many, another case, nothing, and a trailing space.
    // The match is exact, with no trimming or case folding.
    for (const char* name : {"installer_gets_state", "INSTALLER_CLOSE", "", "installer_close "}) {
        SCOPED_TRACE(name);
        const auto result = dispatch(name, Json::object());
        EXPECT_FALSE(result.taken);
        EXPECT_TRUE(result.answers.empty());
    }
}

TEST(Dispatcher, QuickCommandsAnswerBeforeReturning) {
    auto app = std::make_shared<FakeApp>();
    // One box for each command, so that an answer sent to the wrong responder would show.
    AnswerBox minimize, close, state;
    ASSERT_TRUE(dispatch_command(app, "installer_minimize", Json::object(), minimize.responder()));
    ASSERT_TRUE(dispatch_command(app, "installer_close", Json::object(), close.responder()));
    // A key the command does not use is no error.
    ASSERT_TRUE(dispatch_command(app, "installer_get_state", Json{{"unused", 1}}, state.responder()));

    EXPECT_EQ(minimize.now(), (std::vector<Json>{Json{{"ok", true}, {"value", nullptr}}}));
    EXPECT_EQ(close.now(), (std::vector<Json>{Json{{"ok", true}, {"value", nullptr}}}));
    ASSERT_EQ(state.now().size(), 1u);
    EXPECT_EQ(state.now()[0]["value"]["appName"], "Tessaly");
    EXPECT_EQ(app->minimize_calls, 1);
    // Nothing was installed: the close is a cancel.
    EXPECT_EQ(app->exit_requests, std::vector<int>{1602});
}

TEST(Dispatcher, CloseIsACancelUntilAnInstallOrUninstallHasSucceeded) {
    auto app = std::make_shared<FakeApp>();
    AnswerBox failed;
    // Options may also be an array, read by position: the folder first, then cleanLocalData.
    // "Games" is a relative folder, so this uninstall fails.
    ASSERT_TRUE(dispatch_command(app, "installer_uninstall", Json{{"options", Json::array({"Games", false})}},
                                 failed.responder()));
    // The wait makes sure the uninstall has ended before the close below is sent; otherwise the
    // close could be judged while it still runs.
    ASSERT_EQ(failed.wait().at(0)["value"]["ok"], false);
    AnswerBox close_after_failure, close_after_success;
    ASSERT_TRUE(dispatch_command(app, "installer_close", Json::object(), close_after_failure.responder()));
    // Marks a success without running an install. The same app then turns its next close from 1602
    // into 0.
    app->note_setup_completed();
    ASSERT_TRUE(dispatch_command(app, "installer_close", Json::object(), close_after_success.responder()));
    EXPECT_EQ(app->exit_requests, (std::vector<int>{1602, 0}));
}

TEST(Dispatcher, RejectsArgumentErrorsWithTheirOuterForm) {
    const Json install_all = {{"installDir", "C:\\Games"},
                              {"createDesktopShortcut", true},
                              {"createStartMenuShortcut", false},
                              {"runAfterInstall", false}};
    struct Case {
        const char* command;
        Json args;
        std::string error;
    };
    // The cases go from a missing key through a wrong type to a wrong struct shape. Arrays are
    // refused by length both when short (3 of 4 for install) and when long (3 of 2 for uninstall).
    // A string value is quoted with its backslashes escaped, so C:\Games appears with two of them
    // in the message.
    const Case cases[] = {
        {"installer_resolve_selected_dir", Json::object(),
         "invalid args `selectedDir` for command `installer_resolve_selected_dir`: command "
         "installer_resolve_selected_dir missing required key selectedDir"},
        {"installer_resolve_selected_dir", Json{{"selectedDir", 5}},
         "invalid args `selectedDir` for command `installer_resolve_selected_dir`: invalid type: integer `5`, "
         "expected a string"},
        {"installer_resolve_selected_dir", Json{{"selectedDir", nullptr}},
         "invalid args `selectedDir` for command `installer_resolve_selected_dir`: invalid type: null, expected a "
         "string"},
        // Arguments that are no object at all hold no key.
        {"installer_resolve_selected_dir", Json::array({"C:\\Games"}),
         "invalid args `selectedDir` for command `installer_resolve_selected_dir`: command "
         "installer_resolve_selected_dir missing required key selectedDir"},
        {"installer_install", Json::object(),
         "invalid args `options` for command `installer_install`: command installer_install missing required key "
         "options"},
        {"installer_install", Json{{"options", {{"createDesktopShortcut", true}, {"createStartMenuShortcut", true}}}},
         "invalid args `options` for command `installer_install`: missing field `installDir`"},
        {"installer_install", Json{{"options", "C:\\Games"}},
         "invalid args `options` for command `installer_install`: invalid type: string \"C:\\\\Games\", expected "
         "struct InstallOptions"},
        {"installer_install", Json{{"options", Json::array({"C:\\Games", true, true})}},
         "invalid args `options` for command `installer_install`: invalid length 3, expected struct InstallOptions "
         "with 4 elements"},
        {"installer_uninstall", Json{{"options", {{"installDir", "C:\\Games"}, {"cleanLocalData", "yes"}}}},
         "invalid args `options` for command `installer_uninstall`: invalid type: string \"yes\", expected a "
         "boolean"},
        {"installer_uninstall", Json{{"options", Json::array({"C:\\Games", false, false})}},
         "invalid args `options` for command `installer_uninstall`: invalid length 3, expected struct "
         "UninstallOptions with 2 elements"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        // Waiting in each case lets one loop cover commands that answer at once and those that
        // answer later.
        const auto result = dispatch(c.command, c.args, true);
        EXPECT_TRUE(result.taken);
        // Comparing the whole list also proves that there was one answer and that it holds no
        // value beside the error.
        EXPECT_EQ(result.answers, (std::vector<Json>{Json{{"ok", false}, {"error", c.error}}}));
    }
}

TEST(Dispatcher, LongCommandsResolveWithAnOperationResult) {
    // The install engine is not in this build and a relative folder is never
    // uninstalled: both procedures fail, and the failure is a resolved answer with
    // a message and no install directory.
    const Json install = {{"options",
                           {{"installDir", "C:\\Games"},
                            {"createDesktopShortcut", true},
                            {"createStartMenuShortcut", false},
                            {"runAfterInstall", false},
                            {"extra", "ignored"}}}};
    const Json uninstall = {{"options", Json::array({"Games", true})}};
    for (const auto& [command, args] : {std::pair{"installer_install", install}, {"installer_uninstall", uninstall}}) {
        SCOPED_TRACE(command);
        const auto result = dispatch(command, args, true);
        ASSERT_EQ(result.answers.size(), 1u);
        const Json& answer = result.answers[0];
        EXPECT_EQ(answer["ok"], true);
        EXPECT_EQ(answer["value"]["ok"], false);
        EXPECT_TRUE(answer["value"]["message"].is_string());
        EXPECT_FALSE(answer["value"].contains("installDir"));
    }
}

TEST(EmitProgress, SendsOneEventWithPercentAndText) {
    FakeApp app;
    emit_progress(app, 100, "");
    // A lower percentage after a higher one goes out as given, so the order is up to the caller.
    emit_progress(app, 8, "Reading embedded payload");
    // Comparing the text, not the parsed values, also fixes the key order and shows that an empty
    // text is sent as "" and not left out.
    EXPECT_EQ(to_compact_text(Json(app.events)),
              R"([{"event":"installer:progress","payload":{"percent":100,"text":""}},)"
              R"({"event":"installer:progress","payload":{"percent":8,"text":"Reading embedded payload"}}])");
}

}  // namespace
}  // namespace tessaly
