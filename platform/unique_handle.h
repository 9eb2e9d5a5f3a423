#pragma once
// One owning wrapper for every kind of Win32 handle: the handle is released by
// its traits' close function when the owner goes out of scope.
#include <windows.h>
#include <objbase.h>

#include <utility>

namespace tessaly {

template <class Traits>
class UniqueAny {
public:
    using T = typename Traits::Type;

    UniqueAny() = default;
    explicit UniqueAny(T value) : value_(value) {}
    UniqueAny(const UniqueAny&) = delete;
    UniqueAny& operator=(const UniqueAny&) = delete;
    UniqueAny(UniqueAny&& other) noexcept : value_(other.release()) {}
    UniqueAny& operator=(UniqueAny&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    ~UniqueAny() { reset(); }

    T get() const { return value_; }
    // Address for an out-parameter; whatever was owned is released first.
    T* put() {
        reset();
        return &value_;
    }
    explicit operator bool() const { return value_ != Traits::invalid(); }

    T release() { return std::exchange(value_, Traits::invalid()); }
    void reset(T value = Traits::invalid()) {
        if (value_ != Traits::invalid()) Traits::close(value_);
        value_ = value;
    }

private:
    T value_ = Traits::invalid();
};

// Kernel objects whose "no handle" value is null (processes, threads, pipes, events).
struct HandleTraits {
    using Type = HANDLE;
    static HANDLE invalid() { return nullptr; }
    static void close(HANDLE h) { ::CloseHandle(h); }
};
// File handles from CreateFileW, whose "no handle" value is INVALID_HANDLE_VALUE.
struct FileTraits {
    using Type = HANDLE;
    static HANDLE invalid() { return INVALID_HANDLE_VALUE; }
    static void close(HANDLE h) { ::CloseHandle(h); }
};
struct FindTraits {
    using Type = HANDLE;
    static HANDLE invalid() { return INVALID_HANDLE_VALUE; }
    static void close(HANDLE h) { ::FindClose(h); }
};
struct HkeyTraits {
    using Type = HKEY;
    static HKEY invalid() { return nullptr; }
    static void close(HKEY h) { ::RegCloseKey(h); }
};
// Memory that the system allocated with CoTaskMemAlloc (known-folder paths).
struct CoTaskMemTraits {
    using Type = wchar_t*;
    static wchar_t* invalid() { return nullptr; }
    static void close(wchar_t* p) { ::CoTaskMemFree(p); }
};

using unique_handle = UniqueAny<HandleTraits>;
using unique_file = UniqueAny<FileTraits>;
using unique_find = UniqueAny<FindTraits>;
using unique_hkey = UniqueAny<HkeyTraits>;
using unique_cotaskmem_string = UniqueAny<CoTaskMemTraits>;

}  // namespace tessaly
