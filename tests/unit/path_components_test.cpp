/*
 * Checks how Windows path text is split into components and what is derived from them, working on
 * strings alone with no file touched. Splitting is compared through describe, which renders a
 * component list as one line of text; the other tests call the absolute, parent, final name and
 * join functions directly. Each table pairs ordinary paths with UNC, device and verbatim ones,
 * whose separators and dots follow other rules.
 */
#include "platform/path_components.h"

#include <gtest/gtest.h>

#include "platform/text.h"

namespace tessaly {
namespace {

// One token per component, e.g. "Disk(C:) root(\) name(Games)".
std::string describe(const std::vector<PathComponent>& components) {
    // Indexed by the numeric value of the prefix kind, so the order here must match the
    // enumerators; a reordered or added kind would print a wrong name or read past the end.
    static const char* const kPrefixNames[] = {"Disk", "Unc", "Device", "Verbatim", "VerbatimDisk", "VerbatimUnc"};
    std::string out;
    for (const auto& c : components) {
        if (!out.empty()) out += ' ';
        switch (c.kind) {
            case ComponentKind::Prefix: out += kPrefixNames[static_cast<int>(c.prefix)]; break;
            case ComponentKind::RootDir: out += "root"; break;
            case ComponentKind::CurDir: out += "cur"; break;
            case ComponentKind::ParentDir: out += "parent"; break;
            case ComponentKind::Normal: out += "name"; break;
        }
        // The text is shown as the path spells it, so "/" and "\" roots stay distinct, and a root
        // implied by the prefix but not written shows as "root()".
        out += "(" + to_utf8(c.text) + ")";
    }
    return out;
}

TEST(PathComponents, SplitsPrefixRootAndNames) {
    struct Case {
        std::wstring path;
        std::string expected;
    };
    // The case with an embedded NUL gives explicit lengths, 6 wide characters in and 26 bytes out,
    // because a plain literal would end at the NUL. The last case holds a lone surrogate, which
    // to_utf8 turns into the three bytes of U+FFFD.
    const Case cases[] = {
        {L"", ""},
        {L"Games\\Box", "name(Games) name(Box)"},
        {L".", "cur(.)"},
        {L"./a/./b/", "cur(.) name(a) name(b)"},  // "." kept only at the start
        {L"..\\a\\..", "parent(..) name(a) parent(..)"},
        {L".a\\..b", "name(.a) name(..b)"},
        {L"\\", "root(\\)"},
        {L"/Games//Box/", "root(/) name(Games) name(Box)"},
        {L"C:", "Disk(C:)"},
        {L"C:Games", "Disk(C:) name(Games)"},
        {L"C:.\\Games", "Disk(C:) name(Games)"},  // a prefix makes the path not start with "."
        {L"c:/Games\\\\Box\\", "Disk(c:) root(/) name(Games) name(Box)"},
        {L"1:\\x", "name(1:) name(x)"},
        {L"\u00C4:\\x", "name(\u00C4:) name(x)"},
        {L"\\\\server\\share", "Unc(\\\\server\\share) root()"},
        {L"//server/share/Box", "Unc(//server/share) root(/) name(Box)"},
        {L"\\\\server", "root(\\) name(server)"},  // a share is needed for a UNC prefix
        {L"\\\\server\\\\share", "root(\\) name(server) name(share)"},
        {L"\\\\.\\COM1", "Device(\\\\.\\COM1) root()"},
        {L"//./pipe/x", "Device(//./pipe) root(/) name(x)"},
        {L"\\\\?\\C:", "VerbatimDisk(\\\\?\\C:) root()"},
        {L"\\\\?\\C:\\Games\\.\\x/y\\\\..", "VerbatimDisk(\\\\?\\C:) root(\\) name(Games) cur(.) name(x/y) parent(..)"},
        {L"\\\\?\\C:x", "Verbatim(\\\\?\\C:x) root()"},
        {L"\\\\?\\C:/x", "Verbatim(\\\\?\\C:/x) root()"},
        {L"\\\\?\\UNC\\server\\share\\a", "VerbatimUnc(\\\\?\\UNC\\server\\share) root(\\) name(a)"},
        {L"\\\\?\\UNC\\server", "VerbatimUnc(\\\\?\\UNC\\server) root()"},
        {L"\\\\?\\UNC\\server\\\\a", "VerbatimUnc(\\\\?\\UNC\\server) root(\\) name(a)"},
        {L"\\\\?\\Volume{1}\\a", "Verbatim(\\\\?\\Volume{1}) root(\\) name(a)"},
        {L"\\\\?\\", "Verbatim(\\\\?\\) root()"},
        {L"//?/C:/x", "Unc(//?/C:) root(/) name(x)"},  // '/' makes it no verbatim path
        {std::wstring(L"C:\\a\0b", 6), std::string("Disk(C:) root(\\) name(a\0b)", 26)},
        {L"C:\\\xDC00", "Disk(C:) root(\\) name(\xEF\xBF\xBD)"},
    };
    for (const auto& c : cases) {
        // PrintToString quotes and escapes the text, so an empty path or a NUL stays visible in a
        // failure message.
        SCOPED_TRACE(testing::PrintToString(to_utf8(c.path)));
        EXPECT_EQ(describe(path_components(c.path)), c.expected);
    }
}

// An absolute path needs both a prefix and a root: "C:Games" lacks the root and "\Games" the
// prefix. A parent exists when the last component is neither of these, so "." has one while "C:\"
// has none. A final name needs the last component to be a plain name, which is why "C:\Games\.."
// has a parent but no name.
TEST(PathComponents, AbsoluteParentAndFinalName) {
    struct Case {
        std::wstring path;
        bool absolute;
        bool parent;
        std::optional<std::wstring> name;
    };
    const Case cases[] = {
        {L"C:\\Games", true, true, L"Games"},
        {L"C:\\Games\\", true, true, L"Games"},
        {L"C:\\Games\\.", true, true, L"Games"},
        {L"C:\\Games\\..", true, true, std::nullopt},
        {L"C:\\", true, false, std::nullopt},
        {L"C:/", true, false, std::nullopt},
        {L"C:", false, false, std::nullopt},
        {L"C:Games", false, true, L"Games"},
        {L"\\Games", false, true, L"Games"},
        {L"Games", false, true, L"Games"},
        {L".", false, true, std::nullopt},
        {L"", false, false, std::nullopt},
        {L"/", false, false, std::nullopt},
        {L"\\\\server\\share", true, false, std::nullopt},
        {L"\\\\server\\share\\", true, false, std::nullopt},
        {L"\\\\server\\share\\Box", true, true, L"Box"},
        {L"\\\\.\\COM1", true, false, std::nullopt},
        {L"\\\\?\\", true, false, std::nullopt},
        {L"\\\\?\\C:", true, false, std::nullopt},
        {L"\\\\?\\C:\\", true, false, std::nullopt},
        {L"\\\\?\\C:\\Games", true, true, L"Games"},
        {L"\\\\?\\C:\\Games\\.", true, true, std::nullopt},  // "." is a component here
        {L"\\\\?\\UNC\\server\\share\\", true, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(to_utf8(c.path)));
        EXPECT_EQ(is_absolute_path(c.path), c.absolute);
        EXPECT_EQ(has_parent(c.path), c.parent);
        EXPECT_EQ(final_name(c.path), c.name);
    }
}

// A bare drive gets no separator: "C:" gives "C:Box", still relative to the drive's current
// folder, where "C:\Box" would be another place. A share such as "\\server\share" does get one.
TEST(JoinPath, AddsOneSeparatorWhereNeeded) {
    struct Case {
        std::wstring base;
        std::wstring expected;
    };
    const Case cases[] = {
        {L"", L"Box"},
        {L"C:", L"C:Box"},
        {L"C:\\", L"C:\\Box"},
        {L"C:/Games/", L"C:/Games/Box"},
        {L"C:\\Games", L"C:\\Games\\Box"},
        {L"\\\\server\\share", L"\\\\server\\share\\Box"},
        {L"Games", L"Games\\Box"},
        {L"\\\\?\\C:\\Games\\", L"\\\\?\\C:\\Games\\Box"},
        {L"\\\\?\\C:\\Games/", L"\\\\?\\C:\\Games/\\Box"},  // only '\\' separates in a verbatim path
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(to_utf8(c.base)));
        EXPECT_EQ(join_path(c.base, L"Box"), c.expected);
    }
}

// The path has 6 + 20000 * 3 = 60006 characters, beyond the 32,767 that Windows paths can hold, so
// a length kept in 16 bits or a fixed buffer would show up here.
TEST(PathComponents, LongPathsAreReadWhole) {
    std::wstring path = L"\\\\?\\C:";
    for (int i = 0; i < 20000; ++i) path += L"\\ab";
    ASSERT_GT(path.size(), 32767u);
    const auto components = path_components(path);
    // The 2 are the drive prefix and the root; each "\ab" adds one name.
    EXPECT_EQ(components.size(), 2u + 20000u);
    EXPECT_EQ(final_name(path), L"ab");
}

}  // namespace
}  // namespace tessaly
