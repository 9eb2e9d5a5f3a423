#include "platform/comparison_key.h"

#include <gtest/gtest.h>

#include "platform/text.h"
#include "platform/unicode_lowercase.h"

namespace tessaly {
namespace {

TEST(ComparisonKey, UnifiesSeparatorsAndDropsTrailingOnes) {
    struct Case {
        std::wstring path;
        std::string expected;
    };
    const Case cases[] = {
        {L"", ""},
        {L"\\", ""},
        {L"//\\", ""},
        {L"C:\\", "c:"},
        {L"C:\\Games\\\\", "c:\\games"},
        {L"C:\\\u03A3\u03C2", "c:\\\xCF\x83\xCF\x83"},  // one key for every sigma
        {L"C:/Games//Box/", "c:\\games\\\\box"},  // inner repeats stay: the key is textual
        {L"\\\\?\\C:\\Games", "\\\\?\\c:\\games"},
        {L"C:\\\xD800", "c:\\\xEF\xBF\xBD"},
        {L"C:\\\xDC00\xD800/", "c:\\\xEF\xBF\xBD\xEF\xBF\xBD"},
        {std::wstring(L"C:\\A\0B", 6), std::string("c:\\a\0b", 6)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(to_utf8(c.path)));
        EXPECT_EQ(comparison_key(c.path), c.expected);
    }
}

// ASCII names take a shortcut past the Unicode tables; it must give every
// ASCII character the key that the tables give it.
TEST(ComparisonKey, AsciiCharactersGetTheKeysOfTheUnicodeTables) {
    for (wchar_t c = 0; c < 0x80; ++c) {
        if (c == L'/' || c == L'\\') continue;
        const std::wstring name = std::wstring(L"Name") + c + L"End";
        std::u32string expected = to_lowercase(to_utf32(name));
        fold_upcase_twins(expected);
        EXPECT_EQ(comparison_key(name), to_utf8(expected)) << int(c);
    }
}

TEST(SameComparisonKey, MatchesSpellingsOfOnePath) {
    struct Case {
        std::wstring a;
        std::wstring b;
        bool same;
    };
    const Case cases[] = {
        {L"C:\\Games\\Box", L"c:/games/box/", true},
        {L"C:\\Games\\Box", L"\\\\?\\C:\\Games\\Box", false},
        {L"C:\\Games\\Box", L"C:\\Games\\Box\\.", false},
        {L"C:\\\u00C9LODIE", L"c:\\\u00E9lodie", true},
        {L"C:\\\u041F\u0410\u041F\u041A\u0410", L"c:\\\u043F\u0430\u043F\u043A\u0430", true},
        {L"C:\\\u0130", L"c:\\i\u0307", true},
        {L"C:\\\u0130", L"c:\\i", false},
        {L"C:\\\u212A", L"c:\\k", true},  // Kelvin sign
        {L"C:\\\xD800", L"C:\\\xDBFF", true},  // both unreadable, both U+FFFD
        // Letters that share their upper case, which the file system compares.
        {L"C:\\\u03A3\u03A3", L"c:\\\u03C3\u03C2", true},  // sigma, capital, medial and final
        {L"C:\\\u03C3x", L"c:\\\u03C2x", true},
        {L"C:\\D\u0131r", L"c:\\dir", true},                 // dotless i
        {L"C:\\Te\u017Ft", L"c:\\test", true},               // long s
        {L"C:\\\u00B5s", L"c:\\\u03BCs", true},               // micro sign and mu
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(to_utf8(c.a) + " | " + to_utf8(c.b)));
        EXPECT_EQ(same_comparison_key(c.a, c.b), c.same);
    }
}

}  // namespace
}  // namespace tessaly
