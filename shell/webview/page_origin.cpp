#include "shell/webview/page_origin.h"

#include "platform/text.h"

namespace tessaly {
namespace {

// The part after the origin when the address is on the virtual host: empty or starting with '/'.
std::optional<std::wstring_view> after_origin(std::wstring_view url) {
    if (!url.starts_with(kPageOrigin)) return std::nullopt;
    const std::wstring_view rest = url.substr(kPageOrigin.size());
    // "https://tessaly.localhost.evil" or "...:8080" are other origins.
    if (!rest.empty() && rest.front() != L'/' && rest.front() != L'?' && rest.front() != L'#') return std::nullopt;
    return rest;
}

}  // namespace

std::wstring page_url(std::string_view path) { return std::wstring(kPageOrigin) + to_utf16(path); }

bool is_page_origin(std::wstring_view document_url) { return after_origin(document_url).has_value(); }

std::optional<std::string> page_path(std::wstring_view url) {
    auto rest = after_origin(url);
    if (!rest) return std::nullopt;
    const std::wstring_view path = rest->substr(0, rest->find_first_of(L"?#"));
    return path.empty() ? std::string("/") : to_utf8(path);
}

}  // namespace tessaly
