// The parts of the WebView2 window shell that need no window: the virtual
// host's addresses, the window's scaling and finding the runtime.
#include <gtest/gtest.h>

#include "scoped_environment.h"
#include "shell/webview/main_window.h"
#include "shell/webview/page_origin.h"
#include "shell/webview/webview2_loader.h"
#include "temp_dir.h"

namespace tessaly {
namespace {

TEST(PageOrigin, PathsOnTheVirtualHostOnly) {
    struct Case {
        const wchar_t* url;
        std::optional<std::string> path;
    };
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
        SCOPED_TRACE(testing::Message() << "url #" << (&c - cases));
        EXPECT_EQ(page_path(c.url), c.path);
        EXPECT_EQ(is_page_origin(c.url), c.path.has_value());
    }
    EXPECT_EQ(page_url("/index.html"), L"https://tessaly.localhost/index.html");
}

TEST(MainWindowSize, LogicalPixelsScaleWithTheMonitorsDpi) {
    struct Case {
        unsigned dpi;
        int width, height;
    };
    const Case cases[] = {{96, 920, 600}, {120, 1150, 750}, {144, 1380, 900}, {192, 1840, 1200}, {168, 1610, 1050}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dpi);
        EXPECT_EQ(scale_for_dpi(920, c.dpi), c.width);
        EXPECT_EQ(scale_for_dpi(600, c.dpi), c.height);
    }
}

class WebView2RuntimeSearch : public testing::Test {
protected:
    void SetUp() override { environment_.set(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", folder_.path()); }

    fixtures::TempDir folder_;
    ScopedEnvironment environment_;
};

TEST_F(WebView2RuntimeSearch, FindsTheClientDllUnderTheNamedFolder) {
    folder_.make_file(L"EBWebView\\x64\\EmbeddedBrowserWebView.dll");
    for (const std::wstring& named : {folder_.path(), folder_.path() + L"\\"}) {
        environment_.set(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", named);
        auto runtime = find_webview2_runtime();
        ASSERT_TRUE(runtime) << runtime.error();
        EXPECT_EQ(runtime->client_dll, folder_ / L"EBWebView\\x64\\EmbeddedBrowserWebView.dll");
        EXPECT_TRUE(runtime->fixed_version);
    }
}

TEST_F(WebView2RuntimeSearch, ANamedFolderWithoutTheRuntimeIsAnError) {
    folder_.make_dir(L"EBWebView\\x64\\EmbeddedBrowserWebView.dll");  // a folder of that name is no DLL
    auto runtime = find_webview2_runtime();
    ASSERT_FALSE(runtime);
    EXPECT_EQ(runtime.error(), "the WebView2 runtime named by WEBVIEW2_BROWSER_EXECUTABLE_FOLDER was not found");
}

TEST_F(WebView2RuntimeSearch, WithoutTheVariableOrARegisteredRuntimeItIsMissing) {
    environment_.unset(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER");
    auto runtime = find_webview2_runtime();  // Wine registers no WebView2 runtime
    ASSERT_FALSE(runtime);
    EXPECT_EQ(runtime.error(), "the Microsoft Edge WebView2 Runtime is not installed");
}

// A value of the Evergreen runtime's registration in the test prefix's HKCU, removed afterwards.
class RegisteredValue {
public:
    RegisteredValue(const wchar_t* key, const wchar_t* name, const std::wstring& value) : key_(key) {
        RegSetKeyValueW(HKEY_CURRENT_USER, key, name, REG_SZ, value.c_str(),
                        static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    }
    ~RegisteredValue() { RegDeleteKeyW(HKEY_CURRENT_USER, key_); }

private:
    const wchar_t* key_;
};
constexpr const wchar_t* kClientState =
    L"Software\\Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
constexpr const wchar_t* kClient = L"Software\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

TEST_F(WebView2RuntimeSearch, TheInstalledRuntimeIsFoundFromItsRegistration) {
    environment_.unset(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER");
    RegisteredValue registered(kClientState, L"EBWebView", folder_ / L"130.0.2849.80");
    EXPECT_FALSE(find_webview2_runtime()) << "a registration whose folder lacks the DLL does not count";

    folder_.make_file(L"130.0.2849.80\\EBWebView\\x64\\EmbeddedBrowserWebView.dll");
    auto runtime = find_webview2_runtime();
    ASSERT_TRUE(runtime) << runtime.error();
    EXPECT_EQ(runtime->client_dll, folder_ / L"130.0.2849.80\\EBWebView\\x64\\EmbeddedBrowserWebView.dll");
    EXPECT_FALSE(runtime->fixed_version);
}

TEST_F(WebView2RuntimeSearch, TheInstalledRuntimeIsFoundFromItsLocationAndVersion) {
    environment_.unset(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER");
    RegisteredValue location(kClient, L"location", folder_ / L"Application");
    RegisteredValue version(kClient, L"pv", L"131.0.2903.70");
    folder_.make_file(L"Application\\131.0.2903.70\\EBWebView\\x64\\EmbeddedBrowserWebView.dll");
    auto runtime = find_webview2_runtime();
    ASSERT_TRUE(runtime) << runtime.error();
    EXPECT_EQ(runtime->client_dll, folder_ / L"Application\\131.0.2903.70\\EBWebView\\x64\\EmbeddedBrowserWebView.dll");
}

TEST_F(WebView2RuntimeSearch, ADllWithoutTheEnvironmentExportIsRefused) {
    // Any DLL of the system stands in for a runtime that lacks the export.
    const WebView2Runtime runtime{L"C:\\windows\\system32\\version.dll", true};
    auto created = create_webview2_environment(runtime, folder_ / L"data", nullptr);
    ASSERT_FALSE(created);
    EXPECT_EQ(created.error(), "the WebView2 runtime has no CreateWebViewEnvironmentWithOptionsInternal");
}

}  // namespace
}  // namespace tessaly
