/*
 * Runs the registry helpers against the real HKEY_CURRENT_USER, below a key of the tests' own.
 * Direct Windows calls write the raw values for the reading test and read back the DWORD. The
 * tests share one key, so each deletes it at the start, in case an earlier run was cut off, and
 * again at the end. Two runs at the same time under one user would disturb each other.
 */
#include "platform/registry.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace tessaly {
namespace {

constexpr wchar_t kTestKey[] = L"Software\\TessalyTests\\Registry";

// A string value as a careless or hostile writer may leave it.
void write_value(const wchar_t* name, DWORD type, const std::wstring& data) {
    // The size is in bytes and includes the terminator: 15 characters give 32 bytes. It comes from
    // the string's length, so characters after an embedded NUL are stored as well.
    RegSetKeyValueW(HKEY_CURRENT_USER, kTestKey, name, type, data.data(),
                    static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
}

TEST(ReadUserStringValue, EndsAtTheFirstNul) {
    RegDeleteTreeW(HKEY_CURRENT_USER, kTestKey);
    // The explicit length of 15 keeps the NUL and the `x` behind it; without it the string would
    // end after 13 characters and test nothing.
    write_value(L"embedded", REG_SZ, std::wstring(L"C:\\users\\root\0x", 15));
    write_value(L"plain", REG_SZ, L"D:\\My Games\\\u6E38\u620F");
    write_value(L"expand", REG_EXPAND_SZ, L"%TEMP%\\x");

    EXPECT_EQ(read_user_string_value(kTestKey, L"embedded"), L"C:\\users\\root");
    EXPECT_EQ(read_user_string_value(kTestKey, L"plain"), L"D:\\My Games\\\u6E38\u620F");
    EXPECT_EQ(read_user_string_value(kTestKey, L"expand"), std::nullopt);  // another type
    EXPECT_EQ(read_user_string_value(kTestKey, L"missing"), std::nullopt);
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\TessalyTests");
}

std::optional<DWORD> read_dword(const wchar_t* name) {
    DWORD value = 0, size = sizeof(value);
    // `size` goes in as the room in `value`. The type flag makes a value of another type fail,
    // which gives nothing, just as a missing one does.
    if (RegGetValueW(HKEY_CURRENT_USER, kTestKey, name, RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return value;
}

TEST(WriteUserValues, CreateTheKeyAndReplaceEarlierValues) {
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\TessalyTests");
    ASSERT_TRUE(write_user_string_value(kTestKey, L"path", L"C:\\old"));
    ASSERT_TRUE(write_user_string_value(kTestKey, L"path", L"\"D:\\\u6E38\u620F\" --x"));
    ASSERT_TRUE(write_user_string_value(kTestKey, L"empty", L""));
    ASSERT_TRUE(write_user_dword_value(kTestKey, L"size", 0xFFFFFFFF));

    EXPECT_EQ(read_user_string_value(kTestKey, L"path"), L"\"D:\\\u6E38\u620F\" --x");
    EXPECT_EQ(read_user_string_value(kTestKey, L"empty"), L"");
    EXPECT_EQ(read_dword(L"size"), 0xFFFFFFFFu);
    // A name cut at a NUL would write another value.
    EXPECT_FALSE(write_user_string_value(kTestKey, std::wstring(L"pa\0th", 5), L"x"));
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\TessalyTests");
}

TEST(DeleteUserRegistry, RemovesAValueOrTheWholeKeyAndTakesMissingOnesAsDone) {
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\TessalyTests");
    // The subkey makes the later delete cover a tree, since Windows refuses to delete a key that
    // has subkeys in a single plain call.
    const std::wstring child = std::wstring(kTestKey) + L"\\Child";
    ASSERT_TRUE(write_user_string_value(kTestKey, L"kept", L"1"));
    ASSERT_TRUE(write_user_string_value(kTestKey, L"gone", L"2"));
    ASSERT_TRUE(write_user_string_value(child, L"deep", L"3"));

    EXPECT_TRUE(delete_user_value(kTestKey, L"gone"));
    EXPECT_EQ(read_user_string_value(kTestKey, L"gone"), std::nullopt);
    EXPECT_EQ(read_user_string_value(kTestKey, L"kept"), L"1");
    EXPECT_TRUE(delete_user_value(kTestKey, L"gone"));               // already gone
    EXPECT_TRUE(delete_user_value(L"Software\\TessalyTests\\None", L"x"));  // no such key

    EXPECT_TRUE(delete_user_key_tree(kTestKey));
    EXPECT_EQ(read_user_string_value(kTestKey, L"kept"), std::nullopt);
    EXPECT_EQ(read_user_string_value(child, L"deep"), std::nullopt);
    EXPECT_TRUE(delete_user_key_tree(kTestKey));  // already gone
    // An empty name would mean everything below HKEY_CURRENT_USER.
    EXPECT_FALSE(delete_user_key_tree(L""));
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\TessalyTests");
}

}  // namespace
}  // namespace tessaly
