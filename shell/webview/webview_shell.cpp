// The product's host of the page: one frameless window with a WebView2 web view
// showing the page from the executable's own resources, and the page's channel
// on window.chrome.webview.
#include <shlwapi.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

#include "app/shell_host.h"
#include "platform/com_apartment.h"
#include "platform/error_text.h"
#include "platform/process.h"
#include "platform/system_paths.h"
#include "platform/text.h"
#include "platform/unique_handle.h"
#include "shell/page_channel.h"
#include "shell/webview/com_callback.h"
#include "shell/webview/dialogs.h"
#include "shell/webview/main_window.h"
#include "shell/webview/page_origin.h"
#include "shell/webview/webview2_loader.h"

namespace tessaly {
namespace {

// The web view's profile lives in the temporary directory, never beside the
// executable: the uninstaller runs from inside the folder that it removes.
constexpr wchar_t kUserDataFolderName[] = L"TessalySetup";
// Longer messages are refused: nothing the page sends comes near this.
constexpr std::size_t kMaxMessageBytes = 4 * 1024 * 1024;

std::string hresult_text(HRESULT result) { return system_error_text(static_cast<unsigned long>(result)); }

std::string string_field(const Json& message, const char* key) {
    const auto found = message.find(key);
    return found != message.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// What the back-end may ask of this shell. Everything it sends to the page goes
// through the window's thread, whichever thread it comes from.
class WebViewApp : public AppHandle {
public:
    WebViewApp(MainWindow& window, std::wstring profile_folder)
        : window_(window), profile_folder_(std::move(profile_folder)) {}

    // Set on the window's thread once the web view exists.
    void attach(ComPtr<ICoreWebView2> webview) { webview_ = std::move(webview); }

    void send(const Json& message) {
        std::wstring text = to_utf16(to_compact_text(message));
        window_.post([this, text = std::move(text)] {
            if (webview_) webview_->PostWebMessageAsJson(text.c_str());
        });
    }

    void emit(std::string_view event, const Json& payload) override { send(event_message(event, payload)); }

    void minimize_main_window() override { window_.minimize(); }

    bool request_exit(int exit_code) override { return window_.post_exit(exit_code); }

    TaskRuntime& task_runtime() override {
        std::call_once(runtime_created_, [this] { runtime_ = std::make_unique<TaskRuntime>(); });
        return *runtime_;
    }

    std::optional<std::wstring> own_profile_folder() const override { return profile_folder_; }

private:
    MainWindow& window_;
    const std::wstring profile_folder_;
    ComPtr<ICoreWebView2> webview_;
    std::once_flag runtime_created_;
    std::unique_ptr<TaskRuntime> runtime_;
};

class WebViewShell {
public:
    WebViewShell(const AppConfig& config, CommandHandler handler) : config_(config), handler_(std::move(handler)) {}

    // Creates the window and starts creating the web view in it.
    Status start(const WebView2Runtime& runtime) {
        auto window = MainWindow::create(config_.window);
        if (!window) return failure(window.error());
        window_ = std::move(*window);
        auto user_data = temp_directory();
        if (!user_data) return failure("cannot find the temporary directory for the web view's data");
        const std::wstring profile_folder = *user_data + kUserDataFolderName;
        app_ = std::make_shared<WebViewApp>(*window_, profile_folder);
        channel_ = std::make_unique<PageChannel>(app_, handler_, [app = app_](const Json& message) { app->send(message); });
        channel_->on_kind("dialog", [this](const Json& message) { open_dialog(message); });

        auto handler = make_callback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
            [this](HRESULT result, ICoreWebView2Environment* environment) {
                return on_environment_created(result, environment);
            });
        return create_webview2_environment(runtime, profile_folder, handler.Get());
    }

    // Runs until the page or the system closes the window (the exit code), or the
    // web view could not be made (the failure).
    Result<int> run() {
        const int exit_code = window_->run_message_loop();
        if (startup_error_) return failure(*startup_error_);
        return exit_code;
    }

private:
    void fail(std::string message) {
        if (!startup_error_) startup_error_ = std::move(message);
        PostQuitMessage(0);
    }

    HRESULT on_environment_created(HRESULT result, ICoreWebView2Environment* environment) {
        if (FAILED(result) || !environment) {
            fail("cannot create the WebView2 environment: " + hresult_text(result));
            return S_OK;
        }
        environment_ = environment;
        auto handler = make_callback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
            [this](HRESULT created, ICoreWebView2Controller* controller) {
                return on_controller_created(created, controller);
            });
        const HRESULT asked = environment_->CreateCoreWebView2Controller(window_->hwnd(), handler.Get());
        if (FAILED(asked)) fail("cannot create the web view: " + hresult_text(asked));
        return S_OK;
    }

    HRESULT on_controller_created(HRESULT result, ICoreWebView2Controller* controller) {
        if (FAILED(result) || !controller) {
            fail("cannot create the web view: " + hresult_text(result));
            return S_OK;
        }
        controller_ = controller;
        ComPtr<ICoreWebView2> webview;
        if (const HRESULT got = controller_->get_CoreWebView2(&webview); FAILED(got) || !webview) {
            fail("cannot reach the web view: " + hresult_text(got));
            return S_OK;
        }
        webview_ = webview;
        app_->attach(webview);

        RECT client;
        GetClientRect(window_->hwnd(), &client);
        controller_->put_Bounds(client);
        window_->on_resize([this](RECT bounds) { controller_->put_Bounds(bounds); });

        configure_settings();
        // A file dropped on the window would otherwise replace the page with itself.
        if (ComPtr<ICoreWebView2Controller4> drops; SUCCEEDED(controller_.As(&drops))) {
            drops->put_AllowExternalDrop(FALSE);
        }
        if (auto listening = listen_to_page(); !listening) {
            fail(listening.error());
            return S_OK;
        }
        const HRESULT navigated = webview_->Navigate(page_url(config_.start_page).c_str());
        if (FAILED(navigated)) fail("cannot load the page: " + hresult_text(navigated));
        controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
        return S_OK;
    }

    // Settings that a runtime older than the interface does not know are left as they are.
    void configure_settings() {
        ComPtr<ICoreWebView2Settings> settings;
        if (FAILED(webview_->get_Settings(&settings)) || !settings) return;
        settings->put_IsScriptEnabled(TRUE);
        settings->put_IsWebMessageEnabled(TRUE);
        settings->put_IsZoomControlEnabled(FALSE);  // Ctrl + wheel and Ctrl + +/- both
        settings->put_AreDevToolsEnabled(FALSE);
        if (ComPtr<ICoreWebView2Settings4> autofill; SUCCEEDED(settings.As(&autofill))) {
            autofill->put_IsGeneralAutofillEnabled(TRUE);
        }
        // The page's title strip (CSS app-region: drag) moves the window.
        if (ComPtr<ICoreWebView2Settings9> regions; SUCCEEDED(settings.As(&regions))) {
            regions->put_IsNonClientRegionSupportEnabled(TRUE);
        }
    }

    // The handlers are in place before the first navigation.
    Status listen_to_page() {
        EventRegistrationToken token;
        auto on_message = make_callback<ICoreWebView2WebMessageReceivedEventHandler>(
            [this](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) { return on_web_message(args); });
        if (FAILED(webview_->add_WebMessageReceived(on_message.Get(), &token))) {
            return failure("cannot listen to the page's messages");
        }
        const std::wstring filter = std::wstring(kPageOrigin) + L"/*";
        if (FAILED(webview_->AddWebResourceRequestedFilter(filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL))) {
            return failure("cannot serve the page");
        }
        auto on_request = make_callback<ICoreWebView2WebResourceRequestedEventHandler>(
            [this](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) { return on_resource(args); });
        if (FAILED(webview_->add_WebResourceRequested(on_request.Get(), &token))) {
            return failure("cannot serve the page");
        }
        // The window shows our page and nothing else: no navigation away, no second window.
        auto on_navigation = make_callback<ICoreWebView2NavigationStartingEventHandler>(
            [](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
                unique_cotaskmem_string uri;
                if (FAILED(args->get_Uri(uri.put())) || !uri || !is_page_origin(uri.get())) args->put_Cancel(TRUE);
                return S_OK;
            });
        auto on_new_window = make_callback<ICoreWebView2NewWindowRequestedEventHandler>(
            [](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) { return args->put_Handled(TRUE); });
        if (FAILED(webview_->add_NavigationStarting(on_navigation.Get(), &token)) ||
            FAILED(webview_->add_NewWindowRequested(on_new_window.Get(), &token))) {
            return failure("cannot keep the window on the page");
        }
        return {};
    }

    // Messages from any document but our own page are dropped unread.
    HRESULT on_web_message(ICoreWebView2WebMessageReceivedEventArgs* args) {
        unique_cotaskmem_string source;
        if (FAILED(args->get_Source(source.put())) || !source || !is_page_origin(source.get())) return S_OK;

        unique_cotaskmem_string json;
        if (FAILED(args->get_WebMessageAsJson(json.put())) || !json) return S_OK;
        const std::string text = to_utf8(json.get());
        if (text.size() > kMaxMessageBytes) {
            channel_->refuse("message is longer than " + std::to_string(kMaxMessageBytes) + " bytes");
        } else {
            channel_->receive(text);
        }
        return S_OK;
    }

    // A dialog runs its own message loop; it is opened from the window's queue,
    // not inside the web view's event handler.
    void open_dialog(const Json& message) {
        const Json id = message.value("id", Json(nullptr));
        const std::string dialog = string_field(message, "dialog");
        window_->post([this, id, dialog, message] {
            if (dialog == "pickFolder") {
                auto chosen = pick_folder(window_->hwnd(), to_utf16(string_field(message, "defaultPath")));
                app_->send(answer_message(id, true, chosen ? Json(to_utf8(*chosen)) : Json(nullptr)));
            } else if (dialog == "confirm") {
                const bool yes = ask_yes_no(window_->hwnd(), config_.window.title, to_utf16(string_field(message, "message")));
                app_->send(answer_message(id, true, yes));
            } else {
                app_->send(answer_message(id, false, "dialog " + dialog + " not found"));
            }
        });
    }

    HRESULT on_resource(ICoreWebView2WebResourceRequestedEventArgs* args) {
        ComPtr<ICoreWebView2WebResourceRequest> request;
        unique_cotaskmem_string uri;
        if (FAILED(args->get_Request(&request)) || FAILED(request->get_Uri(uri.put())) || !uri) return S_OK;
        const auto path = page_path(uri.get());

        const PageAsset* asset = path ? find_page_asset(config_, *path) : nullptr;
        ComPtr<ICoreWebView2WebResourceResponse> response;
        if (!asset) {
            environment_->CreateWebResourceResponse(nullptr, 404, L"Not Found", L"", &response);
        } else {
            ComPtr<IStream> body;
            body.Attach(SHCreateMemStream(reinterpret_cast<const BYTE*>(asset->bytes.data()),
                                          static_cast<UINT>(asset->bytes.size())));
            const std::wstring headers = L"Content-Type: " + to_utf16(asset->mime);
            environment_->CreateWebResourceResponse(body.Get(), 200, L"OK", headers.c_str(), &response);
        }
        if (response) args->put_Response(response.Get());
        return S_OK;
    }

    const AppConfig& config_;
    CommandHandler handler_;
    std::unique_ptr<MainWindow> window_;
    std::shared_ptr<WebViewApp> app_;
    std::unique_ptr<PageChannel> channel_;
    ComPtr<ICoreWebView2Environment> environment_;
    ComPtr<ICoreWebView2Controller> controller_;
    ComPtr<ICoreWebView2> webview_;
    std::optional<std::string> startup_error_;
};

}  // namespace

Status run_shell(const AppConfig& config, CommandHandler handler) {
    // Before the first window: sized and drawn for each monitor's own scale.
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);

    auto runtime = find_webview2_runtime();
    if (!runtime) {
        show_missing_runtime(config.window.title);
        return failure(runtime.error());
    }
    ComApartment com;
    if (!com) return failure("cannot initialise COM: " + hresult_text(com.result()));

    WebViewShell shell(config, std::move(handler));
    if (auto started = shell.start(*runtime); !started) return started;
    auto exit_code = shell.run();
    if (!exit_code) return failure(exit_code.error());
    // Running tasks are abandoned with the process.
    exit_process(*exit_code);
}

}  // namespace tessaly
