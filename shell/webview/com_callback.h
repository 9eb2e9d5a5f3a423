#pragma once
// COM objects for the WebView2 handler interfaces (one Invoke method each),
// made from a C++ callable.
#include <windows.h>
#include <wrl/client.h>

#include <atomic>
#include <utility>

#include "shell/webview/webview2.h"

namespace tessaly {

using Microsoft::WRL::ComPtr;

template <class Interface, class Function, class Method = decltype(&Interface::Invoke)>
class Callback;

template <class Interface, class Function, class Owner, class... Args>
class Callback<Interface, Function, HRESULT (STDMETHODCALLTYPE Owner::*)(Args...)> final : public Interface {
public:
    explicit Callback(Function function) : function_(std::move(function)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (iid == __uuidof(IUnknown) || iid == __uuidof(Interface)) {
            *object = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return function_(args...); }

private:
    std::atomic<ULONG> references_{1};
    Function function_;
};

// A handler object of the interface whose Invoke calls the function with the same arguments.
template <class Interface, class Function>
ComPtr<Interface> make_callback(Function function) {
    ComPtr<Interface> handler;
    handler.Attach(new Callback<Interface, Function>(std::move(function)));
    return handler;
}

}  // namespace tessaly
