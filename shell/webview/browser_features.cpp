/*
 * Narrows the web view to what the page needs, partly by settings applied once and partly by two
 * event handlers that stay registered. The settings are written directly, while the handlers
 * filter each context menu as it is requested and each accelerator key as it is pressed. Newer
 * abilities are reached by asking for the interface that carries them, so their absence shows up
 * as a failed query. The key handler depends on such a query: it catches the browser's keys itself
 * only when the runtime has no setting for them.
 */
#include "shell/webview/browser_features.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "platform/unique_handle.h"

namespace tessaly {
namespace {

// The runtime's own item names, compared exactly and with case. They are not the labels shown to
// the user, so the match does not depend on the display language.
constexpr std::array<std::wstring_view, 7> kEditMenuItems = {L"cut",  L"copy", L"paste", L"pasteAndMatchStyle",
                                                             L"selectAll", L"undo", L"redo"};

// An item whose name cannot be read counts as not an edit item, so the caller removes it.
bool is_edit_item(ICoreWebView2ContextMenuItem* item) {
    unique_cotaskmem_string name;
    if (FAILED(item->get_Name(name.put())) || !name) return false;
    return std::find(kEditMenuItems.begin(), kEditMenuItems.end(), std::wstring_view(name.get())) != kEditMenuItems.end();
}

// Decides by the click's target first, then prunes the runtime's own menu in place. When the
// target or the item list cannot be read, no menu is shown, rather than an unfiltered one.
HRESULT keep_edit_items(ICoreWebView2ContextMenuRequestedEventArgs* args) {
    ComPtr<ICoreWebView2ContextMenuTarget> target;
    BOOL editable = FALSE;
    if (FAILED(args->get_ContextMenuTarget(&target)) || !target || FAILED(target->get_IsEditable(&editable)) ||
        !editable) {
        return args->put_Handled(TRUE);  // handled without a menu
    }
    ComPtr<ICoreWebView2ContextMenuItemCollection> items;
    UINT32 count = 0;
    if (FAILED(args->get_MenuItems(&items)) || !items || FAILED(items->get_Count(&count))) {
        return args->put_Handled(TRUE);
    }
    // Runs from the last item to the first, because a removal shifts the later items down by one.
    // Going upwards, removing item 2 would bring item 3 to index 2 and the loop would skip it.
    for (UINT32 index = count; index-- > 0;) {
        ComPtr<ICoreWebView2ContextMenuItem> item;
        if (FAILED(items->GetValueAtIndex(index, &item)) || !item || !is_edit_item(item.Get())) {
            items->RemoveValueAtIndex(index);
        }
    }
    // Handled is left unset, so the runtime shows the menu with the items that remain.
    return S_OK;
}

// The high bit of GetKeyState means the key is held; the low bit is only a toggle state. The value
// belongs to the keyboard input this thread has processed, so it fits the key event being handled.
bool control_is_down() { return (GetKeyState(VK_CONTROL) & 0x8000) != 0; }

// The keys with which a browser reloads, prints, finds, saves, opens its tools
// or navigates; the editing keys (Ctrl+C, V, X, A, Z, Y) are not among them.
bool is_browser_key(UINT32 key) {
    // The first group is caught with or without Ctrl. The second is caught only with Ctrl, so a
    // plain R is still typed while Ctrl+R is dropped.
    switch (key) {
    case VK_F3: case VK_F5: case VK_F7: case VK_F12:
    case VK_BROWSER_BACK: case VK_BROWSER_FORWARD: case VK_BROWSER_REFRESH: case VK_BROWSER_STOP:
    case VK_BROWSER_SEARCH: case VK_BROWSER_FAVORITES: case VK_BROWSER_HOME:
        return true;
    case 'R': case 'P': case 'F': case 'G': case 'S': case 'U': case 'J': case 'I': case 'O': case 'H': case 'N':
    case 'T': case 'W': case VK_ADD: case VK_SUBTRACT: case VK_OEM_PLUS: case VK_OEM_MINUS: case '0':
        return control_is_down();
    default:
        return false;
    }
}

// Alt+F4 in the page closes the window as it does everywhere, whatever the
// runtime makes of it; without the setting the browser's keys are dropped too.
HRESULT on_key(HWND window, bool catch_browser_keys, ICoreWebView2AcceleratorKeyPressedEventArgs* args) {
    COREWEBVIEW2_KEY_EVENT_KIND kind;
    UINT key = 0;
    if (FAILED(args->get_KeyEventKind(&kind)) || FAILED(args->get_VirtualKey(&key))) return S_OK;
    // Alt turns a key press into a system key, so F4 without Alt does not match here. The close
    // request is posted, not sent, which lets this callback return to the web view before the
    // window acts on it.
    if (kind == COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN && key == VK_F4) {
        args->put_Handled(TRUE);
        PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
        return S_OK;
    }
    const bool down = kind == COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN || kind == COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN;
    // Only presses are marked as handled; key releases go through untouched.
    if (catch_browser_keys && down && is_browser_key(key)) args->put_Handled(TRUE);
    return S_OK;
}

}  // namespace

// Each newer settings interface is queried on its own, so a runtime that lacks one loses only that
// setting and the rest still apply. Nothing is reported to the caller.
void configure_browser_features(ICoreWebView2* webview, ICoreWebView2Controller* controller) {
    ComPtr<ICoreWebView2Settings> settings;
    if (SUCCEEDED(webview->get_Settings(&settings)) && settings) {
        settings->put_IsScriptEnabled(TRUE);
        settings->put_IsWebMessageEnabled(TRUE);
        settings->put_IsZoomControlEnabled(FALSE);  // Ctrl + wheel and Ctrl + +/- both
        settings->put_AreDevToolsEnabled(FALSE);
        settings->put_IsStatusBarEnabled(FALSE);
        if (ComPtr<ICoreWebView2Settings3> keys; SUCCEEDED(settings.As(&keys))) {
            keys->put_AreBrowserAcceleratorKeysEnabled(FALSE);
        }
        if (ComPtr<ICoreWebView2Settings4> autofill; SUCCEEDED(settings.As(&autofill))) {
            autofill->put_IsGeneralAutofillEnabled(TRUE);
        }
        if (ComPtr<ICoreWebView2Settings5> pinch; SUCCEEDED(settings.As(&pinch))) pinch->put_IsPinchZoomEnabled(FALSE);
        if (ComPtr<ICoreWebView2Settings6> swipe; SUCCEEDED(settings.As(&swipe))) {
            swipe->put_IsSwipeNavigationEnabled(FALSE);
        }
        // The page's title strip (CSS app-region: drag) moves the window.
        if (ComPtr<ICoreWebView2Settings9> regions; SUCCEEDED(settings.As(&regions))) {
            regions->put_IsNonClientRegionSupportEnabled(TRUE);
        }
    }
    ComPtr<ICoreWebView2Controller> owner(controller);
    // A file dropped on the window would otherwise replace the page with itself.
    if (ComPtr<ICoreWebView2Controller4> drops; SUCCEEDED(owner.As(&drops))) drops->put_AllowExternalDrop(FALSE);
}

// The two handlers are never removed here, so both registrations share one token variable whose
// value is not used again. A failed registration is returned as a failure, but a missing menu
// interface leads to the older setting instead.
Status restrict_context_menu_and_keys(ICoreWebView2* webview, ICoreWebView2Controller* controller, HWND window) {
    EventRegistrationToken token;
    ComPtr<ICoreWebView2> view(webview);
    if (ComPtr<ICoreWebView2_11> menus; SUCCEEDED(view.As(&menus))) {
        auto on_menu = make_callback<ICoreWebView2ContextMenuRequestedEventHandler>(
            [](ICoreWebView2*, ICoreWebView2ContextMenuRequestedEventArgs* args) { return keep_edit_items(args); });
        if (FAILED(menus->add_ContextMenuRequested(on_menu.Get(), &token))) {
            return failure("cannot restrict the context menu");
        }
    } else if (ComPtr<ICoreWebView2Settings> settings; SUCCEEDED(webview->get_Settings(&settings)) && settings) {
        settings->put_AreDefaultContextMenusEnabled(FALSE);
    }

    ComPtr<ICoreWebView2Settings> settings;
    ComPtr<ICoreWebView2Settings3> keys;
    // Only asks whether the setting exists; configure_browser_features is what switches the keys
    // off through it. Both functions are therefore needed for the browser's keys to be blocked on
    // a runtime that has the setting.
    const bool has_key_setting =
        SUCCEEDED(webview->get_Settings(&settings)) && settings && SUCCEEDED(settings.As(&keys));
    // The handler runs long after this function has returned, so it captures the window handle and
    // the flag by value. It is registered even where the setting exists, because Alt+F4 is handled
    // there too.
    auto on_key_pressed = make_callback<ICoreWebView2AcceleratorKeyPressedEventHandler>(
        [window, has_key_setting](ICoreWebView2Controller*, ICoreWebView2AcceleratorKeyPressedEventArgs* args) {
            return on_key(window, !has_key_setting, args);
        });
    if (FAILED(controller->add_AcceleratorKeyPressed(on_key_pressed.Get(), &token))) {
        return failure("cannot keep the browser's keys from the page");
    }
    return {};
}

}  // namespace tessaly
