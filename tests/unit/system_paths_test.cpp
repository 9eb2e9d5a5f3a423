/*
 * Checks the answers of environment_variable, temp_directory and known_folder_path. The first
 * three tests prepare variables through a ScopedEnvironment and compare the answer exactly. The
 * last one takes the user's profile folder as its base and expects the other known folders at
 * fixed places below it.
 */
#include "platform/system_paths.h"

#include <gtest/gtest.h>

#include "platform/path_components.h"
#include "scoped_environment.h"

namespace tessaly {
namespace {

constexpr wchar_t kVariable[] = L"TESSALY_TEST_VARIABLE";

TEST(EnvironmentVariable, AnswersTheValueAsItIs) {
    const std::optional<std::wstring> cases[] = {
        std::nullopt,
        L"",                                  // set but empty is not missing
        L"  C:\\Program Files\\ ",            // blanks and trailing separator kept
        L"C:\\\u5378\u8F7D\\\xD83D\xDE00",    // beyond ASCII and the BMP
        std::wstring(L"C:\\") + std::wstring(5000, L'x'),  // longer than the first buffer
    };
    for (const auto& value : cases) {
        // Cut to 40 characters, so that the value of 5003 does not flood a failure message;
        // <unset> keeps a missing value apart from an empty one.
        SCOPED_TRACE(testing::PrintToString(value.value_or(L"<unset>").substr(0, 40)));
        ScopedEnvironment environment;
        environment.set(kVariable, value);
        EXPECT_EQ(environment_variable(kVariable), value);
    }
}

TEST(EnvironmentVariable, NameWithNulMatchesNoVariable) {
    ScopedEnvironment environment;
    environment.set(kVariable, L"value");
    // Cut at the NUL, this name would read as kVariable, which is set, so nullopt shows that the
    // whole name counts.
    EXPECT_EQ(environment_variable(std::wstring(kVariable) + L'\0' + L"X"), std::nullopt);
    EXPECT_EQ(environment_variable(L""), std::nullopt);
}

TEST(TempDirectory, FollowsTmpAndEndsInSeparator) {
    ScopedEnvironment environment;
    // Given without a trailing backslash: the one expected below has to come from temp_directory.
    environment.set(L"TMP", L"C:\\Tessaly Temp");
    environment.set(L"TEMP", L"C:\\Tessaly Temp");
    EXPECT_EQ(temp_directory(), L"C:\\Tessaly Temp\\");
}

TEST(KnownFolderPath, AnswersEachFolderOfTheUser) {
    const auto profile = known_folder_path(KnownFolder::Profile);
    ASSERT_TRUE(profile);
    EXPECT_TRUE(is_absolute_path(*profile)) << testing::PrintToString(*profile);

    struct Case {
        KnownFolder folder;
        std::wstring below_profile;
    };
    const Case cases[] = {
        {KnownFolder::Desktop, L"\\Desktop"},
        {KnownFolder::LocalAppData, L"\\AppData\\Local"},
        {KnownFolder::RoamingAppData, L"\\AppData\\Roaming"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.below_profile));
        EXPECT_EQ(known_folder_path(c.folder), *profile + c.below_profile);
    }
}

}  // namespace
}  // namespace tessaly
