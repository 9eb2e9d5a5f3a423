#include "platform/registry.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace tessaly {
namespace {

constexpr wchar_t kTestKey[] = L"Software\\TessalyTests\\Registry";

// A string value as a careless or hostile writer may leave it.
void write_value(const wchar_t* name, DWORD type, const std::wstring& data) {
    RegSetKeyValueW(HKEY_CURRENT_USER, kTestKey, name, type, data.data(),
                    static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
}

TEST(ReadUserStringValue, EndsAtTheFirstNul) {
    RegDeleteTreeW(HKEY_CURRENT_USER, kTestKey);
    write_value(L"embedded", REG_SZ, std::wstring(L"C:\\users\\root\0x", 15));
    write_value(L"plain", REG_SZ, L"D:\\My Games\\\u6E38\u620F");
    write_value(L"expand", REG_EXPAND_SZ, L"%TEMP%\\x");

    EXPECT_EQ(read_user_string_value(kTestKey, L"embedded"), L"C:\\users\\root");
    EXPECT_EQ(read_user_string_value(kTestKey, L"plain"), L"D:\\My Games\\\u6E38\u620F");
    EXPECT_EQ(read_user_string_value(kTestKey, L"expand"), std::nullopt);  // another type
    EXPECT_EQ(read_user_string_value(kTestKey, L"missing"), std::nullopt);
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\TessalyTests");
}

}  // namespace
}  // namespace tessaly
