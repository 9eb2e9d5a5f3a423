// A test double of the WebView2 runtime's client DLL (EmbeddedBrowserWebView.dll).
//
// It implements the part of the ICoreWebView2* interfaces that the window shell
// uses, writes one JSON line to standard output for everything the shell asks of
// it, and plays the page's side on commands that the test writes to standard
// input, one JSON object a line:
//   {"do":"request","uri":"..."}                 the page asks for a resource
//   {"do":"message","source":"...","message":{}} the page posts a message
//   {"do":"navigate","uri":"..."}                the page starts a navigation
//   {"do":"new-window","uri":"..."}              the page asks for a new window
//   {"do":"window"}                              report the host window's state
//   {"do":"dialog","button":2,"type":"..."}      report the open dialog, type the text into its
//                                                first edit field if given, and press the button
//                                                (IDOK=1, IDCANCEL=2, IDYES=6, IDNO=7)
//   {"do":"close"}                               the system asks the window to close
//   {"do":"alt-f4"}                              Alt+F4 reaches the window
//   {"do":"activate"}                            the window is minimised and restored (as by Alt+Tab)
//   {"do":"move","x":..,"y":..}                  the window is moved on the screen
//   {"do":"process-failed","failure":n}          the runtime reports a failed process of that kind
//   {"do":"context-menu","editable":b,"items":[]} the user asks for a context menu with these items
//   {"do":"key","vk":n,"ctrl":b,"alt":b}         a key is pressed while the page has the focus
//
// The environment variable TESSALY_RUNTIME_DOUBLE scripts it (JSON):
//   "environmentResults": [hr, ...]  the results of successive environment creations (then S_OK)
//   "controllerResults": [hr, ...]   the same for controller creations
//   "oldRuntime": true               only the first version of each interface exists
// Both creations complete later, from the creating thread's queue, as the real runtime does.
// Nothing keeps this DLL loaded but its loader: a shell that unloads it early crashes.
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

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::ordered_json;

// Calls the converter twice, first to measure and then to fill. The length is passed explicitly,
// so no terminator is counted or written: L"é" gives a string of 2 bytes. Empty text returns early
// because the API treats a length of 0 as an error. With flags 0 a lone surrogate becomes U+FFFD
// instead of failing, which matters because Json::dump throws on text that isn't valid UTF-8.
std::string utf8(std::wstring_view text) {
    if (text.empty()) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

// The same measure-then-fill pair in the other direction. The size counts UTF-16 units, not
// characters, so a character outside the basic plane takes two places in the result.
std::wstring utf16(std::string_view text) {
    if (text.empty()) return {};
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(size, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
    return out;
}

// The getters below hand out strings under the COM convention that the caller frees them with
// CoTaskMemFree, so the copy must come from CoTaskMemAlloc and not from new. One more unit is
// allocated and copied for the terminator: L"GET" takes (3 + 1) * 2 = 8 bytes.
LPWSTR co_task_copy(const std::wstring& text) {
    auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
    if (copy) std::copy(text.c_str(), text.c_str() + text.size() + 1, copy);
    return copy;
}

std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // The loop variable is unsigned so that a byte of 0x80 or more can't turn into a negative
    // index. The high half comes first: 0x1f becomes "1f".
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// One line a record; records may come from any thread.
void record(const Json& line) {
    static SRWLOCK lock = SRWLOCK_INIT;
    // Without an indent argument dump writes no line breaks and escapes those inside strings, so a
    // record can't spread over two lines. The text is built before the lock is taken, which keeps
    // the locked part down to the write.
    const std::string text = line.dump() + "\n";
    AcquireSRWLockExclusive(&lock);
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    ReleaseSRWLockExclusive(&lock);
}

// What the test scripted for this run.
struct Script {
    std::vector<HRESULT> environment_results, controller_results;
    bool old_runtime = false;
};

// An unset or empty variable leaves the default script, in which creations succeed and the newer
// interfaces exist. The parser is told not to throw, so malformed text yields a discarded value,
// which fails the object test and gives the same default. The value has to fit the buffer with its
// terminator, that is 4095 characters.
Script read_script() {
    Script script;
    wchar_t text[4096] = {};
    if (!GetEnvironmentVariableW(L"TESSALY_RUNTIME_DOUBLE", text, 4096)) return script;
    const Json json = Json::parse(utf8(text), nullptr, false);
    if (!json.is_object()) return script;
    // The numbers are read as 64 bits wide and then narrowed, so a test can write a failure code
    // in either sign: 2147942402 and -2147024894 both end up as 0x80070002.
    for (const auto& hr : json.value("environmentResults", Json::array())) script.environment_results.push_back(static_cast<HRESULT>(hr.get<std::int64_t>()));
    for (const auto& hr : json.value("controllerResults", Json::array())) script.controller_results.push_back(static_cast<HRESULT>(hr.get<std::int64_t>()));
    script.old_runtime = json.value("oldRuntime", false);
    return script;
}

// The variable is read once, at the first call, and the result is kept. Changing the environment
// later in the same process has no effect. The initialisation of a local static is thread-safe, so
// the first caller may be on either thread.
const Script& script() {
    static const Script the_script = read_script();
    return the_script;
}

bool old_runtime() { return script().old_runtime; }

// The scripted result of the n-th creation (from 0); success after the list.
HRESULT scripted(const std::vector<HRESULT>& results, std::size_t n) { return n < results.size() ? results[n] : S_OK; }

// Fills slots of many different signatures. That works on 64-bit Windows because the caller owns
// the argument area there, so a function that declares no parameters can be called with some. It
// writes nothing, so the out parameters of an unset slot stay as the caller left them.
HRESULT STDMETHODCALLTYPE not_implemented() { return E_NOTIMPL; }

// Every slot of the vtable answers E_NOTIMPL until the double sets it.
template <class Vtbl>
Vtbl unimplemented_vtable() {
    // The table starts uninitialised and the loop gives each slot a value. This relies on Vtbl
    // being a plain struct of function pointers: with 8-byte pointers a table of 40 bytes has 5
    // slots.
    Vtbl table;
    auto* slots = reinterpret_cast<void**>(&table);
    for (std::size_t i = 0; i < sizeof(Vtbl) / sizeof(void*); ++i) slots[i] = reinterpret_cast<void*>(&not_implemented);
    // The double's objects live as long as the process.
    table.AddRef = [](auto*) -> ULONG { return 1; };
    // The counts are constants, so AddRef and Release neither keep an object nor destroy it.
    // Getters can therefore return members and locals without adding a reference, and an extra
    // Release by the caller does no harm.
    table.Release = [](auto*) -> ULONG { return 1; };
    return table;
}

// Answers the listed interfaces; an old runtime has only the first of them.
template <class First, class... Newer>
HRESULT query(void* self, REFIID iid, void** object) {
    // One pointer serves all the listed interfaces because a newer vtable starts with the slots of
    // the older one. Asking the settings for ICoreWebView2Settings2 gives self normally and
    // E_NOINTERFACE with an old runtime, while ICoreWebView2Settings is answered in both cases.
    // When Newer is empty the fold is false. A refused query also clears the out pointer, as COM
    // requires.
    if (iid == IID_IUnknown || iid == __uuidof(First) || (!old_runtime() && ((iid == __uuidof(Newer)) || ...))) {
        *object = self;
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

// ---- the runtime's objects --------------------------------------------------

struct Settings : ICoreWebView2Settings9 {
    // Sets lpVtbl. In the C form of the header an interface is a struct holding just that pointer,
    // so deriving from it puts the pointer first and lets the slots cast self back to the derived
    // type.
    Settings();
};

// Lives on the stack of request_resource, so a handler may use it during the call and not
// afterwards.
struct Request : ICoreWebView2WebResourceRequest {
    explicit Request(std::wstring uri);
    std::wstring uri;
};

// Made by CreateWebResourceResponse and read through its fields by request_resource, which is why
// its getters are left unset.
struct Response : ICoreWebView2WebResourceResponse {
    Response(IStream* content, int status, std::wstring reason, std::wstring headers);
    // Holds one reference, taken in the constructor. It may be null for a response without a body,
    // which read_stream turns into no bytes.
    IStream* content;
    int status;
    std::wstring reason, headers;
};

struct ResourceRequestedArgs : ICoreWebView2WebResourceRequestedEventArgs {
    explicit ResourceRequestedArgs(Request* request);
    Request* request;
    // Stays null until a handler calls put_Response, and null is how request_resource recognises
    // an unanswered request. When several handlers answer, the last one wins.
    Response* response = nullptr;
};

struct MessageArgs : ICoreWebView2WebMessageReceivedEventArgs {
    MessageArgs(std::wstring source, std::wstring json);
    std::wstring source, json;
};

struct NavigationArgs : ICoreWebView2NavigationStartingEventArgs {
    explicit NavigationArgs(std::wstring uri);
    std::wstring uri;
    // What the handlers left behind; start_navigation reads it once they have all returned. A
    // later put_Cancel(FALSE) takes an earlier cancellation back.
    bool cancelled = false;
};

struct NewWindowArgs : ICoreWebView2NewWindowRequestedEventArgs {
    explicit NewWindowArgs(std::wstring uri);
    std::wstring uri;
    bool handled = false;
};

struct WebView : ICoreWebView2_11 {
    WebView();
    // The C structs of the interface versions aren't related by inheritance, so a static_cast
    // isn't possible. The reinterpretation holds because the vtable of ICoreWebView2_11 begins
    // with the slots of ICoreWebView2.
    ICoreWebView2* base() { return reinterpret_cast<ICoreWebView2*>(this); }
    Settings settings;
    // Each handler list holds one reference for each entry. The remove_ slots stay unimplemented,
    // so a handler once added remains for the life of the web view and is called in the order of
    // registration.
    std::vector<ICoreWebView2ProcessFailedEventHandler*> failure_handlers;
    std::vector<ICoreWebView2ContextMenuRequestedEventHandler*> menu_handlers;
    std::vector<ICoreWebView2WebMessageReceivedEventHandler*> message_handlers;
    std::vector<ICoreWebView2WebResourceRequestedEventHandler*> resource_handlers;
    std::vector<ICoreWebView2NavigationStartingEventHandler*> navigation_handlers;
    std::vector<ICoreWebView2NewWindowRequestedEventHandler*> new_window_handlers;
};

struct Controller : ICoreWebView2Controller4 {
    Controller();
    // Embedded and not allocated, so an environment has exactly one web view, and two controllers
    // created from the same environment would share it and its handlers.
    WebView webview;
    std::vector<ICoreWebView2AcceleratorKeyPressedEventHandler*> key_handlers;
};

struct Environment : ICoreWebView2Environment {
    Environment();
    Controller controller;
    // Null until a controller has been created successfully. run_command takes null to mean that
    // there is no web view yet and refuses the command.
    HWND parent = nullptr;
    // The thread on which the controller's completion ran. PostWebMessageAsJson compares against
    // it to tell the test whether the shell called from the right thread.
    DWORD window_thread = 0;
};

// Set when an environment's completion runs, before its handler is called. A later success
// replaces it and a later failure leaves it alone. The reader's thread looks at it too, in
// answer_dialog.
Environment* the_environment = nullptr;

// The pattern of all the constructors here: a static table, built once by a lambda that is called
// on the spot, shared by all objects of the type. The slot functions must not capture anything,
// since only a captureless lambda converts to the plain function pointer that a vtable holds.
// State is reached through self.
Settings::Settings() {
    static ICoreWebView2Settings9Vtbl table = [] {
        auto t = unimplemented_vtable<ICoreWebView2Settings9Vtbl>();
        t.QueryInterface = [](ICoreWebView2Settings9* self, REFIID iid, void** object) {
            return query<ICoreWebView2Settings, ICoreWebView2Settings2, ICoreWebView2Settings3, ICoreWebView2Settings4,
                         ICoreWebView2Settings5, ICoreWebView2Settings6, ICoreWebView2Settings7, ICoreWebView2Settings8,
                         ICoreWebView2Settings9>(self, iid, object);
        };
// Name is used twice, pasted into the slot's name and quoted for the record.
// RECORD_SETTING(IsScriptEnabled) called with TRUE writes
// {"kind":"setting","name":"IsScriptEnabled","value":true}. The value isn't stored, and the
// matching getter still answers E_NOTIMPL. To watch another setting, add a line below.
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
        // Each call makes a fresh copy, because the caller owns and frees what it gets.
        t.get_Uri = [](ICoreWebView2WebResourceRequest* self, LPWSTR* uri) -> HRESULT {
            *uri = co_task_copy(static_cast<Request*>(self)->uri);
            return S_OK;
        };
        // The test's command carries no method, so each request is a GET.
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
    // The caller may drop its own reference as soon as the response has been created, while the
    // body is read later, after the handlers have returned. This reference keeps the stream alive
    // until then; it isn't given back.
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
            // The downcast holds because the responses that a shell can obtain here come from this
            // double's CreateWebResourceResponse. Passing null makes the request unanswered again.
            static_cast<ResourceRequestedArgs*>(self)->response = static_cast<Response*>(response);
            return S_OK;
        };
        // The same context is reported whatever the URI, so a handler can't tell a script or an
        // image from a page by it.
        t.get_ResourceContext = [](ICoreWebView2WebResourceRequestedEventArgs*,
                                   COREWEBVIEW2_WEB_RESOURCE_CONTEXT* context) -> HRESULT {
            *context = COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT;
            return S_OK;
        };
        return t;
    }();
    lpVtbl = &table;
}

// The message is kept as JSON text and not as a value, since that is the form in which
// get_WebMessageAsJson hands it out.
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

NavigationArgs::NavigationArgs(std::wstring uri_) : uri(std::move(uri_)) {
    static ICoreWebView2NavigationStartingEventArgsVtbl table = [] {
        auto t = unimplemented_vtable<ICoreWebView2NavigationStartingEventArgsVtbl>();
        t.QueryInterface = [](ICoreWebView2NavigationStartingEventArgs* self, REFIID iid, void** object) {
            return query<ICoreWebView2NavigationStartingEventArgs>(self, iid, object);
        };
        t.get_Uri = [](ICoreWebView2NavigationStartingEventArgs* self, LPWSTR* uri) -> HRESULT {
            *uri = co_task_copy(static_cast<NavigationArgs*>(self)->uri);
            return S_OK;
        };
        t.put_Cancel = [](ICoreWebView2NavigationStartingEventArgs* self, BOOL cancel) -> HRESULT {
            static_cast<NavigationArgs*>(self)->cancelled = cancel != FALSE;
            return S_OK;
        };
        return t;
    }();
    lpVtbl = &table;
}

NewWindowArgs::NewWindowArgs(std::wstring uri_) : uri(std::move(uri_)) {
    static ICoreWebView2NewWindowRequestedEventArgsVtbl table = [] {
        auto t = unimplemented_vtable<ICoreWebView2NewWindowRequestedEventArgsVtbl>();
        t.QueryInterface = [](ICoreWebView2NewWindowRequestedEventArgs* self, REFIID iid, void** object) {
            return query<ICoreWebView2NewWindowRequestedEventArgs>(self, iid, object);
        };
        t.get_Uri = [](ICoreWebView2NewWindowRequestedEventArgs* self, LPWSTR* uri) -> HRESULT {
            *uri = co_task_copy(static_cast<NewWindowArgs*>(self)->uri);
            return S_OK;
        };
        t.put_Handled = [](ICoreWebView2NewWindowRequestedEventArgs* self, BOOL handled) -> HRESULT {
            static_cast<NewWindowArgs*>(self)->handled = handled != FALSE;
            return S_OK;
        };
        return t;
    }();
    lpVtbl = &table;
}

// Requests from the shell to the web view are recorded at once, while its event registrations are
// kept in lists for the functions that play the page.
WebView::WebView() {
    static ICoreWebView2_11Vtbl table = [] {
        auto t = unimplemented_vtable<ICoreWebView2_11Vtbl>();
        t.QueryInterface = [](ICoreWebView2_11* self, REFIID iid, void** object) {
            return query<ICoreWebView2, ICoreWebView2_2, ICoreWebView2_3, ICoreWebView2_4, ICoreWebView2_5,
                         ICoreWebView2_6, ICoreWebView2_7, ICoreWebView2_8, ICoreWebView2_9, ICoreWebView2_10,
                         ICoreWebView2_11>(self, iid, object);
        };
        // Hands out the embedded settings object, so repeated calls give the same pointer, valid
        // as long as the environment.
        t.get_Settings = [](ICoreWebView2_11* self, ICoreWebView2Settings** settings) -> HRESULT {
            *settings = reinterpret_cast<ICoreWebView2Settings*>(&static_cast<WebView*>(self)->settings);
            return S_OK;
        };
        // Nothing is loaded and no NavigationStarting is raised. A test that wants the event sends
        // the "navigate" command, which goes through start_navigation.
        t.Navigate = [](ICoreWebView2_11*, LPCWSTR uri) -> HRESULT {
            record(Json{{"kind", "navigate"}, {"uri", utf8(uri)}});
            return S_OK;
        };
        t.add_WebMessageReceived = [](ICoreWebView2_11* self, ICoreWebView2WebMessageReceivedEventHandler* handler,
                                      EventRegistrationToken* token) -> HRESULT {
            auto& handlers = static_cast<WebView*>(self)->message_handlers;
            // The caller usually releases its own pointer right after registering, so the list
            // needs a reference of its own. Without it the later Invoke would run on a destroyed
            // handler.
            ICoreWebView2WebMessageReceivedEventHandler_AddRef(handler);
            handlers.push_back(handler);
            // The token is the list's length after the insertion: 1 for the first handler, 2 for
            // the second. As nothing is removed, tokens don't repeat within a list, and 0 isn't
            // handed out. The other add_ slots number theirs in the same way.
            token->value = static_cast<INT64>(handlers.size());
            return S_OK;
        };
        t.add_WebResourceRequested = [](ICoreWebView2_11* self, ICoreWebView2WebResourceRequestedEventHandler* handler,
                                        EventRegistrationToken* token) -> HRESULT {
            auto& handlers = static_cast<WebView*>(self)->resource_handlers;
            ICoreWebView2WebResourceRequestedEventHandler_AddRef(handler);
            handlers.push_back(handler);
            token->value = static_cast<INT64>(handlers.size());
            return S_OK;
        };
        t.add_NavigationStarting = [](ICoreWebView2_11* self, ICoreWebView2NavigationStartingEventHandler* handler,
                                      EventRegistrationToken* token) -> HRESULT {
            auto& handlers = static_cast<WebView*>(self)->navigation_handlers;
            handlers.push_back(handler);
            ICoreWebView2NavigationStartingEventHandler_AddRef(handler);
            token->value = static_cast<INT64>(handlers.size());
            return S_OK;
        };
        t.add_NewWindowRequested = [](ICoreWebView2_11* self, ICoreWebView2NewWindowRequestedEventHandler* handler,
                                      EventRegistrationToken* token) -> HRESULT {
            auto& handlers = static_cast<WebView*>(self)->new_window_handlers;
            handlers.push_back(handler);
            ICoreWebView2NewWindowRequestedEventHandler_AddRef(handler);
            token->value = static_cast<INT64>(handlers.size());
            return S_OK;
        };
        // The filter is recorded for the test to check but not applied: request_resource calls the
        // handlers for any URI, whether a filter covers it or not.
        t.AddWebResourceRequestedFilter = [](ICoreWebView2_11*, LPCWSTR uri,
                                             COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) -> HRESULT {
            record(Json{{"kind", "filter"}, {"uri", utf8(uri)}, {"allContexts", context == COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL}});
            return S_OK;
        };
        t.add_ProcessFailed = [](ICoreWebView2_11* self, ICoreWebView2ProcessFailedEventHandler* handler,
                                 EventRegistrationToken* token) -> HRESULT {
            auto& handlers = static_cast<WebView*>(self)->failure_handlers;
            ICoreWebView2ProcessFailedEventHandler_AddRef(handler);
            handlers.push_back(handler);
            token->value = static_cast<INT64>(handlers.size());
            return S_OK;
        };
        t.add_ContextMenuRequested = [](ICoreWebView2_11* self, ICoreWebView2ContextMenuRequestedEventHandler* handler,
                                        EventRegistrationToken* token) -> HRESULT {
            auto& handlers = static_cast<WebView*>(self)->menu_handlers;
            ICoreWebView2ContextMenuRequestedEventHandler_AddRef(handler);
            handlers.push_back(handler);
            token->value = static_cast<INT64>(handlers.size());
            return S_OK;
        };
        t.Reload = [](ICoreWebView2_11*) -> HRESULT {
            record(Json{{"kind", "reload"}});
            return S_OK;
        };
        t.PostWebMessageAsJson = [](ICoreWebView2_11*, LPCWSTR json) -> HRESULT {
            // False until a controller exists, because window_thread is still 0 then and no thread
            // has that id.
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
    static ICoreWebView2Controller4Vtbl table = [] {
        auto t = unimplemented_vtable<ICoreWebView2Controller4Vtbl>();
        t.QueryInterface = [](ICoreWebView2Controller4* self, REFIID iid, void** object) {
            return query<ICoreWebView2Controller, ICoreWebView2Controller2, ICoreWebView2Controller3,
                         ICoreWebView2Controller4>(self, iid, object);
        };
        // Recorded as a setting although it belongs to the controller, so a test can check it
        // alongside the others. It comes with ICoreWebView2Controller4, which an old runtime
        // refuses.
        t.put_AllowExternalDrop = [](ICoreWebView2Controller4*, BOOL allow) -> HRESULT {
            record(Json{{"kind", "setting"}, {"name", "AllowExternalDrop"}, {"value", allow != FALSE}});
            return S_OK;
        };
        t.put_Bounds = [](ICoreWebView2Controller4*, RECT bounds) -> HRESULT {
            // A RECT holds edges, and the record turns them into a size: left 0, top 32, right
            // 800, bottom 632 is written as width 800 and height 600.
            record(Json{{"kind", "bounds"},
                        {"left", bounds.left},
                        {"top", bounds.top},
                        {"width", bounds.right - bounds.left},
                        {"height", bounds.bottom - bounds.top}});
            return S_OK;
        };
        t.get_CoreWebView2 = [](ICoreWebView2Controller4* self, ICoreWebView2** webview) -> HRESULT {
            *webview = static_cast<Controller*>(self)->webview.base();
            return S_OK;
        };
        t.MoveFocus = [](ICoreWebView2Controller4*, COREWEBVIEW2_MOVE_FOCUS_REASON reason) -> HRESULT {
            record(Json{{"kind", "focus"}, {"reason", static_cast<int>(reason)}});
            return S_OK;
        };
        t.NotifyParentWindowPositionChanged = [](ICoreWebView2Controller4*) -> HRESULT {
            RECT window{};
            // The position is read when the call arrives, in screen coordinates, so the record
            // shows where the window was when the shell gave notice. It needs a completed
            // controller creation, which is what sets the parent.
            GetWindowRect(the_environment->parent, &window);
            record(Json{{"kind", "parent-moved"}, {"left", window.left}, {"top", window.top}});
            return S_OK;
        };
        t.put_DefaultBackgroundColor = [](ICoreWebView2Controller4*, COREWEBVIEW2_COLOR colour) -> HRESULT {
            char text[16];
            // Alpha comes first: A 255, R 16, G 32, B 48 gives "#ff102030". That is 9 characters
            // and a terminator, which fits the 16 of the buffer.
            snprintf(text, sizeof(text), "#%02x%02x%02x%02x", colour.A, colour.R, colour.G, colour.B);
            record(Json{{"kind", "background"}, {"argb", text}});
            return S_OK;
        };
        t.add_AcceleratorKeyPressed = [](ICoreWebView2Controller4* self,
                                         ICoreWebView2AcceleratorKeyPressedEventHandler* handler,
                                         EventRegistrationToken* token) -> HRESULT {
            // Keys are reported by the controller and not by the web view, hence a list of its
            // own; press_key walks it.
            auto& handlers = static_cast<Controller*>(self)->key_handlers;
            ICoreWebView2AcceleratorKeyPressedEventHandler_AddRef(handler);
            handlers.push_back(handler);
            token->value = static_cast<INT64>(handlers.size());
            return S_OK;
        };
        // Just leaves a record. The parent and the handler lists stay as they are, so commands
        // that arrive afterwards are still played.
        t.Close = [](ICoreWebView2Controller4*) -> HRESULT {
            record(Json{{"kind", "controller-closed"}});
            return S_OK;
        };
        // Accepted without a record, so that a shell which checks the result carries on.
        t.put_IsVisible = [](ICoreWebView2Controller4*, BOOL) -> HRESULT { return S_OK; };
        return t;
    }();
    lpVtbl = &table;
}

// ---- event arguments of the failures, menus and keys ----------------------------

struct ProcessFailedArgs : ICoreWebView2ProcessFailedEventArgs {
    // The table lists the first version of the arguments alone, so a query for a newer one is
    // refused even when the runtime isn't scripted as old.
    explicit ProcessFailedArgs(COREWEBVIEW2_PROCESS_FAILED_KIND kind_) : kind(kind_) {
        static ICoreWebView2ProcessFailedEventArgsVtbl table = [] {
            auto t = unimplemented_vtable<ICoreWebView2ProcessFailedEventArgsVtbl>();
            t.QueryInterface = [](ICoreWebView2ProcessFailedEventArgs* self, REFIID iid, void** object) {
                return query<ICoreWebView2ProcessFailedEventArgs>(self, iid, object);
            };
            t.get_ProcessFailedKind = [](ICoreWebView2ProcessFailedEventArgs* self,
                                         COREWEBVIEW2_PROCESS_FAILED_KIND* kind) -> HRESULT {
                *kind = static_cast<ProcessFailedArgs*>(self)->kind;
                return S_OK;
            };
            return t;
        }();
        lpVtbl = &table;
    }
    COREWEBVIEW2_PROCESS_FAILED_KIND kind;
};

struct MenuItem : ICoreWebView2ContextMenuItem {
    // A menu item has a name and nothing else here; its other getters answer E_NOTIMPL.
    explicit MenuItem(std::wstring name_) : name(std::move(name_)) {
        static ICoreWebView2ContextMenuItemVtbl table = [] {
            auto t = unimplemented_vtable<ICoreWebView2ContextMenuItemVtbl>();
            t.QueryInterface = [](ICoreWebView2ContextMenuItem* self, REFIID iid, void** object) {
                return query<ICoreWebView2ContextMenuItem>(self, iid, object);
            };
            t.get_Name = [](ICoreWebView2ContextMenuItem* self, LPWSTR* name) -> HRESULT {
                *name = co_task_copy(static_cast<MenuItem*>(self)->name);
                return S_OK;
            };
            return t;
        }();
        lpVtbl = &table;
    }
    std::wstring name;
};

struct MenuItems : ICoreWebView2ContextMenuItemCollection {
    MenuItems() {
        static ICoreWebView2ContextMenuItemCollectionVtbl table = [] {
            auto t = unimplemented_vtable<ICoreWebView2ContextMenuItemCollectionVtbl>();
            t.QueryInterface = [](ICoreWebView2ContextMenuItemCollection* self, REFIID iid, void** object) {
                return query<ICoreWebView2ContextMenuItemCollection>(self, iid, object);
            };
            t.get_Count = [](ICoreWebView2ContextMenuItemCollection* self, UINT32* count) -> HRESULT {
                *count = static_cast<UINT32>(static_cast<MenuItems*>(self)->items.size());
                return S_OK;
            };
            // The item still belongs to the collection; the caller gets a plain pointer that stays
            // valid after a removal because removed items are kept as well.
            t.GetValueAtIndex = [](ICoreWebView2ContextMenuItemCollection* self, UINT32 index,
                                   ICoreWebView2ContextMenuItem** item) -> HRESULT {
                auto& items = static_cast<MenuItems*>(self)->items;
                if (index >= items.size()) return E_INVALIDARG;
                *item = items[index].get();
                return S_OK;
            };
            t.RemoveValueAtIndex = [](ICoreWebView2ContextMenuItemCollection* self, UINT32 index) -> HRESULT {
                auto& items = static_cast<MenuItems*>(self)->items;
                if (index >= items.size()) return E_INVALIDARG;
                // The caller may still hold the item: it stays alive, as a counted one would.
                static_cast<MenuItems*>(self)->removed.push_back(std::move(items[index]));
                // The pointer has been moved to the other list by now, so this just closes the
                // gap. Erasing first would destroy the item. Later items move down by one: after
                // removing index 1 of three, the former index 2 is at 1, so a caller that removes
                // while counting upwards must not advance.
                items.erase(items.begin() + index);
                return S_OK;
            };
            return t;
        }();
        lpVtbl = &table;
    }
    // The items are held through pointers so that their addresses stay put when the vector grows
    // or closes a gap; callers may hold those addresses.
    std::vector<std::unique_ptr<MenuItem>> items, removed;
};

struct MenuTarget : ICoreWebView2ContextMenuTarget {
    explicit MenuTarget(bool editable_) : editable(editable_) {
        static ICoreWebView2ContextMenuTargetVtbl table = [] {
            auto t = unimplemented_vtable<ICoreWebView2ContextMenuTargetVtbl>();
            t.QueryInterface = [](ICoreWebView2ContextMenuTarget* self, REFIID iid, void** object) {
                return query<ICoreWebView2ContextMenuTarget>(self, iid, object);
            };
            t.get_IsEditable = [](ICoreWebView2ContextMenuTarget* self, BOOL* editable) -> HRESULT {
                *editable = static_cast<MenuTarget*>(self)->editable;
                return S_OK;
            };
            return t;
        }();
        lpVtbl = &table;
    }
    bool editable;
};

struct MenuArgs : ICoreWebView2ContextMenuRequestedEventArgs {
    // The items and the target are members, so the pointers that the getters hand out last exactly
    // as long as these arguments, that is for the duration of request_context_menu.
    explicit MenuArgs(bool editable) : target(editable) {
        static ICoreWebView2ContextMenuRequestedEventArgsVtbl table = [] {
            auto t = unimplemented_vtable<ICoreWebView2ContextMenuRequestedEventArgsVtbl>();
            t.QueryInterface = [](ICoreWebView2ContextMenuRequestedEventArgs* self, REFIID iid, void** object) {
                return query<ICoreWebView2ContextMenuRequestedEventArgs>(self, iid, object);
            };
            t.get_MenuItems = [](ICoreWebView2ContextMenuRequestedEventArgs* self,
                                 ICoreWebView2ContextMenuItemCollection** items) -> HRESULT {
                *items = &static_cast<MenuArgs*>(self)->items;
                return S_OK;
            };
            t.get_ContextMenuTarget = [](ICoreWebView2ContextMenuRequestedEventArgs* self,
                                         ICoreWebView2ContextMenuTarget** target) -> HRESULT {
                *target = &static_cast<MenuArgs*>(self)->target;
                return S_OK;
            };
            t.put_Handled = [](ICoreWebView2ContextMenuRequestedEventArgs* self, BOOL handled) -> HRESULT {
                static_cast<MenuArgs*>(self)->handled = handled != FALSE;
                return S_OK;
            };
            return t;
        }();
        lpVtbl = &table;
    }
    MenuItems items;
    MenuTarget target;
    // False means that the runtime would show its own menu with the items that are left; true
    // means that the shell has taken the menu over.
    bool handled = false;
};

struct KeyArgs : ICoreWebView2AcceleratorKeyPressedEventArgs {
    // Carries the key and the Alt state. Ctrl isn't part of the event, so press_key puts it into
    // the thread's keyboard state instead.
    KeyArgs(UINT key_, bool alt_) : key(key_), alt(alt_) {
        static ICoreWebView2AcceleratorKeyPressedEventArgsVtbl table = [] {
            auto t = unimplemented_vtable<ICoreWebView2AcceleratorKeyPressedEventArgsVtbl>();
            t.QueryInterface = [](ICoreWebView2AcceleratorKeyPressedEventArgs* self, REFIID iid, void** object) {
                return query<ICoreWebView2AcceleratorKeyPressedEventArgs>(self, iid, object);
            };
            t.get_KeyEventKind = [](ICoreWebView2AcceleratorKeyPressedEventArgs* self,
                                    COREWEBVIEW2_KEY_EVENT_KIND* kind) -> HRESULT {
                // With Alt held the system reports a system key.
                *kind = static_cast<KeyArgs*>(self)->alt ? COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN
                                                         : COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN;
                return S_OK;
            };
            t.get_VirtualKey = [](ICoreWebView2AcceleratorKeyPressedEventArgs* self, UINT* key) -> HRESULT {
                *key = static_cast<KeyArgs*>(self)->key;
                return S_OK;
            };
            t.put_Handled = [](ICoreWebView2AcceleratorKeyPressedEventArgs* self, BOOL handled) -> HRESULT {
                static_cast<KeyArgs*>(self)->handled = handled != FALSE;
                return S_OK;
            };
            return t;
        }();
        lpVtbl = &table;
    }
    UINT key;
    bool alt;
    bool handled = false;
};

// ---- the page's side, played on the test's commands -----------------------------

std::string read_stream(IStream* stream) {
    std::string bytes;
    if (!stream) return bytes;
    LARGE_INTEGER start{};
    // The stream's position is wherever its writer left it, often at the end. Without going back
    // to the start the body would look empty or cut.
    IStream_Seek(stream, start, STREAM_SEEK_SET, nullptr);
    // Reading goes on until a call fails or delivers no bytes. A short read counts, since S_FALSE
    // is a success too: a body of 10000 bytes arrives as 4096, 4096 and 1808.
    char buffer[4096];
    ULONG read = 0;
    while (SUCCEEDED(IStream_Read(stream, buffer, sizeof(buffer), &read)) && read > 0) bytes.append(buffer, read);
    return bytes;
}

// The handlers run one after another inside this call, and the answer is taken as soon as they
// return. GetDeferral isn't implemented, so a response that is set later is not seen. The request
// and its arguments are locals and end with the function.
void request_resource(const std::string& uri) {
    Request request(utf16(uri));
    ResourceRequestedArgs args(&request);
    for (auto* handler : the_environment->controller.webview.resource_handlers) {
        ICoreWebView2WebResourceRequestedEventHandler_Invoke(handler, the_environment->controller.webview.base(), &args);
    }
    Json line{{"kind", "resource"}, {"uri", uri}};
    if (!args.response) {
        line["answered"] = false;
    } else {
        line["answered"] = true;
        line["status"] = args.response->status;
        line["reason"] = utf8(args.response->reason);
        line["headers"] = utf8(args.response->headers);
        // The body may be binary, for which a JSON string has no place, so it is written as hex
        // digits: "Hi" becomes "4869".
        line["hex"] = hex(read_stream(args.response->content));
    }
    record(line);
}

void start_navigation(const std::string& uri) {
    NavigationArgs args(utf16(uri));
    for (auto* handler : the_environment->controller.webview.navigation_handlers) {
        ICoreWebView2NavigationStartingEventHandler_Invoke(handler, the_environment->controller.webview.base(), &args);
    }
    // Tells the test what the handlers decided; no navigation follows, even when it wasn't
    // cancelled.
    record(Json{{"kind", "navigation"}, {"uri", uri}, {"cancelled", args.cancelled}});
}

void request_new_window(const std::string& uri) {
    NewWindowArgs args(utf16(uri));
    for (auto* handler : the_environment->controller.webview.new_window_handlers) {
        ICoreWebView2NewWindowRequestedEventHandler_Invoke(handler, the_environment->controller.webview.base(), &args);
    }
    record(Json{{"kind", "new-window"}, {"uri", uri}, {"handled", args.handled}});
}

// Recorded after the handlers have returned. A reply that a handler posts during the call
// therefore stands before "delivered" in the output, and one sent later from the queue stands
// after it.
void post_page_message(const std::string& source, const Json& message) {
    MessageArgs args(utf16(source), utf16(message.dump()));
    for (auto* handler : the_environment->controller.webview.message_handlers) {
        ICoreWebView2WebMessageReceivedEventHandler_Invoke(handler, the_environment->controller.webview.base(), &args);
    }
    record(Json{{"kind", "delivered"}, {"source", source}});
}

Json icon_size(HICON icon) {
    ICONINFO info{};
    // A missing or unreadable icon is reported as JSON null, which keeps it apart from an icon of
    // some size.
    if (!icon || !GetIconInfo(icon, &info)) return nullptr;
    BITMAP bitmap{};
    GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof(bitmap), &bitmap);
    // GetIconInfo creates copies of both bitmaps, and the caller owns them. They are deleted here,
    // after the measuring, or each report would leak GDI objects. The icon itself belongs to the
    // window and stays.
    if (info.hbmColor) DeleteObject(info.hbmColor);
    if (info.hbmMask) DeleteObject(info.hbmMask);
    // The braces make a JSON array of the two numbers, such as [32,32].
    return Json{bitmap.bmWidth, bitmap.bmHeight};
}

Json brush_colour(HBRUSH brush) {
    LOGBRUSH described{};
    if (!brush || !GetObjectW(brush, sizeof(described), &described)) return nullptr;
    // Just large enough: "#", six digits and the terminator. A COLORREF holds red in its lowest
    // byte, so 0x00302010 is written as "#102030".
    char text[8];
    snprintf(text, sizeof(text), "#%02x%02x%02x", GetRValue(described.lbColor), GetGValue(described.lbColor),
             GetBValue(described.lbColor));
    return text;
}

// Runs on the window's thread by way of run_command. The client rectangle starts at 0,0, so its
// right and bottom edges are the width and height. The styles are made unsigned before they are
// written, because a popup window has the top bit set and would otherwise appear as a negative
// number.
void report_window() {
    const HWND window = the_environment->parent;
    RECT client{};
    GetClientRect(window, &client);
    wchar_t title[256] = {};
    GetWindowTextW(window, title, 256);
    record(Json{{"kind", "window"},
                {"style", static_cast<std::uint32_t>(GetWindowLongW(window, GWL_STYLE))},
                {"exStyle", static_cast<std::uint32_t>(GetWindowLongW(window, GWL_EXSTYLE))},
                {"classStyle", static_cast<std::uint32_t>(GetClassLongW(window, GCL_STYLE))},
                {"owner", GetWindow(window, GW_OWNER) != nullptr},
                {"clientWidth", client.right},
                {"clientHeight", client.bottom},
                {"title", utf8(title)},
                {"bigIcon", icon_size(reinterpret_cast<HICON>(SendMessageW(window, WM_GETICON, ICON_BIG, 0)))},
                {"smallIcon", icon_size(reinterpret_cast<HICON>(SendMessageW(window, WM_GETICON, ICON_SMALL, 0)))},
                {"visible", IsWindowVisible(window) != FALSE},
                {"minimized", IsIconic(window) != FALSE},
                {"dpi", GetDpiForWindow(window)},
                {"classBackground", brush_colour(reinterpret_cast<HBRUSH>(GetClassLongPtrW(window, GCLP_HBRBACKGROUND)))}});
}

void raise_process_failure(int kind) {
    auto& webview = the_environment->controller.webview;
    ProcessFailedArgs args(static_cast<COREWEBVIEW2_PROCESS_FAILED_KIND>(kind));
    // Written before the handlers run, unlike the other events, so whatever they do in response,
    // such as a reload, follows its cause in the output.
    record(Json{{"kind", "process-failed"}, {"failure", kind}});
    for (auto* handler : webview.failure_handlers) ICoreWebView2ProcessFailedEventHandler_Invoke(handler, webview.base(), &args);
}

void request_context_menu(const Json& command) {
    auto& webview = the_environment->controller.webview;
    MenuArgs args(command.value("editable", false));
    // Items are given by name, in menu order. A missing list gives an empty menu, for which the
    // handlers are still called.
    for (const auto& name : command.value("items", Json::array())) {
        args.items.items.push_back(std::make_unique<MenuItem>(utf16(name.get<std::string>())));
    }
    for (auto* handler : webview.menu_handlers) ICoreWebView2ContextMenuRequestedEventHandler_Invoke(handler, webview.base(), &args);
    Json shown = Json::array();
    // What the user would see from the runtime: the items that survived the handlers, or none when
    // the shell handled the menu itself. With "copy", "paste", "inspect" and a handler that
    // removes index 2, shown is ["copy","paste"].
    if (!args.handled) {
        for (const auto& item : args.items.items) shown.push_back(utf8(item->name));
    }
    record(Json{{"kind", "context-menu"}, {"handled", args.handled}, {"shown", shown}});
}

// A key pressed while the page has the focus, with Ctrl held if asked.
void press_key(const Json& command) {
    BYTE keys[256] = {};
    // The keyboard state belongs to the calling thread, and run_command calls this on the thread
    // where the handlers run, so a handler that asks GetKeyState for Ctrl sees the value set
    // below.
    GetKeyboardState(keys);
    const BYTE control = keys[VK_CONTROL];
    // The high bit, 0x80, means that the key is down. The old value is put back after the
    // handlers, so one test key doesn't leave Ctrl held for the next.
    keys[VK_CONTROL] = command.value("ctrl", false) ? 0x80 : 0;
    SetKeyboardState(keys);
    KeyArgs args(command.value("vk", 0u), command.value("alt", false));
    auto& controller = the_environment->controller;
    for (auto* handler : controller.key_handlers) {
        ICoreWebView2AcceleratorKeyPressedEventHandler_Invoke(
            handler, reinterpret_cast<ICoreWebView2Controller*>(&controller), &args);
    }
    keys[VK_CONTROL] = control;
    SetKeyboardState(keys);
    // The "watched" field separates a key that a handler let through from one that had no handler
    // to see it; both have handled false.
    record(Json{{"kind", "key"}, {"vk", args.key}, {"handled", args.handled}, {"watched", !controller.key_handlers.empty()}});
}

// A visible dialog of this process, the shell's message boxes and pickers; nothing when none is open.
HWND find_dialog() {
    HWND found = nullptr;
    // The callback is a plain function pointer and can't capture, so the address of the result
    // travels through the LPARAM. Returning FALSE ends the search at the first match, and TRUE
    // goes on to the next window.
    EnumWindows(
        [](HWND hwnd, LPARAM found) -> BOOL {
            DWORD process = 0;
            GetWindowThreadProcessId(hwnd, &process);
            wchar_t name[16] = {};
            GetClassNameW(hwnd, name, 16);
            // "#32770" is the system's class name for dialogs, used by message boxes too. A longer
            // class name is cut to 15 characters by the buffer, which can't make it equal. The
            // process check keeps dialogs of other programs out.
            if (process != GetCurrentProcessId() || std::wstring_view(name) != L"#32770" || !IsWindowVisible(hwnd)) {
                return TRUE;
            }
            *reinterpret_cast<HWND*>(found) = hwnd;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// On the reader's thread, so that a message box shown before any window exists
// is answered too: waits for the dialog, reports its title and texts and presses the button.
void answer_dialog(const Json& command) {
    HWND dialog = nullptr;
    // The dialog may open some time after the command was read. Up to 500 tries, 20 ms apart, give
    // it about 10 seconds; after that the record says that none was found and no button is
    // pressed.
    for (int tries = 0; !(dialog = find_dialog()) && tries < 500; ++tries) Sleep(20);
    if (!dialog) return record(Json{{"kind", "dialog"}, {"found", false}});
    wchar_t title[256] = {};
    GetWindowTextW(dialog, title, 256);
    Json texts = Json::array();
    // The texts are those of the static controls, in the order of enumeration. Controls with an
    // empty text are passed over, such as the one that holds a message box's icon. Reading a
    // control's text sends a message to the dialog's thread, so that thread must be running its
    // message loop.
    EnumChildWindows(
        dialog,
        [](HWND child, LPARAM texts) -> BOOL {
            wchar_t name[16] = {}, text[1024] = {};
            GetClassNameW(child, name, 16);
            GetWindowTextW(child, text, 1024);
            if (std::wstring_view(name) == L"Static" && text[0]) reinterpret_cast<Json*>(texts)->push_back(utf8(text));
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&texts));
    // Before a controller exists there is no known parent, and the dialog is then reported as not
    // owned by the window.
    const HWND parent = the_environment ? the_environment->parent : nullptr;
    record(Json{{"kind", "dialog"},
                {"found", true},
                {"title", utf8(title)},
                {"texts", texts},
                {"ownedByWindow", parent != nullptr && GetWindow(dialog, GW_OWNER) == parent}});
    if (command.contains("type")) {
        // FindWindowExW looks at direct children alone. If the dialog has no edit field of its
        // own, the loop goes through its combo boxes, each search starting after the previous one,
        // and stops at the first that contains one.
        HWND edit = FindWindowExW(dialog, nullptr, L"Edit", nullptr);
        for (HWND combo = nullptr; !edit && (combo = FindWindowExW(dialog, combo, L"ComboBox", nullptr));) {
            edit = FindWindowExW(combo, nullptr, L"Edit", nullptr);
        }
        // Sent and not posted, so the text is in the field before the button is pressed, and the
        // temporary string lives until the call is over.
        SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(utf16(command.value("type", "")).c_str()));
    }
    const int button = command.value("button", IDCANCEL);
    // Posted, so the reader's thread isn't held up when the button's action takes long or opens
    // another dialog that has to be answered next. This is the message that a real click sends to
    // the dialog: the button's id in the low word and BN_CLICKED, which is 0, in the high word, so
    // IDOK gives a wparam of 1.
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, button)));
}

void run_command(const std::string& line) {
    const Json command = Json::parse(line, nullptr, false);
    // Unparsable text and values other than an object give an empty action, which matches nothing
    // below and ends as "unknown-command" once a web view exists.
    const std::string action = command.is_object() ? command.value("do", "") : "";
    // Commands aren't kept for later: one that arrives before the controller's completion is
    // reported and dropped, so a test has to wait for the shell to be ready.
    if (!the_environment || !the_environment->parent) {
        return record(Json{{"kind", "no-web-view"}, {"line", line}});
    }
    const HWND window = the_environment->parent;
    if (action == "request") return request_resource(command.value("uri", ""));
    // A missing message becomes JSON null, and the page's message then has the text "null".
    if (action == "message") return post_page_message(command.value("source", ""), command.value("message", Json()));
    if (action == "window") return report_window();
    if (action == "navigate") return start_navigation(command.value("uri", ""));
    if (action == "new-window") return request_new_window(command.value("uri", ""));
    if (action == "process-failed") return raise_process_failure(command.value("failure", 0));
    if (action == "context-menu") return request_context_menu(command);
    if (action == "key") return press_key(command);
    if (action == "close") {
        // Posted, so the window handles it from its queue after this command has returned. If the
        // shell asks the user first, its dialog then doesn't run inside this function.
        PostMessageW(window, WM_CLOSE, 0, 0);
        return;
    }
    if (action == "alt-f4") {  // what the system makes of Alt+F4 pressed in the window
        // The lparam is what the keyboard would deliver: a repeat count of 1 and bit 29, which
        // says that Alt is held, together 0x20000001. The default window procedure turns this into
        // a close command unless the window deals with the key itself.
        PostMessageW(window, WM_SYSKEYDOWN, VK_F4, 1 | (1 << 29));
        return;
    }
    if (action == "activate") {
        // Both calls act on the window directly, so whatever it does on being minimised and
        // restored is recorded before "activated".
        ShowWindow(window, SW_MINIMIZE);
        ShowWindow(window, SW_RESTORE);
        SetForegroundWindow(window);
        return record(Json{{"kind", "activated"}});
    }
    if (action == "move") {
        // The zero width and height are ignored because of SWP_NOSIZE. A coordinate that the
        // command leaves out counts as 0.
        SetWindowPos(window, nullptr, command.value("x", 0), command.value("y", 0), 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        return record(Json{{"kind", "moved"}});
    }
    record(Json{{"kind", "unknown-command"}, {"line", line}});
}

constexpr UINT kCommand = WM_APP + 40;  // lparam: a heap std::string, owned by the message
constexpr UINT kCompletion = WM_APP + 41;  // lparam: a heap std::function<void()>, owned by the message

// The double's own message-only window on the thread that created the first
// environment, where the real runtime raises its events and completes its calls.
LRESULT CALLBACK runtime_window_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == kCommand) {
        // Takes ownership back from the message, so the string is freed on return. The completion
        // below does the same with its function.
        std::unique_ptr<std::string> line(reinterpret_cast<std::string*>(lparam));
        run_command(*line);
        return 0;
    }
    if (message == kCompletion) {
        std::unique_ptr<std::function<void()>> work(reinterpret_cast<std::function<void()>*>(lparam));
        (*work)();
        return 0;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

// Created once and not destroyed. It is set before the reader's thread starts, which is why that
// thread can use it without a lock.
HWND runtime_window = nullptr;

// Later, from the creating thread's queue.
void complete_later(std::function<void()> work) {
    // The work can't run before the current call has returned to the message loop, so a completion
    // handler is not entered from inside the call that started it. The creating thread has to pump
    // messages, or the completion doesn't arrive.
    PostMessageW(runtime_window, kCompletion, 0, reinterpret_cast<LPARAM>(new std::function<void()>(std::move(work))));
}

// Reads the test's commands: dialogs are answered here, everything else on the
// window's thread, where a real runtime raises its events too.
void read_commands() {
    std::string buffer;
    char chunk[4096];
    DWORD read = 0;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), chunk, sizeof(chunk), &read, nullptr) && read > 0) {
        buffer.append(chunk, read);
        // A read may end anywhere in a line or hold several. Complete lines are taken from the
        // front and the rest waits: {"do":"win followed by dow"} and a line feed makes one
        // command. Text without a final line feed isn't run when the input ends.
        for (std::size_t end; (end = buffer.find('\n')) != std::string::npos;) {
            std::string line = buffer.substr(0, end);
            buffer.erase(0, end + 1);
            // Accepts input with Windows line endings as well.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            const Json command = Json::parse(line, nullptr, false);
            if (command.is_object() && command.value("do", "") == "dialog") {
                // Waits here for the dialog, so commands after it are not read until it has been
                // answered or given up. It can't go to the window's thread, which may be blocked
                // in the very message box that has to be answered.
                answer_dialog(command);
                continue;
            }
            auto* queued = new std::string(std::move(line));
            // A successful post hands the string over to the window procedure, which frees it.
            // After a failed one nobody else has it, so it is deleted here.
            if (!PostMessageW(runtime_window, kCommand, 0, reinterpret_cast<LPARAM>(queued))) delete queued;
        }
    }
}

void start_runtime_window() {
    // Later environments use the first one's window, so their completions also run on the thread
    // that made the first call.
    if (runtime_window) return;
    HMODULE self = nullptr;
    // The window class has to be registered under this DLL's module, not the program's, and the
    // address of one of its own functions finds it. The flag leaves the module's reference count
    // alone; without it the DLL would hold itself loaded and hide a shell that unloads it too
    // early.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&runtime_window_procedure), &self);
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = runtime_window_procedure;
    window_class.hInstance = self;
    window_class.lpszClassName = L"WebView2RuntimeDouble";
    RegisterClassW(&window_class);
    // A child of HWND_MESSAGE is invisible and isn't listed by EnumWindows, so find_dialog doesn't
    // come across it.
    runtime_window = CreateWindowExW(0, window_class.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, self, nullptr);
    // Started last, because the reader posts to the window as soon as it has a line. Closing the
    // handle doesn't stop the thread, which runs until the input ends.
    CloseHandle(CreateThread(nullptr, 0, [](void*) -> DWORD { read_commands(); return 0; }, nullptr, 0, nullptr));
}

// These count attempts, failed ones included, and serve as indexes into the scripted results. With
// a list of one failure the first attempt fails, and a retry gets index 1, past the end, and
// succeeds.
std::size_t environments_created = 0;
std::size_t controllers_created = 0;

Environment::Environment() {
    static ICoreWebView2EnvironmentVtbl table = [] {
        auto t = unimplemented_vtable<ICoreWebView2EnvironmentVtbl>();
        t.QueryInterface = [](ICoreWebView2Environment* self, REFIID iid, void** object) {
            return query<ICoreWebView2Environment>(self, iid, object);
        };
        t.CreateCoreWebView2Controller = [](ICoreWebView2Environment* self, HWND parent,
                                            ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) -> HRESULT {
            auto* environment = static_cast<Environment*>(self);
            // The outcome is fixed and recorded when the call is made, though the handler learns
            // of it later.
            const HRESULT result = scripted(script().controller_results, controllers_created++);
            record(Json{{"kind", "controller"}, {"parentIsTopLevel", GetParent(parent) == nullptr}, {"result", result}});
            // The caller may release its handler when this call returns, before the completion has
            // run. The reference is given back right after the Invoke.
            ICoreWebView2CreateCoreWebView2ControllerCompletedHandler_AddRef(handler);
            // Captured by value, since the locals of this call are gone by the time it runs. The
            // raw environment pointer stays good because environments aren't deleted.
            complete_later([environment, parent, handler, result] {
                if (SUCCEEDED(result)) {
                    // Set before the handler is invoked, as the handler may at once call methods
                    // that depend on the parent or the thread. A failed creation leaves both as
                    // they were.
                    environment->parent = parent;
                    environment->window_thread = GetCurrentThreadId();
                }
                auto* controller = SUCCEEDED(result) ? reinterpret_cast<ICoreWebView2Controller*>(&environment->controller) : nullptr;
                ICoreWebView2CreateCoreWebView2ControllerCompletedHandler_Invoke(handler, result, controller);
                ICoreWebView2CreateCoreWebView2ControllerCompletedHandler_Release(handler);
            });
            return S_OK;
        };
        // The reason and the headers may be null, and a wstring can't be built from a null
        // pointer, so null is taken as empty text. The new response isn't freed, as Release does
        // nothing.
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

// The entry point that a loader finds in the DLL by its unmangled name, hence extern "C". It
// returns S_OK even for a scripted failure, which reaches the caller through the handler, so the
// shell's asynchronous error path is the one under test.
extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE CreateWebViewEnvironmentWithOptionsInternal(
    bool check_running_instance, int runtime_type, PCWSTR user_data_folder, IUnknown* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
    // Has to come first, because complete_later posts to the window that this creates.
    start_runtime_window();
    const HRESULT result = scripted(script().environment_results, environments_created++);
    record(Json{{"kind", "environment"},
                {"checkRunningInstance", check_running_instance},
                {"runtimeType", runtime_type},
                {"userDataFolder", utf8(user_data_folder ? user_data_folder : L"")},
                {"options", options != nullptr},
                {"result", result}});
    // Built now but not published until the completion runs. A failure has no object, and the
    // handler then receives null along with the error.
    auto* environment = SUCCEEDED(result) ? new Environment() : nullptr;
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler_AddRef(handler);
    complete_later([handler, environment, result] {
        // Published before the handler runs, since the handler may go straight on to create a
        // controller, and the functions that play the page reach everything through this pointer.
        if (environment) the_environment = environment;
        ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler_Invoke(handler, result, environment);
        ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler_Release(handler);
    });
    return S_OK;
}
