/*
 * Runs tables of inputs through the two UTF-8/UTF-16 converters, the decimal writer and the
 * whitespace trimmer, and compares the results with literal text. The converters report no error:
 * malformed input comes back with U+FFFD, the bytes EF BF BD in UTF-8, in place of the bad part,
 * and the good text around it stays. The tests share no state and can run in any order.
 */
#include "platform/text.h"

#include <gtest/gtest.h>

namespace tessaly {
namespace {

TEST(Utf16ToUtf8, ReplacesUnpairedSurrogates) {
    struct Case {
        std::wstring input;
        std::string expected;
    };
    // A literal is split after a hex escape where a hex digit follows, because the escape takes in
    // each hex digit it can: L"\xD800b" would be one escape and not a surrogate and a letter.
    const Case cases[] = {
        {L"", ""},
        {L"C:\\Games", "C:\\Games"},
        {L"\u5378\u8F7D", "\xE5\x8D\xB8\xE8\xBD\xBD"},
        {L"\xD83D\xDE00", "\xF0\x9F\x98\x80"},                  // a pair makes one character
        {std::wstring(L"a\xD800" L"b"), "a\xEF\xBF\xBD" "b"},  // lone high surrogate
        {std::wstring(L"\xDC00\xD800"), "\xEF\xBF\xBD\xEF\xBF\xBD"},  // reversed pair
        {std::wstring(L"x\xD800"), "x\xEF\xBF\xBD"},           // high surrogate at the end
        {std::wstring(L"a\0b", 3), std::string("a\0b", 3)},   // NUL is kept
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.expected));
        EXPECT_EQ(to_utf8(c.input), c.expected);
    }
}

TEST(Utf8ToUtf16, ReplacesInvalidSequences) {
    struct Case {
        std::string input;
        std::wstring expected;
    };
    // The number of U+FFFD matters. E5 8D could still have become a character, so the two bytes
    // give one. In ED A0 80 the A0 may not follow ED, so the three bytes fail one by one and give
    // three.
    const Case cases[] = {
        {"", L""},
        {"\xE5\x8D\xB8\xE8\xBD\xBD", L"\u5378\u8F7D"},
        {"\xF0\x9F\x98\x80", L"\xD83D\xDE00"},
        {"a\xFF" "b", L"a\xFFFD" L"b"},
        {"\xC0\xAF", L"\xFFFD\xFFFD"},           // overlong form
        {"\xED\xA0\x80", L"\xFFFD\xFFFD\xFFFD"},  // encoded surrogate
        {"\xE5\x8D", L"\xFFFD"},                  // truncated at the end
        {"\xE5\x8D" "A", L"\xFFFD" L"A"},         // truncated before an ASCII letter
        {"\xF4\x90\x80\x80", L"\xFFFD\xFFFD\xFFFD\xFFFD"},  // above U+10FFFF
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.input));
        EXPECT_EQ(to_utf16(c.input), c.expected);
    }
}

TEST(DecimalText, WritesEveryDigitOfTheNumber) {
    struct Case {
        unsigned long long value;
        std::wstring expected;
    };
    const Case cases[] = {
        {0, L"0"},
        {7, L"7"},
        {10, L"10"},
        {4294967295, L"4294967295"},  // the largest process id or DWORD
        {18446744073709551615ull, L"18446744073709551615"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(decimal_text(c.value), c.expected);
    }
}

TEST(TrimWhitespace, RemovesUnicodeWhitespaceAtBothEnds) {
    // The view types pick the wide or the narrow overload. The narrow one has to recognise white
    // space of several bytes: E3 80 80 is U+3000 and C2 A0 is U+00A0.
    EXPECT_EQ(trim_whitespace(std::wstring_view(L" \t\u3000C:\\A B\u00A0\r\n")), L"C:\\A B");
    EXPECT_EQ(trim_whitespace(std::wstring_view(L"\u2003\u2029")), L"");
    EXPECT_EQ(trim_whitespace(std::string_view("\xE3\x80\x80 D:\\X \xC2\xA0")), "D:\\X");
    EXPECT_EQ(trim_whitespace(std::string_view("  ")), "");
    // A zero-width space is not white space.
    EXPECT_EQ(trim_whitespace(std::wstring_view(L"\u200Bx")), L"\u200Bx");
}

}  // namespace
}  // namespace tessaly
