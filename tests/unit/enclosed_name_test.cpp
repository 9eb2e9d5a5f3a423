/*
 * Checks three judgements on archive entry names. enclosed_name decides whether a name stays
 * inside the install folder and returns it as written, enclosed_relative_path resolves such a name
 * to a plain relative path, and windows_name_fault finds names that Windows would store as
 * something else. They answer different questions, so a name such as NUL can stay inside and still
 * have a fault.
 */
#include "archive/enclosed_name.h"

#include <gtest/gtest.h>

#include "platform/text.h"

namespace tessaly {
namespace {

TEST(EnclosedName, KeepsNamesInsideAndRefusesEveryWayOut) {
    struct Case {
        std::wstring name;
        bool inside;
    };
    // What counts is the depth at each step, not just at the end: a\..\..\b\c.txt goes 1, 0, -1
    // and is refused although it goes down again. Any drive, root or device prefix is refused too.
    // The last name is built with its length, 12, because a plain literal would end at the null
    // character.
    const Case cases[] = {
        {L"Tessaly.exe", true},
        {L"assets\\levels\\level-01.txt", true},
        {L"assets/levels/level-01.txt", true},
        {L".\\dot.txt", true},
        {L"down\\..\\inside.txt", true},    // one down and back up stays inside
        {L"a\\b\\..\\..\\c.txt", true},
        {L"..\\escape.txt", false},
        {L"../escape.txt", false},
        {L"down\\..\\..\\up-two.txt", false},
        {L"a\\..\\..\\b\\c.txt", false},     // climbs out before it goes down again
        {L"\\leading.txt", false},
        {L"/leading.txt", false},
        {L"C:\\drive.txt", false},
        {L"C:drive-relative.txt", false},
        {L"\\\\?\\C:\\verbatim.txt", false},
        {L"\\\\server\\share\\unc.txt", false},
        {L"\\\\.\\C:\\device.txt", false},
        {std::wstring(L"nul\0byte.txt", 12), false},
    };
    for (const Case& c : cases) {
        // Failures are reported by position, since a name with a null character would not print
        // whole.
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        const auto result = enclosed_name(c.name);
        EXPECT_EQ(result.has_value(), c.inside);
        if (result) {
            EXPECT_EQ(*result, c.name);  // kept unchanged, "." and ".." included
        }
    }
}

TEST(EnclosedName, RelativePathAppliesDotsAndUsesBackslashes) {
    // Doubled and trailing separators vanish. An empty result is not a refusal: down\.. resolves
    // to the folder itself, while nullopt means the name leaves it.
    const std::pair<std::wstring, std::optional<std::wstring>> cases[] = {
        {L"assets/levels/level-01.txt", L"assets\\levels\\level-01.txt"},
        {L".\\dot.txt", L"dot.txt"},
        {L"down\\..\\inside.txt", L"inside.txt"},
        {L"a\\\\b\\", L"a\\b"},
        {L"down\\..", L""},
        {L"..\\escape.txt", std::nullopt},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(enclosed_relative_path(name), expected);
}

TEST(EnclosedName, NamesWindowsWouldStoreElsewhereHaveAFault) {
    // Close to reserved names but allowed: COM10 has two digits, LPT has none, and nul-device is a
    // longer word than nul.
    const std::wstring_view fine[] = {L"Tessaly.exe", L"console.txt", L"COM10", L"nul-device.txt", L"LPT", L".hidden",
                                      L"\u5378\u8F7D Tessaly.exe", L"a.b.c"};
    for (const auto name : fine) EXPECT_EQ(windows_name_fault(name), std::nullopt) << to_utf8(name);

    const std::string device = "is a device name that Windows reserves";
    const std::string trailing = "ends in a dot or a space, which Windows removes";
    const std::string character = "holds a character that Windows does not allow in a file name";
    // The device check ignores case and looks at the part before the first dot, without trailing
    // blanks, so nul.tar.gz and "NUL .txt" both count. Superscript digits count like plain ones.
    // The control characters are split from the b after them because a hex escape would take b as
    // one more digit.
    const std::pair<std::wstring_view, std::string> faulty[] = {
        {L"CON", device},         {L"prn.txt", device},       {L"Aux", device},        {L"nul.tar.gz", device},
        {L"COM0", device},        {L"lpt9.log", device},      {L"COM\u00B2", device}, {L"lpt\u00B3.txt", device},
        {L"CONIN$", device},      {L"conout$.log", device},   {L"NUL .txt", device},   {L"notes.txt.", trailing},
        {L"notes ", trailing},    {L"...", trailing},         {L"a:b", character},     {L"a<b", character},
        {L"a>b", character},      {L"a\"b", character},      {L"a|b", character},     {L"a?b", character},
        {L"a*b", character},      {L"a\x01" L"b", character},    {L"a\x1F" L"b", character},
    };
    for (const auto& [name, fault] : faulty) EXPECT_EQ(windows_name_fault(name), fault) << to_utf8(name);
}

}  // namespace
}  // namespace tessaly
