#include "platform/unicode_lowercase.h"

#include <gtest/gtest.h>

#include "platform/text.h"

namespace tessaly {
namespace {

TEST(ToLowercase, AppliesTheFullUnicodeMapping) {
    struct Case {
        std::u32string input;
        std::u32string expected;
    };
    const Case cases[] = {
        {U"AZaz09@[`{", U"azaz09@[`{"},
        {U"\u00C0\u00DE\u00D7\u00DF", U"\u00E0\u00FE\u00D7\u00DF"},  // x and sharp s unchanged
        {U"\u0100\u0101\u012E\u0130\u0131", U"\u0101\u0101\u012F\u0069\u0307\u0131"},
        {U"\u0178\u01C5\u1E9E", U"\u00FF\u01C6\u00DF"},
        {U"\u03F4\u2126\u212A\u212B", U"\u03B8\u03C9\u006B\u00E5"},
        {U"\u1C90\u13A0\u2160\u24CF\uFF21", U"\u10D0\uAB70\u2170\u24E9\uFF41"},
        {U"\U00010400\U0001E900\U0001E921", U"\U00010428\U0001E922\U0001E943"},
        {U"\u5378\u8F7D\uFFFD", U"\u5378\u8F7D\uFFFD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(to_utf8(c.input));
        EXPECT_EQ(to_lowercase(c.input), c.expected);
    }
}

TEST(ToLowercase, CapitalSigmaEndsAWordAsFinalSigma) {
    struct Case {
        std::u32string input;
        std::u32string expected;
    };
    const Case cases[] = {
        {U"\u039F\u0394\u03A5\u03A3\u03A3\u0395\u03A5\u03A3", U"\u03BF\u03B4\u03C5\u03C3\u03C3\u03B5\u03C5\u03C2"},
        {U"\u03A3", U"\u03C3"},                      // no cased letter before it
        {U"A\u03A3", U"a\u03C2"},
        {U"A\u03A3B", U"a\u03C3b"},
        {U"A\u03A3\\x", U"a\u03C2\\x"},              // a separator ends the word
        {U"A\u03A3.txt", U"a\u03C3.txt"},            // '.' is case-ignorable, 't' is cased
        {U"A'\u03A3", U"a'\u03C2"},                  // case-ignorable before it
        {U"A\u03A3\u0301", U"a\u03C2\u0301"},        // combining mark after it
        {U"1\u03A3", U"1\u03C3"},
        {U"\\\u03A3\u03A3", U"\\\u03C3\u03C2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(to_utf8(c.input));
        EXPECT_EQ(to_lowercase(c.input), c.expected);
    }
}

}  // namespace
}  // namespace tessaly
