// The parts of the WebView2 window shell that need no window: the virtual
// host's addresses, the window's scaling, finding the runtime, the outbox to the
// page and the guard of the long commands.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "scoped_environment.h"
#include "shell/webview/long_commands.h"
#include "shell/webview/main_window.h"
#include "shell/webview/page_origin.h"
#include "shell/webview/page_outbox.h"
#include "shell/webview/webview2_loader.h"
#include "temp_dir.h"

namespace tessaly {
namespace {

// Pins both directions of the address mapping: page_path yields a path only when scheme, host and
// port all match the page's origin, and page_url builds the full address from a path.
TEST(PageOrigin, PathsOnTheVirtualHostOnly) {
    struct Case {
        const wchar_t* url;
        std::optional<std::string> path;
    };
    // The query and fragment are cut off, a missing path becomes "/", and percent escapes stay
    // undecoded. In the row with '@', the text before it is user information and the real host is
    // evil.example, so a plain prefix comparison would wrongly accept it.
    const Case cases[] = {
        {L"https://tessaly.localhost/index.html", "/index.html"},
        {L"https://tessaly.localhost/assets/index-CgnLk3Gz.js?v=1#top", "/assets/index-CgnLk3Gz.js"},
        {L"https://tessaly.localhost", "/"},
        {L"https://tessaly.localhost?x", "/"},
        {L"https://tessaly.localhost/%E5%AE%89.html", "/%E5%AE%89.html"},  // served only under its exact key
        // Other origins, including ones that merely start like ours.
        {L"https://tessaly.localhost.evil.example/index.html", std::nullopt},
        {L"https://tessaly.localhost:8443/index.html", std::nullopt},
        {L"https://tessaly.localhost@evil.example/index.html", std::nullopt},
        {L"http://tessaly.localhost/index.html", std::nullopt},
        {L"https://evil.example/https://tessaly.localhost/index.html", std::nullopt},
        {L"about:blank", std::nullopt},
        {L"", std::nullopt},
    };
    for (const auto& c : cases) {
        // The subtraction gives the row's index only because c is a reference into the array;
        // iterating by value would break it.
        SCOPED_TRACE(testing::Message() << "url #" << (&c - cases));
        EXPECT_EQ(page_path(c.url), c.path);
        // Both functions must agree on every row, so an address counts as the page's own exactly
        // when it yields a path.
        EXPECT_EQ(is_page_origin(c.url), c.path.has_value());
    }
    EXPECT_EQ(page_url("/index.html"), L"https://tessaly.localhost/index.html");
}

TEST(MainWindowSize, LogicalPixelsScaleWithTheMonitorsDpi) {
    struct Case {
        unsigned dpi;
        int width, height;
    };
    // The sizes are logical pixels times dpi / 96: at 168 dpi, 920 becomes 1610 and 600 becomes
    // 1050. Every row divides exactly, so the table says nothing about how fractions are rounded.
    const Case cases[] = {{96, 920, 600}, {120, 1150, 750}, {144, 1380, 900}, {192, 1840, 1200}, {168, 1610, 1050}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dpi);
        EXPECT_EQ(scale_for_dpi(920, c.dpi), c.width);
        EXPECT_EQ(scale_for_dpi(600, c.dpi), c.height);
    }
}

// Runs the search against the real environment, registry and file system, with the variable naming
// an empty temporary folder. Tests of the registered runtime must unset the variable first,
// because a named folder that lacks the runtime ends the search with an error instead of falling
// back. Members are destroyed in reverse order, so environment_ goes while the folder still
// exists.
class WebView2RuntimeSearch : public testing::Test {
protected:
    void SetUp() override { environment_.set(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", folder_.path()); }

    fixtures::TempDir folder_;
    ScopedEnvironment environment_;
};

TEST_F(WebView2RuntimeSearch, FindsTheClientDllUnderTheNamedFolder) {
    folder_.make_file(L"EBWebView\\x64\\EmbeddedBrowserWebView.dll");
    // With or without a trailing backslash the result must be the same path, so the separator may
    // not be doubled when the DLL's path is joined on.
    for (const std::wstring& named : {folder_.path(), folder_.path() + L"\\"}) {
        environment_.set(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", named);
        auto runtime = find_webview2_runtime(system_runtime_probe());
        ASSERT_TRUE(runtime) << runtime.error();
        EXPECT_EQ(runtime->client_dll, folder_ / L"EBWebView\\x64\\EmbeddedBrowserWebView.dll");
        // True marks a runtime named by the variable; one found through its registration reports
        // false.
        EXPECT_TRUE(runtime->fixed_version);
    }
}

TEST_F(WebView2RuntimeSearch, ANamedFolderWithoutTheRuntimeIsAnError) {
    // A check for mere existence would accept this path, so the search has to tell files from
    // folders.
    folder_.make_dir(L"EBWebView\\x64\\EmbeddedBrowserWebView.dll");  // a folder of that name is no DLL
    auto runtime = find_webview2_runtime(system_runtime_probe());
    ASSERT_FALSE(runtime);
    // The message names the variable, which sets this failure apart from the "not installed" one
    // that follows when nothing is named or registered.
    EXPECT_EQ(runtime.error(), "the WebView2 runtime named by WEBVIEW2_BROWSER_EXECUTABLE_FOLDER was not found");
}

TEST_F(WebView2RuntimeSearch, WithoutTheVariableOrARegisteredRuntimeItIsMissing) {
    environment_.unset(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER");
    auto runtime = find_webview2_runtime(system_runtime_probe());  // Wine registers no WebView2 runtime
    ASSERT_FALSE(runtime);
    EXPECT_EQ(runtime.error(), "the Microsoft Edge WebView2 Runtime is not installed");
}

// A value of the Evergreen runtime's registration in the test prefix's HKCU, removed afterwards.
class RegisteredValue {
public:
    RegisteredValue(const wchar_t* key, const wchar_t* name, const std::wstring& value) : key_(key) {
        // A REG_SZ size is in bytes and includes the terminating null: "131.0.2903.70" has 13
        // characters, so (13 + 1) * 2 = 28 bytes are written.
        RegSetKeyValueW(HKEY_CURRENT_USER, key, name, REG_SZ, value.c_str(),
                        static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    }
    // Deletes the whole key, not just the one value. When two objects share a key, the one
    // destroyed first takes both values with it and the other finds nothing left to delete.
    ~RegisteredValue() { RegDeleteKeyW(HKEY_CURRENT_USER, key_); }

private:
    // Only the pointer is kept, so the key's text must outlive the object; the constants below do.
    const wchar_t* key_;
};
constexpr const wchar_t* kClientState =
    L"Software\\Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
constexpr const wchar_t* kClient = L"Software\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

// The registration is written before the DLL exists, so the same search first fails and then
// succeeds with the file as the only change. Here the EBWebView value already holds the version
// folder, and the DLL's path is appended to it directly.
TEST_F(WebView2RuntimeSearch, TheInstalledRuntimeIsFoundFromItsRegistration) {
    environment_.unset(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER");
    RegisteredValue registered(kClientState, L"EBWebView", folder_ / L"130.0.2849.80");
    EXPECT_FALSE(find_webview2_runtime(system_runtime_probe())) << "a registration whose folder lacks the DLL does not count";

    folder_.make_file(L"130.0.2849.80\\EBWebView\\x64\\EmbeddedBrowserWebView.dll");
    auto runtime = find_webview2_runtime(system_runtime_probe());
    ASSERT_TRUE(runtime) << runtime.error();
    EXPECT_EQ(runtime->client_dll, folder_ / L"130.0.2849.80\\EBWebView\\x64\\EmbeddedBrowserWebView.dll");
    EXPECT_FALSE(runtime->fixed_version);
}

TEST_F(WebView2RuntimeSearch, TheInstalledRuntimeIsFoundFromItsLocationAndVersion) {
    environment_.unset(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER");
    // Neither value suffices alone: the folder searched is location joined with pv, here
    // Application\131.0.2903.70.
    RegisteredValue location(kClient, L"location", folder_ / L"Application");
    RegisteredValue version(kClient, L"pv", L"131.0.2903.70");
    folder_.make_file(L"Application\\131.0.2903.70\\EBWebView\\x64\\EmbeddedBrowserWebView.dll");
    auto runtime = find_webview2_runtime(system_runtime_probe());
    ASSERT_TRUE(runtime) << runtime.error();
    EXPECT_EQ(runtime->client_dll, folder_ / L"Application\\131.0.2903.70\\EBWebView\\x64\\EmbeddedBrowserWebView.dll");
}

// Finding the runtime from an injected environment, registry and file system.
TEST(WebView2RuntimeDiscovery, TheFirstSourceWhoseClientDllExistsWins) {
    using Values = std::map<std::wstring, std::wstring>;  // "key|name" -> value
    // One row is a complete fake machine: the variable, the values registered per machine and per
    // user, and the files that exist. Rows that expect a registered runtime leave out fixed, which
    // then defaults to false; in rows that expect no runtime it is not compared.
    struct Case {
        const char* what;
        std::optional<std::wstring> variable;
        Values machine, user;
        std::set<std::wstring> files;
        std::optional<std::wstring> dll;  // nothing: the runtime is not found
        bool fixed = false;
    };
    // Starts with a backslash, so it is appended to a folder written without a trailing one.
    const std::wstring dll = L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll";
    const std::wstring state = L"Software\\Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}|EBWebView";
    const std::wstring location = L"Software\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}|location";
    const std::wstring version = L"Software\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}|pv";
    // A candidate counts only if its DLL is in files; otherwise the search moves on, except after
    // a non-empty variable, which is final. In the stale version folder row, C:\Gone\1.0 has no
    // DLL, so location and pv are joined to C:\App\3.0, which has one. Relative variables are
    // joined to C:\Setup as plain text, so ".\rt" keeps its dot in the expected path.
    const Case cases[] = {
        {"absolute variable", L"D:\\Runtime\\", {}, {}, {L"D:\\Runtime" + dll}, L"D:\\Runtime" + dll, true},
        {"relative variable: against the executable's folder", L"runtime", {}, {}, {L"C:\\Setup\\runtime" + dll},
         L"C:\\Setup\\runtime" + dll, true},
        {"dotted relative variable", L".\\rt", {}, {}, {L"C:\\Setup\\.\\rt" + dll}, L"C:\\Setup\\.\\rt" + dll, true},
        {"rooted variable stays", L"\\Runtime", {}, {}, {L"\\Runtime" + dll}, L"\\Runtime" + dll, true},
        {"variable without the runtime: no fallback to the registration", L"D:\\Missing",
         {{state, L"C:\\EB\\1.0"}}, {}, {L"C:\\EB\\1.0" + dll}, std::nullopt},
        {"empty variable is unset", L"", {{state, L"C:\\EB\\1.0"}}, {}, {L"C:\\EB\\1.0" + dll}, L"C:\\EB\\1.0" + dll},
        {"per machine", std::nullopt, {{state, L"C:\\EB\\1.0"}}, {}, {L"C:\\EB\\1.0" + dll}, L"C:\\EB\\1.0" + dll},
        {"per-user install only", std::nullopt, {}, {{location, L"U:\\App\\"}, {version, L"2.0"}},
         {L"U:\\App\\2.0" + dll}, L"U:\\App\\2.0" + dll},
        {"stale machine entry falls through to the user's", std::nullopt, {{state, L"C:\\Gone\\1.0"}},
         {{state, L"U:\\EB\\2.0"}}, {L"U:\\EB\\2.0" + dll}, L"U:\\EB\\2.0" + dll},
        {"stale version folder falls through to location and version", std::nullopt,
         {{state, L"C:\\Gone\\1.0"}, {location, L"C:\\App"}, {version, L"3.0"}}, {}, {L"C:\\App\\3.0" + dll},
         L"C:\\App\\3.0" + dll},
        {"location without a version counts for nothing", std::nullopt, {{location, L"C:\\App"}}, {},
         {L"C:\\App" + dll}, std::nullopt},
        {"every entry stale", std::nullopt, {{state, L"C:\\Gone"}}, {{state, L"U:\\Gone"}}, {}, std::nullopt},
        {"nothing registered", std::nullopt, {}, {}, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Makes a registry lookup over one of the row's maps. The inner lambda refers to the map
        // itself, not to a copy, which is fine because the row outlives the probe. A missing value
        // reads as nullopt, not as an empty string.
        const auto reader = [](const Values& values) {
            return [&values](std::wstring_view key, std::wstring_view name) -> std::optional<std::wstring> {
                const auto found = values.find(std::wstring(key) + L"|" + std::wstring(name));
                if (found == values.end()) return std::nullopt;
                return found->second;
            };
        };
        // The order is the variable, the executable's folder, the machine's values, the user's
        // values and the file check. That check compares whole strings, so a path spelled
        // differently, even only in case, counts as missing.
        RuntimeProbe probe{c.variable, L"C:\\Setup", reader(c.machine), reader(c.user),
                           [&](const std::wstring& path) { return c.files.contains(path); }};
        auto runtime = find_webview2_runtime(probe);
        // Must be an ASSERT: past this line both sides agree on whether there is a runtime, so
        // after the continue both can be dereferenced.
        ASSERT_EQ(runtime.has_value(), c.dll.has_value()) << (runtime ? "" : runtime.error());
        if (!runtime) continue;
        EXPECT_EQ(runtime->client_dll, *c.dll);
        EXPECT_EQ(runtime->fixed_version, c.fixed);
    }
}

// A push returns true when the caller has to wake the window, and false while a wake-up is already
// pending.
TEST(PageOutbox, KeepsEveryAnswerAndOnlyTheNewestPendingProgress) {
    PageOutbox outbox;
    EXPECT_TRUE(outbox.push_latest("progress", "p1")) << "the first message wakes the window";
    EXPECT_FALSE(outbox.push("answer 1")) << "one wake-up serves the batch";
    // Each push replaces the pending message of the same key, so 20000 progress reports take up
    // one slot and a slow page cannot make the queue grow.
    for (int i = 2; i <= 20000; ++i) outbox.push_latest("progress", "p" + std::to_string(i));
    EXPECT_FALSE(outbox.push("answer 2"));
    outbox.push_latest("other", "o1");
    // p20000 comes after answer 1 although p1 was pushed before it: a replacement takes its place
    // at the time of the newest push, not of the first. "other" is a separate key and displaces
    // nothing.
    EXPECT_EQ(outbox.take(), (std::vector<std::string>{"answer 1", "p20000", "answer 2", "o1"}));

    EXPECT_TRUE(outbox.push("answer 3")) << "after a delivery the next message wakes the window again";
    EXPECT_FALSE(outbox.push_latest("progress", "p100"));
    // Only the pending wake-up is forgotten, not the messages: answer 3 and p100 are still
    // delivered below, ahead of answer 4.
    outbox.wake_failed();
    EXPECT_TRUE(outbox.push("answer 4")) << "a lost wake-up is posted again";
    EXPECT_EQ(outbox.take(), (std::vector<std::string>{"answer 3", "p100", "answer 4"}));
    EXPECT_TRUE(outbox.take().empty());
}

// A command handler whose long commands stay open until the test answers them.
struct HeldCommands {
    std::vector<std::pair<std::string, Responder>> started;
    // The returned handler keeps a pointer to this object, so the object must outlive it.
    // Returning false means the command is unknown; true means it was taken on, whether answered
    // at once or later.
    CommandHandler handler() {
        return [this](const std::shared_ptr<AppHandle>&, std::string_view command, const Json&, Responder responder) {
            if (command == "installer_unknown") return false;
            if (command == "installer_get_state") {
                responder.resolve(Json("state"));
            } else {
                // The name is copied because the view need not outlast the call. Keeping the
                // responder holds the command open until the test resolves or rejects it through
                // started.
                started.emplace_back(std::string(command), std::move(responder));
            }
            return true;
        };
    }
};

// The answers that reached each invocation, by its number.
struct Answers {
    // Keeps a list per invocation, so comparing it with a single element also proves that nobody
    // was answered twice.
    std::map<int, std::vector<std::string>> by_id;
    // The first function receives results and the second errors. dump() writes JSON, which is why
    // strings show up in quotes, as in ok "state".
    Responder responder(int id) {
        return {[this, id](const Json& value) { by_id[id].push_back("ok " + value.dump()); },
                [this, id](const Json& error) { by_id[id].push_back("error " + error.dump()); }};
    }
};

// The guard lets one long command run at a time. The same command asked for again joins the
// running one, a different long one is refused at once, and short ones go straight through.
TEST(OneLongCommandAtATime, ASecondInvocationWaitsForTheRunningOneAndGetsItsAnswer) {
    HeldCommands held;
    Answers answers;
    auto guarded = one_long_command_at_a_time(held.handler());
    const Json args = Json::object();

    EXPECT_TRUE(guarded(nullptr, "installer_install", args, answers.responder(1)));
    // The page, reloaded, asks again; and asks for the other long command.
    EXPECT_TRUE(guarded(nullptr, "installer_install", args, answers.responder(2)));
    // A refusal still returns true: the command is known, and its error goes through the
    // responder.
    EXPECT_TRUE(guarded(nullptr, "installer_uninstall", args, answers.responder(3)));
    EXPECT_TRUE(guarded(nullptr, "installer_get_state", args, answers.responder(4)));
    // The quick command is not recorded in started, so the size counts long commands only. The
    // ASSERT also protects the indexing below.
    ASSERT_EQ(held.started.size(), 1u) << "only one install started";
    EXPECT_EQ(answers.by_id[3], std::vector<std::string>{"error \"installer_install is still running\""});
    EXPECT_EQ(answers.by_id[4], std::vector<std::string>{"ok \"state\""}) << "quick commands pass";

    // Answering the single held responder must reach both invocations 1 and 2, though the handler
    // saw only the first.
    held.started[0].second.resolve(Json("done"));
    EXPECT_EQ(answers.by_id[1], std::vector<std::string>{"ok \"done\""});
    EXPECT_EQ(answers.by_id[2], std::vector<std::string>{"ok \"done\""});

    // Once it has ended, the next one starts afresh, and a failure reaches everyone waiting.
    EXPECT_TRUE(guarded(nullptr, "installer_uninstall", args, answers.responder(5)));
    EXPECT_TRUE(guarded(nullptr, "installer_uninstall", args, answers.responder(6)));
    // The finished install stays at index 0, so the new uninstall is at index 1; invocation 6
    // joined it and added no entry.
    ASSERT_EQ(held.started.size(), 2u);
    held.started[1].second.reject(Json("cannot"));
    EXPECT_EQ(answers.by_id[5], std::vector<std::string>{"error \"cannot\""});
    EXPECT_EQ(answers.by_id[6], std::vector<std::string>{"error \"cannot\""});
    // The guard passes on the inner handler's false, so an unknown command is still reported as
    // such.
    EXPECT_FALSE(guarded(nullptr, "installer_unknown", args, answers.responder(7)));
}

TEST_F(WebView2RuntimeSearch, ADllWithoutTheEnvironmentExportIsRefused) {
    // Any DLL of the system stands in for a runtime that lacks the export.
    const WebView2Runtime runtime{L"C:\\windows\\system32\\version.dll", true, {}};
    auto created = create_webview2_environment(runtime, folder_ / L"data", nullptr);
    ASSERT_FALSE(created);
    // The exact text shows that the DLL was loaded and the missing export was the cause, not a
    // failure to load it.
    EXPECT_EQ(created.error(), "the WebView2 runtime has no CreateWebViewEnvironmentWithOptionsInternal");
}

}  // namespace
}  // namespace tessaly
