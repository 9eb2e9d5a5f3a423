#include "install/enclosed_name.h"

#include <gtest/gtest.h>

namespace tessaly {
namespace {

TEST(EnclosedName, KeepsNamesInsideAndRefusesEveryWayOut) {
    struct Case {
        std::wstring name;
        bool inside;
    };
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
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        const auto result = enclosed_name(c.name);
        EXPECT_EQ(result.has_value(), c.inside);
        if (result) EXPECT_EQ(*result, c.name);  // kept unchanged, "." and ".." included
    }
}

}  // namespace
}  // namespace tessaly
