#pragma once
// The virtual host from which the window serves the embedded page. Requests to
// it never reach the network: the shell answers them from memory.
#include <optional>
#include <string>
#include <string_view>

namespace tessaly {

inline constexpr std::wstring_view kPageOrigin = L"https://tessaly.localhost";

// The address of a page path ("/index.html") on the virtual host.
std::wstring page_url(std::string_view path);

// True when the document at this address is our own page (same scheme, host and port).
bool is_page_origin(std::wstring_view document_url);

// The path of an address on the virtual host, without query or fragment;
// nothing for an address elsewhere.
std::optional<std::string> page_path(std::wstring_view url);

}  // namespace tessaly
