// Reads and changes values below HKEY_CURRENT_USER through the registry API, for
// tests that must not depend on reg.exe (which a policy may disable, and which
// Wine sometimes fails to start).
//
//   registry_values.exe query SUBKEY            the key's values as one JSON object
//                                               (strings and DWORDs), or null
//   registry_values.exe set SUBKEY NAME DATA [REG_EXPAND_SZ]
//                                               writes a REG_SZ (or REG_EXPAND_SZ) value
//   registry_values.exe delete SUBKEY [NAME]    deletes the key, or one value
#include <windows.h>

#include <string>
#include <vector>

#include "platform/registry.h"
#include "platform/std_streams.h"
#include "platform/text.h"
#include "platform/unique_handle.h"

namespace {

std::string json_string(const std::wstring& text) {
    std::string quoted = "\"";
    for (const char c : tessaly::to_utf8(text)) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            wsprintfA(escaped, "\\u%04x", c);
            quoted += escaped;
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

int query(const std::wstring& subkey) {
    HKEY opened = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, subkey.c_str(), 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS) {
        tessaly::write_stdout("null\n");
        return 0;
    }
    const tessaly::unique_hkey key(opened);
    std::string json = "{";
    for (DWORD index = 0;; ++index) {
        std::vector<wchar_t> name(16384);
        std::vector<BYTE> data(65536);
        DWORD name_length = static_cast<DWORD>(name.size());
        DWORD data_size = static_cast<DWORD>(data.size());
        DWORD type = 0;
        const LSTATUS status =
            RegEnumValueW(key.get(), index, name.data(), &name_length, nullptr, &type, data.data(), &data_size);
        if (status == ERROR_NO_MORE_ITEMS) break;
        if (status != ERROR_SUCCESS) return 1;
        if (json.size() > 1) json += ",";
        json += json_string(std::wstring(name.data(), name_length)) + ":";
        if (type == REG_DWORD && data_size == sizeof(DWORD)) {
            DWORD value = 0;
            memcpy(&value, data.data(), sizeof(value));
            json += std::to_string(value);
        } else {
            std::wstring text(reinterpret_cast<const wchar_t*>(data.data()), data_size / sizeof(wchar_t));
            if (!text.empty() && text.back() == L'\0') text.pop_back();
            json += json_string(text);
        }
    }
    tessaly::write_stdout(json + "}\n");
    return 0;
}

// A value of another string type, as another program may have left it.
int set_expandable(const std::wstring& subkey, const std::wstring& name, const std::wstring& data) {
    return RegSetKeyValueW(HKEY_CURRENT_USER, subkey.c_str(), name.c_str(), REG_EXPAND_SZ, data.c_str(),
                           static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS
               ? 0
               : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const std::vector<std::wstring> args(argv + 1, argv + argc);
    if (args.size() == 2 && args[0] == L"query") return query(args[1]);
    if (args.size() == 5 && args[0] == L"set" && args[4] == L"REG_EXPAND_SZ") return set_expandable(args[1], args[2], args[3]);
    if (args.size() == 4 && args[0] == L"set") return tessaly::write_user_string_value(args[1], args[2], args[3]) ? 0 : 1;
    if (args.size() == 2 && args[0] == L"delete") return tessaly::delete_user_key_tree(args[1]) ? 0 : 1;
    if (args.size() == 3 && args[0] == L"delete") return tessaly::delete_user_value(args[1], args[2]) ? 0 : 1;
    return 2;
}
