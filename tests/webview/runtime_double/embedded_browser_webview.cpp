// A test double of the WebView2 runtime's client DLL (EmbeddedBrowserWebView.dll).
//
// It implements the part of the ICoreWebView2* interfaces that the window shell
// uses, writes one JSON line to standard output for everything the shell asks of
// it, and plays the page's side on commands that the test writes to standard
// input, one JSON object a line:
//   {"do":"request","uri":"..."}                 the page asks for a resource
//   {"do":"message","source":"...","message":{}} the page posts a message
//   {"do":"window"}                              report the host window's state
//   {"do":"close"}                               the system asks the window to close
//
// The interfaces are filled in through their C vtables: every slot answers
// E_NOTIMPL unless the double sets it, and QueryInterface answers E_NOINTERFACE
// for every interface it does not implement, as an older runtime does.
#define CINTERFACE
#define COBJMACROS
#include <windows.h>
#include <objbase.h>

#include <WebView2.h>
#include <webview2_uuids.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::ordered_json;

std::string utf8(std::wstring_view text) {
    if (text.empty()) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

std::wstring utf16(std::string_view text) {
    if (text.empty()) return {};
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(size, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
    return out;
}

LPWSTR co_task_copy(const std::wstring& text) {
    auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
    if (copy) std::copy(text.c_str(), text.c_str() + text.size() + 1, copy);
    return copy;
}

std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// One line a record; records may come from any thread.
void record(const Json& line) {
    static std::mutex mutex;
    const std::string text = line.dump() + "\n";
    std::lock_guard lock(mutex);
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

HRESULT STDMETHODCALLTYPE not_implemented() { return E_NOTIMPL; }

// Every slot of the vtable answers E_NOTIMPL until the double sets it.
template <class Vtbl>
Vtbl unimplemented_vtable() {
    Vtbl table;
    auto* slots = reinterpret_cast<void**>(&table);
    for (std::size_t i = 0; i < sizeof(Vtbl) / sizeof(void*); ++i) slots[i] = reinterpret_cast<void*>(&not_implemented);
    // The double's objects live as long as the process.
    table.AddRef = [](auto*) -> ULONG { return 1; };
    table.Release = [](auto*) -> ULONG { return 1; };
    return table;
}

template <class... Interfaces>
HRESULT query(void* self, REFIID iid, void** object) {
    if (iid == IID_IUnknown || ((iid == __uuidof(Interfaces)) || ...)) {
        *object = self;
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

// ---- the runtime's objects --------------------------------------------------

struct Settings : ICoreWebView2Settings9 {
    Settings();
};

struct Request : ICoreWebView2WebResourceRequest {
    explicit Request(std::wstring uri);
    std::wstring uri;
};

struct Response : ICoreWebView2WebResourceResponse {
    Response(IStream* content, int status, std::wstring reason, std::wstring headers);
    IStream* content;
    int status;
    std::wstring reason, headers;
};

struct ResourceRequestedArgs : ICoreWebView2WebResourceRequestedEventArgs {
    explicit ResourceRequestedArgs(Request* request);
    Request* request;
    Response* response = nullptr;
};

struct MessageArgs : ICoreWebView2WebMessageReceivedEventArgs {
    MessageArgs(std::wstring source, std::wstring json);
    std::wstring source, json;
};

struct WebView : ICoreWebView2 {
    WebView();
    Settings settings;
    std::vector<ICoreWebView2WebMessageReceivedEventHandler*> message_handlers;
    std::vector<ICoreWebView2WebResourceRequestedEventHandler*> resource_handlers;
};

struct Controller : ICoreWebView2Controller {
    Controller();
    WebView webview;
};

struct Environment : ICoreWebView2Environment {
    Environment();
    Controller controller;
    HWND parent = nullptr;
    HWND child = nullptr;  // the double's own window in the parent, which runs the test's commands
    DWORD window_thread = 0;
};

Environment* the_environment = nullptr;

Settings::Settings() {
    static ICoreWebView2Settings9Vtbl table = [] {
        auto t = unimplemented_vtable<ICoreWebView2Settings9Vtbl>();
        t.QueryInterface = [](ICoreWebView2Settings9* self, REFIID iid, void** object) {
            return query<ICoreWebView2Settings, ICoreWebView2Settings2, ICoreWebView2Settings3, ICoreWebView2Settings4,
                         ICoreWebView2Settings5, ICoreWebView2Settings6, ICoreWebView2Settings7, ICoreWebView2Settings8,
                         ICoreWebView2Settings9>(self, iid, object);
        };
#define RECORD_SETTING(Name)                                                                        \
    t.put_##Name = [](ICoreWebView2Settings9*, BOOL value) -> HRESULT {                            \
        record(Json{{"kind", "setting"}, {"name", #Name}, {"value", value != FALSE}});             \
        return S_OK;                                                                                \
    }
        RECORD_SETTING(IsScriptEnabled);
        RECORD_SETTING(IsWebMessageEnabled);
        RECORD_SETTING(AreDefaultScriptDialogsEnabled);
        RECORD_SETTING(IsStatusBarEnabled);
        RECORD_SETTING(AreDevToolsEnabled);
        RECORD_SETTING(AreDefaultContextMenusEnabled);
        RECORD_SETTING(AreHostObjectsAllowed);
        RECORD_SETTING(IsZoomControlEnabled);
        RECORD_SETTING(IsBuiltInErrorPageEnabled);
        RECORD_SETTING(AreBrowserAcceleratorKeysEnabled);
        RECORD_SETTING(IsPasswordAutosaveEnabled);
        RECORD_SETTING(IsGeneralAutofillEnabled);
        RECORD_SETTING(IsPinchZoomEnabled);
        RECORD_SETTING(IsSwipeNavigationEnabled);
        RECORD_SETTING(IsNonClientRegionSupportEnabled);
#undef RECORD_SETTING
        return t;
    }();
    lpVtbl = &table;
}

Request::Request(std::wstring uri_) : uri(std::move(uri_)) {
    static ICoreWebView2WebResourceRequestVtbl table = [] {
        auto t = unimplemented_vtable<ICoreWebView2WebResourceRequestVtbl>();
        t.QueryInterface = [](ICoreWebView2WebResourceRequest* self, REFIID iid, void** object) {
            return query<ICoreWebView2WebResourceRequest>(self, iid, object);
        };
        t.get_Uri = [](ICoreWebView2WebResourceRequest* self, LPWSTR* uri) -> HRESULT {
            *uri = co_task_copy(static_cast<Request*>(self)->uri);
            return S_OK;
        };
        t.get_Method = [](ICoreWebView2WebResourceRequest*, LPWSTR* method) -> HRESULT {
            *method = co_task_copy(L"GET");
            return S_OK;
        };
        return t;
    }();
    lpVtbl = &table;
}

Response::Response(IStream* content_, int status_, std::wstring reason_, std::wstring headers_)
    : content(content_), status(status_), reason(std::move(reason_)), headers(std::move(headers_)) {
    static ICoreWebView2WebResourceResponseVtbl table = [] {
        auto t = unimplemented_vtable<ICoreWebView2WebResourceResponseVtbl>();
        t.QueryInterface = [](ICoreWebView2WebResourceResponse* self, REFIID iid, void** object) {
            return query<ICoreWebView2WebResourceResponse>(self, iid, object);
        };
        return t;
    }();
    lpVtbl = &table;
    if (content) IStream_AddRef(content);
}

ResourceRequestedArgs::ResourceRequestedArgs(Request* request_) : request(request_) {
    static ICoreWebView2WebResourceRequestedEventArgsVtbl table = [] {
        auto t = unimplemented_vtable<ICoreWebView2WebResourceRequestedEventArgsVtbl>();
        t.QueryInterface = [](ICoreWebView2WebResourceRequestedEventArgs* self, REFIID iid, void** object) {
            return query<ICoreWebView2WebResourceRequestedEventArgs>(self, iid, object);
        };
        t.get_Request = [](ICoreWebView2WebResourceRequestedEventArgs* self,
                           ICoreWebView2WebResourceRequest** request) -> HRESULT {
            *request = static_cast<ResourceRequestedArgs*>(self)->request;
            return S_OK;
        };
        t.put_Response = [](ICoreWebView2WebResourceRequestedEventArgs* self,
                            ICoreWebView2WebResourceResponse* response) -> HRESULT {
            static_cast<ResourceRequestedArgs*>(self)->response = static_cast<Response*>(response);
            return S_OK;
        };
        t.get_ResourceContext = [](ICoreWebView2WebResourceRequestedEventArgs*,
                                   COREWEBVIEW2_WEB_RESOURCE_CONTEXT* context) -> HRESULT {
            *context = COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT;
            return S_OK;
        };
        return t;
    }();
    lpVtbl = &table;
}

MessageArgs::MessageArgs(std::wstring source_, std::wstring json_) : source(std::move(source_)), json(std::move(json_)) {
    static ICoreWebView2WebMessageReceivedEventArgsVtbl table = [] {
        auto t = unimplemented_vtable<ICoreWebView2WebMessageReceivedEventArgsVtbl>();
        t.QueryInterface = [](ICoreWebView2WebMessageReceivedEventArgs* self, REFIID iid, void** object) {
            return query<ICoreWebView2WebMessageReceivedEventArgs>(self, iid, object);
        };
        t.get_Source = [](ICoreWebView2WebMessageReceivedEventArgs* self, LPWSTR* source) -> HRESULT {
            *source = co_task_copy(static_cast<MessageArgs*>(self)->source);
            return S_OK;
        };
        t.get_WebMessageAsJson = [](ICoreWebView2WebMessageReceivedEventArgs* self, LPWSTR* json) -> HRESULT {
            *json = co_task_copy(static_cast<MessageArgs*>(self)->json);
            return S_OK;
        };
        t.TryGetWebMessageAsString = [](ICoreWebView2WebMessageReceivedEventArgs*, LPWSTR* text) -> HRESULT {
            *text = nullptr;
            return E_INVALIDARG;  // the page posts objects, never strings
        };
        return t;
    }();
    lpVtbl = &table;
}

WebView::WebView() {
    static ICoreWebView2Vtbl table = [] {
        auto t = unimplemented_vtable<ICoreWebView2Vtbl>();
        t.QueryInterface = [](ICoreWebView2* self, REFIID iid, void** object) {
            return query<ICoreWebView2>(self, iid, object);
        };
        t.get_Settings = [](ICoreWebView2* self, ICoreWebView2Settings** settings) -> HRESULT {
            *settings = reinterpret_cast<ICoreWebView2Settings*>(&static_cast<WebView*>(self)->settings);
            return S_OK;
        };
        t.Navigate = [](ICoreWebView2*, LPCWSTR uri) -> HRESULT {
            record(Json{{"kind", "navigate"}, {"uri", utf8(uri)}});
            return S_OK;
        };
        t.add_WebMessageReceived = [](ICoreWebView2* self, ICoreWebView2WebMessageReceivedEventHandler* handler,
                                      EventRegistrationToken* token) -> HRESULT {
            auto& handlers = static_cast<WebView*>(self)->message_handlers;
            ICoreWebView2WebMessageReceivedEventHandler_AddRef(handler);
            handlers.push_back(handler);
            token->value = static_cast<INT64>(handlers.size());
            return S_OK;
        };
        t.add_WebResourceRequested = [](ICoreWebView2* self, ICoreWebView2WebResourceRequestedEventHandler* handler,
                                        EventRegistrationToken* token) -> HRESULT {
            auto& handlers = static_cast<WebView*>(self)->resource_handlers;
            ICoreWebView2WebResourceRequestedEventHandler_AddRef(handler);
            handlers.push_back(handler);
            token->value = static_cast<INT64>(handlers.size());
            return S_OK;
        };
        t.AddWebResourceRequestedFilter = [](ICoreWebView2*, LPCWSTR uri,
                                             COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) -> HRESULT {
            record(Json{{"kind", "filter"}, {"uri", utf8(uri)}, {"allContexts", context == COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL}});
            return S_OK;
        };
        t.PostWebMessageAsJson = [](ICoreWebView2*, LPCWSTR json) -> HRESULT {
            const bool on_window_thread = the_environment && GetCurrentThreadId() == the_environment->window_thread;
            record(Json{{"kind", "posted"},
                        {"message", Json::parse(utf8(json), nullptr, false)},
                        {"onWindowThread", on_window_thread}});
            return S_OK;
        };
        return t;
    }();
    lpVtbl = &table;
}

Controller::Controller() {
    static ICoreWebView2ControllerVtbl table = [] {
        auto t = unimplemented_vtable<ICoreWebView2ControllerVtbl>();
        t.QueryInterface = [](ICoreWebView2Controller* self, REFIID iid, void** object) {
            return query<ICoreWebView2Controller>(self, iid, object);
        };
        t.put_Bounds = [](ICoreWebView2Controller*, RECT bounds) -> HRESULT {
            record(Json{{"kind", "bounds"},
                        {"left", bounds.left},
                        {"top", bounds.top},
                        {"width", bounds.right - bounds.left},
                        {"height", bounds.bottom - bounds.top}});
            return S_OK;
        };
        t.get_CoreWebView2 = [](ICoreWebView2Controller* self, ICoreWebView2** webview) -> HRESULT {
            *webview = &static_cast<Controller*>(self)->webview;
            return S_OK;
        };
        t.MoveFocus = [](ICoreWebView2Controller*, COREWEBVIEW2_MOVE_FOCUS_REASON) -> HRESULT { return S_OK; };
        t.put_IsVisible = [](ICoreWebView2Controller*, BOOL) -> HRESULT { return S_OK; };
        return t;
    }();
    lpVtbl = &table;
}

// ---- the page's side, played on the test's commands -----------------------------

std::string read_stream(IStream* stream) {
    std::string bytes;
    if (!stream) return bytes;
    LARGE_INTEGER start{};
    IStream_Seek(stream, start, STREAM_SEEK_SET, nullptr);
    char buffer[4096];
    ULONG read = 0;
    while (SUCCEEDED(IStream_Read(stream, buffer, sizeof(buffer), &read)) && read > 0) bytes.append(buffer, read);
    return bytes;
}

void request_resource(const std::string& uri) {
    Request request(utf16(uri));
    ResourceRequestedArgs args(&request);
    for (auto* handler : the_environment->controller.webview.resource_handlers) {
        ICoreWebView2WebResourceRequestedEventHandler_Invoke(handler, &the_environment->controller.webview, &args);
    }
    Json line{{"kind", "resource"}, {"uri", uri}};
    if (!args.response) {
        line["answered"] = false;
    } else {
        line["answered"] = true;
        line["status"] = args.response->status;
        line["reason"] = utf8(args.response->reason);
        line["headers"] = utf8(args.response->headers);
        line["hex"] = hex(read_stream(args.response->content));
    }
    record(line);
}

void post_page_message(const std::string& source, const Json& message) {
    MessageArgs args(utf16(source), utf16(message.dump()));
    for (auto* handler : the_environment->controller.webview.message_handlers) {
        ICoreWebView2WebMessageReceivedEventHandler_Invoke(handler, &the_environment->controller.webview, &args);
    }
    record(Json{{"kind", "delivered"}, {"source", source}});
}

Json icon_size(HICON icon) {
    ICONINFO info{};
    if (!icon || !GetIconInfo(icon, &info)) return nullptr;
    BITMAP bitmap{};
    GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof(bitmap), &bitmap);
    if (info.hbmColor) DeleteObject(info.hbmColor);
    if (info.hbmMask) DeleteObject(info.hbmMask);
    return Json{bitmap.bmWidth, bitmap.bmHeight};
}

void report_window() {
    const HWND window = the_environment->parent;
    RECT client{};
    GetClientRect(window, &client);
    wchar_t title[256] = {};
    GetWindowTextW(window, title, 256);
    record(Json{{"kind", "window"},
                {"style", static_cast<std::uint32_t>(GetWindowLongW(window, GWL_STYLE))},
                {"exStyle", static_cast<std::uint32_t>(GetWindowLongW(window, GWL_EXSTYLE))},
                {"owner", GetWindow(window, GW_OWNER) != nullptr},
                {"clientWidth", client.right},
                {"clientHeight", client.bottom},
                {"title", utf8(title)},
                {"bigIcon", icon_size(reinterpret_cast<HICON>(SendMessageW(window, WM_GETICON, ICON_BIG, 0)))},
                {"smallIcon", icon_size(reinterpret_cast<HICON>(SendMessageW(window, WM_GETICON, ICON_SMALL, 0)))},
                {"visible", IsWindowVisible(window) != FALSE},
                {"minimized", IsIconic(window) != FALSE},
                {"dpi", GetDpiForWindow(window)}});
}

void run_command(const std::string& line) {
    const Json command = Json::parse(line, nullptr, false);
    const std::string action = command.is_object() ? command.value("do", "") : "";
    if (action == "request") return request_resource(command.value("uri", ""));
    if (action == "message") return post_page_message(command.value("source", ""), command.value("message", Json()));
    if (action == "window") return report_window();
    if (action == "close") {
        PostMessageW(the_environment->parent, WM_CLOSE, 0, 0);
        return;
    }
    record(Json{{"kind", "unknown-command"}, {"line", line}});
}

constexpr UINT kCommand = WM_APP + 40;  // lparam: a heap std::string, owned by the message

LRESULT CALLBACK command_window(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == kCommand) {
        std::unique_ptr<std::string> line(reinterpret_cast<std::string*>(lparam));
        run_command(*line);
        return 0;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

// Reads the test's commands and hands each to the window's thread, where a
// real runtime raises its events too.
void read_commands(HWND target) {
    std::string buffer;
    char chunk[4096];
    DWORD read = 0;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), chunk, sizeof(chunk), &read, nullptr) && read > 0) {
        buffer.append(chunk, read);
        for (std::size_t end; (end = buffer.find('\n')) != std::string::npos;) {
            auto* line = new std::string(buffer.substr(0, end));
            buffer.erase(0, end + 1);
            if (!line->empty() && line->back() == '\r') line->pop_back();
            if (!PostMessageW(target, kCommand, 0, reinterpret_cast<LPARAM>(line))) delete line;
        }
    }
}

HWND create_command_window(HWND parent) {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = command_window;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"WebView2RuntimeDouble";
    RegisterClassW(&window_class);
    return CreateWindowExW(0, window_class.lpszClassName, L"", WS_CHILD, 0, 0, 0, 0, parent, nullptr,
                           window_class.hInstance, nullptr);
}

Environment::Environment() {
    static ICoreWebView2EnvironmentVtbl table = [] {
        auto t = unimplemented_vtable<ICoreWebView2EnvironmentVtbl>();
        t.QueryInterface = [](ICoreWebView2Environment* self, REFIID iid, void** object) {
            return query<ICoreWebView2Environment>(self, iid, object);
        };
        t.CreateCoreWebView2Controller = [](ICoreWebView2Environment* self, HWND parent,
                                            ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) -> HRESULT {
            auto* environment = static_cast<Environment*>(self);
            environment->parent = parent;
            environment->window_thread = GetCurrentThreadId();
            environment->child = create_command_window(parent);
            record(Json{{"kind", "controller"}, {"parentIsTopLevel", GetParent(parent) == nullptr}});
            std::thread(read_commands, environment->child).detach();
            return ICoreWebView2CreateCoreWebView2ControllerCompletedHandler_Invoke(handler, S_OK,
                                                                                    &environment->controller);
        };
        t.CreateWebResourceResponse = [](ICoreWebView2Environment*, IStream* content, int status, LPCWSTR reason,
                                         LPCWSTR headers, ICoreWebView2WebResourceResponse** response) -> HRESULT {
            *response = new Response(content, status, reason ? reason : L"", headers ? headers : L"");
            return S_OK;
        };
        return t;
    }();
    lpVtbl = &table;
}

}  // namespace

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE CreateWebViewEnvironmentWithOptionsInternal(
    bool check_running_instance, int runtime_type, PCWSTR user_data_folder, IUnknown* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
    // Microsoft's loader unloads this DLL right after the call; the objects must outlive that.
    HMODULE self = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       reinterpret_cast<LPCWSTR>(&CreateWebViewEnvironmentWithOptionsInternal), &self);
    record(Json{{"kind", "environment"},
                {"checkRunningInstance", check_running_instance},
                {"runtimeType", runtime_type},
                {"userDataFolder", utf8(user_data_folder ? user_data_folder : L"")},
                {"options", options != nullptr}});
    the_environment = new Environment();
    return ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler_Invoke(handler, S_OK, the_environment);
}
