// The product's host of the page: one frameless window with a WebView2 web view
// showing the page from the executable's own resources, and the page's channel
// on window.chrome.webview.
#include <shlwapi.h>
#include <shobjidl.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>

#include "app/dispatcher.h"
#include "app/exit_codes.h"
#include "app/shell_host.h"
#include "platform/com_apartment.h"
#include "platform/error_text.h"
#include "platform/process.h"
#include "platform/single_instance.h"
#include "platform/system_paths.h"
#include "platform/text.h"
#include "platform/unique_handle.h"
#include "shell/dpi.h"
#include "shell/page_channel.h"
#include "shell/webview/browser_features.h"
#include "shell/webview/com_callback.h"
#include "shell/webview/dialogs.h"
#include "shell/webview/long_commands.h"
#include "shell/webview/main_window.h"
#include "shell/webview/page_origin.h"
#include "shell/webview/page_outbox.h"
#include "shell/webview/webview2_loader.h"

namespace tessaly {
namespace {

// The web view's profile lives in the temporary directory, never beside the
// executable: the uninstaller runs from inside the folder that it removes.
constexpr wchar_t kUserDataFolderName[] = L"TessalySetup";
// Longer messages are refused: nothing the page sends comes near this.
constexpr std::size_t kMaxMessageBytes = 4 * 1024 * 1024;
// Delivers what a lost wake-up left in the outbox.
constexpr unsigned kOutboxSweepMilliseconds = 250;
constexpr char kProgressEvent[] = "installer:progress";

// Errors with which the runtime refuses a profile folder that another browser
// process uses with other settings, or that cannot be written.
constexpr std::array<HRESULT, 6> kProfileFolderErrors = {
    E_ACCESSDENIED,
    HRESULT_FROM_WIN32(ERROR_INVALID_STATE),
    HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION),
    HRESULT_FROM_WIN32(ERROR_LOCK_VIOLATION),
    HRESULT_FROM_WIN32(ERROR_FILE_EXISTS),
    HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS),
};

std::string hresult_text(HRESULT result) { return system_error_text(static_cast<unsigned long>(result)); }

std::string string_field(const Json& message, const char* key) {
    const auto found = message.find(key);
    return found != message.end() && found->is_string() ? found->get<std::string>() : std::string();
}

bool is_profile_folder_error(HRESULT result) {
    return std::find(kProfileFolderErrors.begin(), kProfileFolderErrors.end(), result) != kProfileFolderErrors.end();
}

// The shared profile folder, and the one of this process alone below it (which the
// uninstaller's cleanup of the shared one removes with it).
std::optional<std::wstring> shared_profile_folder() {
    auto temp = temp_directory();
    if (!temp) return std::nullopt;
    return *temp + kUserDataFolderName;
}
std::wstring own_profile_folder(const std::wstring& shared) {
    return shared + L"\\" + decimal_text(current_process_id());
}

// Text assets declare their encoding: the page is UTF-8 whatever the user's code page.
std::wstring content_type_header(std::string_view mime) {
    std::wstring header = L"Content-Type: " + to_utf16(mime);
    if (mime.starts_with("text/")) header += L"; charset=utf-8";
    return header;
}

// What the back-end may ask of this shell. Everything it sends to the page goes
// through the outbox to the window's thread, whichever thread it comes from.
class WebViewApp : public AppHandle {
public:
    WebViewApp(MainWindow& window, std::wstring profile_folder)
        : window_(window), profile_folder_(std::move(profile_folder)) {}

    // On the window's thread: the web view that receives the page's messages from now on.
    void attach(ComPtr<ICoreWebView2> webview) {
        webview_ = std::move(webview);
        deliver();
    }

    // On the window's thread: posts everything queued, unless no web view is there to take it.
    void deliver() {
        if (!webview_) return;
        for (const std::string& text : outbox_.take()) webview_->PostWebMessageAsJson(to_utf16(text).c_str());
    }

    void send(const Json& message) { wake(outbox_.push(to_compact_text(message))); }

    void emit(std::string_view event, const Json& payload) override {
        // Of the progress only the newest value is worth delivering; other events all are.
        std::string text = to_compact_text(event_message(event, payload));
        wake(event == kProgressEvent ? outbox_.push_latest(std::string(event), std::move(text))
                                     : outbox_.push(std::move(text)));
    }

    void minimize_main_window() override { window_.minimize(); }

    bool request_exit(int exit_code) override { return window_.post_exit(exit_code); }

    TaskRuntime& task_runtime() override { return runtime_.get(); }

    std::optional<std::wstring> own_profile_folder() const override { return profile_folder_; }

    void finish_lingering_work() { runtime_.finish_lingering_work(); }

private:
    void wake(bool needed) {
        if (needed && !window_.post([this] { deliver(); })) outbox_.wake_failed();
    }

    MainWindow& window_;
    PageOutbox outbox_;
    // The shared profile folder: the one this window uses, or the folder that holds it.
    const std::wstring profile_folder_;
    ComPtr<ICoreWebView2> webview_;  // used on the window's thread only
    TaskRuntimeOnDemand runtime_;
};

class WebViewShell {
public:
    WebViewShell(const AppConfig& config, CommandHandler handler) : config_(config), handler_(std::move(handler)) {}

    // Creates the window and starts creating the web view in it.
    Status start(const WebView2Runtime& runtime) {
        runtime_ = runtime;
        auto profile = shared_profile_folder();
        if (!profile) return failure("cannot find the temporary directory for the web view's data");
        shared_profile_folder_ = profile_folder_ = *profile;

        auto window = MainWindow::create(config_.window);
        if (!window) return failure(window.error());
        window_ = std::move(*window);
        app_ = std::make_shared<WebViewApp>(*window_, shared_profile_folder_);
        channel_ = std::make_unique<PageChannel>(app_, one_long_command_at_a_time(handler_),
                                                 [app = app_](const Json& message) { app->send(message); });
        channel_->on_kind("dialog", [this](const Json& message) { open_dialog(message); });
        window_->on_resize([this](RECT bounds) {
            if (controller_) controller_->put_Bounds(bounds);
        });
        window_->on_focus([this] { focus_page(); });
        window_->on_close([app = app_] { PostQuitMessage(closing_exit_code(*app)); });
        window_->on_move([this] {
            // Without it the IME's candidates and autofill's suggestions open where the window used to be.
            if (controller_) controller_->NotifyParentWindowPositionChanged();
        });
        window_->repeat(kOutboxSweepMilliseconds, [app = app_] { app->deliver(); });
        create_web_view();
        return {};
    }

    // Runs until the page or the system closes the window (the exit code), or the
    // web view could not be made (the failure).
    Result<int> run() {
        const int exit_code = window_->run_message_loop();
        if (fatal_error_) return failure(*fatal_error_);
        return exit_code;
    }

    // What the install left running, such as removing an upgrade's replaced
    // files, ends before the process does, with the window already gone.
    void finish_lingering_work() {
        if (!app_) return;
        ShowWindow(window_->hwnd(), SW_HIDE);
        app_->finish_lingering_work();
    }

private:
    void fail(std::string message) {
        if (!fatal_error_) fatal_error_ = std::move(message);
        PostQuitMessage(0);
    }

    // A new environment, then a controller in the window. One failure is retried,
    // as the runtime's documentation advises; with a profile folder of this
    // process's own when the shared one is in use or cannot be written.
    void create_web_view(bool is_retry = false) {
        retrying_ = is_retry;
        auto handler = make_callback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
            [this](HRESULT result, ICoreWebView2Environment* environment) {
                return on_environment_created(result, environment);
            });
        if (auto asked = create_webview2_environment(runtime_, profile_folder_, handler.Get()); !asked) {
            creation_failed(asked.error(), E_FAIL);
        }
    }

    void creation_failed(std::string message, HRESULT result) {
        if (retrying_) return fail(std::move(message));
        if (is_profile_folder_error(result)) profile_folder_ = own_profile_folder(shared_profile_folder_);
        // Retried from the window's queue, outside the runtime's callback.
        if (!window_->post([this] { create_web_view(true); })) fail(std::move(message));
    }

    HRESULT on_environment_created(HRESULT result, ICoreWebView2Environment* environment) {
        if (FAILED(result) || !environment) {
            creation_failed("cannot create the WebView2 environment: " + hresult_text(result), result);
            return S_OK;
        }
        environment_ = environment;
        auto handler = make_callback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
            [this](HRESULT created, ICoreWebView2Controller* controller) {
                return on_controller_created(created, controller);
            });
        const HRESULT asked = environment_->CreateCoreWebView2Controller(window_->hwnd(), handler.Get());
        if (FAILED(asked)) creation_failed("cannot create the web view: " + hresult_text(asked), asked);
        return S_OK;
    }

    HRESULT on_controller_created(HRESULT result, ICoreWebView2Controller* controller) {
        if (FAILED(result) || !controller) {
            creation_failed("cannot create the web view: " + hresult_text(result), result);
            return S_OK;
        }
        controller_ = controller;
        ComPtr<ICoreWebView2> webview;
        if (const HRESULT got = controller_->get_CoreWebView2(&webview); FAILED(got) || !webview) {
            fail("cannot reach the web view: " + hresult_text(got));
            return S_OK;
        }
        webview_ = webview;

        RECT client;
        GetClientRect(window_->hwnd(), &client);
        controller_->put_Bounds(client);
        paint_page_background();
        configure_browser_features(webview_.Get(), controller_.Get());
        if (auto listening = listen_to_page(); !listening) {
            fail(listening.error());
            return S_OK;
        }
        app_->attach(webview_);
        const HRESULT navigated = webview_->Navigate(page_url(config_.start_page).c_str());
        if (FAILED(navigated)) fail("cannot load the page: " + hresult_text(navigated));
        focus_page();
        return S_OK;
    }

    // The page's background behind the page while it loads, where a runtime can.
    void paint_page_background() {
        ComPtr<ICoreWebView2Controller2> colours;
        if (FAILED(controller_.As(&colours))) return;
        const std::uint32_t rgb = config_.window.background_rgb;
        colours->put_DefaultBackgroundColor(COREWEBVIEW2_COLOR{255, static_cast<BYTE>(rgb >> 16),
                                                               static_cast<BYTE>(rgb >> 8), static_cast<BYTE>(rgb)});
    }

    // The keys go to the page, not to the frameless window around it.
    void focus_page() {
        if (controller_) controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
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
        auto on_failure = make_callback<ICoreWebView2ProcessFailedEventHandler>(
            [this](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) { return on_process_failed(args); });
        if (FAILED(webview_->add_ProcessFailed(on_failure.Get(), &token))) {
            return failure("cannot watch the web view's processes");
        }
        return restrict_context_menu_and_keys(webview_.Get(), controller_.Get(), window_->hwnd());
    }

    // A renderer that ended or hangs leaves an error page: the page is loaded
    // again. A browser process that ended leaves an empty window: the web view is
    // made anew once; a second time the program gives up.
    HRESULT on_process_failed(ICoreWebView2ProcessFailedEventArgs* args) {
        COREWEBVIEW2_PROCESS_FAILED_KIND kind;
        if (FAILED(args->get_ProcessFailedKind(&kind))) return S_OK;
        switch (kind) {
        case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED:
        case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE:
            if (webview_) webview_->Reload();
            return S_OK;
        case COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED:
            window_->post([this] { recreate_web_view(); });
            return S_OK;
        default:  // the runtime restarts its other processes itself
            return S_OK;
        }
    }

    void recreate_web_view() {
        if (recreated_) return fail("the WebView2 browser process ended");
        recreated_ = true;
        app_->attach(nullptr);
        if (controller_) controller_->Close();
        webview_.Reset();
        controller_.Reset();
        environment_.Reset();
        create_web_view();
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
    // not inside the web view's event handler. When it closes, the keys go back to the page.
    void open_dialog(const Json& message) {
        const Json id = message.value("id", Json(nullptr));
        const std::string dialog = string_field(message, "dialog");
        window_->post([this, id, dialog, message] {
            if (dialog == "pickFolder") {
                auto chosen = pick_folder(window_->hwnd(), to_utf16(string_field(message, "defaultPath")));
                if (!chosen) {
                    app_->send(answer_message(id, false, chosen.error()));
                } else {
                    app_->send(answer_message(id, true, *chosen ? Json(to_utf8(**chosen)) : Json(nullptr)));
                }
            } else if (dialog == "confirm") {
                const bool yes = ask_yes_no(window_->hwnd(), config_.window.title, to_utf16(string_field(message, "message")));
                app_->send(answer_message(id, true, yes));
            } else {
                return app_->send(answer_message(id, false, "dialog " + dialog + " not found"));
            }
            focus_page();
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
            environment_->CreateWebResourceResponse(body.Get(), 200, L"OK", content_type_header(asset->mime).c_str(),
                                                    &response);
        }
        if (response) args->put_Response(response.Get());
        return S_OK;
    }

    const AppConfig& config_;
    CommandHandler handler_;
    WebView2Runtime runtime_;
    std::wstring shared_profile_folder_;
    std::wstring profile_folder_;  // the shared one, or this process's own after the shared one was refused
    bool retrying_ = false;
    bool recreated_ = false;
    std::unique_ptr<MainWindow> window_;
    std::shared_ptr<WebViewApp> app_;
    std::unique_ptr<PageChannel> channel_;
    ComPtr<ICoreWebView2Environment> environment_;
    ComPtr<ICoreWebView2Controller> controller_;
    ComPtr<ICoreWebView2> webview_;
    std::optional<std::string> fatal_error_;
};

// Builds the window and runs it; returns only with the reason it could not.
Status run_window(const AppConfig& config, CommandHandler handler, const WebView2Runtime& runtime) {
    ComApartment com;
    if (!com) return failure("cannot initialise COM: " + hresult_text(com.result()));

    WebViewShell shell(config, std::move(handler));
    if (auto started = shell.start(runtime); !started) return started;
    auto exit_code = shell.run();
    if (!exit_code) return failure(exit_code.error());
    shell.finish_lingering_work();
    // Running tasks are abandoned with the process.
    exit_process(*exit_code);
}

}  // namespace

Status run_shell(const AppConfig& config, CommandHandler handler) {
    // A second setup started while this one runs shows the first one instead.
    const auto instance = SingleInstance::claim(config.identifier);
    if (!instance) {
        MainWindow::bring_existing_to_front();
        exit_process(kExitAnotherSetupRunning);
    }
    // Before the first window: sized and drawn for each monitor's own scale.
    enable_dpi_awareness();
    // The taskbar groups this window by the program's own identity, not by the executable's path.
    SetCurrentProcessExplicitAppUserModelID(to_utf16(config.identifier).c_str());

    RuntimeProbe probe = system_runtime_probe();
    // A runtime folder that the configuration names counts as the variable would.
    if (config.fixed_runtime_folder) probe.browser_folder_variable = config.fixed_runtime_folder;
    auto runtime = find_webview2_runtime(probe);
    if (!runtime) {
        show_missing_runtime(config.window.title);
        return failure(runtime.error());
    }
    // A relative folder is taken against the executable's; the runtime's own processes see the same.
    if (runtime->fixed_version) SetEnvironmentVariableW(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", runtime->fixed_folder.c_str());

    auto ran = run_window(config, std::move(handler), *runtime);
    if (!ran) show_startup_failure(config.window.title, ran.error());
    return ran;
}

}  // namespace tessaly
