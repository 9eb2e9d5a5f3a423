#include "uninstall/removal_guard.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "locked_folder.h"
#include "platform/error_text.h"
#include "platform/system_paths.h"
#include "platform/text.h"
#include "platform/unique_handle.h"
#include "product/product.h"
#include "scoped_environment.h"
#include "temp_dir.h"
#include "uninstall/install_dir_removal.h"
#include "unix_link.h"

namespace tessaly {
namespace {

// The folder as an install or uninstall resolves it at its start.
InstallFolder folder_at(const std::wstring& path) { return InstallFolder::resolve(path).value(); }

using fixtures::TempDir;

// The product's uninstall entry with the given InstallLocation, or none, for one test.
class ScopedRegistration {
public:
    // Starts by clearing, so an entry left by an earlier run cannot decide a test. With
    // std::nullopt it stops there, which gives the state "not registered".
    explicit ScopedRegistration(const std::optional<std::wstring>& install_location) {
        clear();
        if (!install_location) return;
        const std::wstring subkey(product::kUninstallSubkey);
        const std::wstring name(product::kInstallLocationValue);
        // The size is in bytes and includes the closing NUL, as REG_SZ data requires: a location
        // of 10 characters is written as 11 * 2 = 22 bytes.
        RegSetKeyValueW(HKEY_CURRENT_USER, subkey.c_str(), name.c_str(), REG_SZ, install_location->c_str(),
                        static_cast<DWORD>((install_location->size() + 1) * sizeof(wchar_t)));
    }
    ~ScopedRegistration() { clear(); }
    // A copy would clear the entry in its own destructor while the original is still meant to hold
    // it.
    ScopedRegistration(const ScopedRegistration&) = delete;
    ScopedRegistration& operator=(const ScopedRegistration&) = delete;

private:
    // Deletes the key with what is below it. A missing key just makes the call return an error,
    // which is ignored because the wanted state is already there.
    static void clear() { RegDeleteTreeW(HKEY_CURRENT_USER, std::wstring(product::kUninstallSubkey).c_str()); }
};

std::string refusal(const std::wstring& dir) {
    return "Refusing to remove a folder that has no Tessaly ownership marker: " + to_utf8(dir);
}

TEST(CheckRemovalAllowed, NeedsTheMarkerOrTheRegistrationWithTheProductFiles) {
    enum class Registered { No, Same, Elsewhere };
    struct Case {
        const char* name;
        std::vector<std::wstring> files;
        Registered registered;
        bool allowed;
    };
    const std::wstring uninstaller = L"\u5378\u8F7D Tessaly.exe";
    const Case cases[] = {
        {"marker alone", {L".corvel-install"}, Registered::No, true},
        {"marker, registered elsewhere", {L".corvel-install"}, Registered::Elsewhere, true},
        {"registered, both executables", {L"Tessaly.exe", uninstaller}, Registered::Same, true},
        {"registered, earlier builds' executables",
         {L"CorvelGameBox.exe", L"Uninstall Corvel Game Box.exe"}, Registered::Same, true},
        {"registered elsewhere", {L"Tessaly.exe", uninstaller}, Registered::Elsewhere, false},
        {"not registered", {L"Tessaly.exe", uninstaller}, Registered::No, false},
        {"no product executable", {uninstaller, L"readme.txt"}, Registered::Same, false},
        {"no uninstaller", {L"Tessaly.exe"}, Registered::Same, false},
        {"marker is a folder", {L".corvel-install\\inside"}, Registered::No, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir root;
        root.make_dir(L"Box");
        for (const auto& file : c.files) root.make_file(L"Box\\" + file);
        const std::wstring dir = root / L"Box";
        // Registered with other letter case and a trailing separator: still the same folder.
        std::optional<std::wstring> location;
        if (c.registered == Registered::Same) location = root.path() + L"\\BOX\\";
        if (c.registered == Registered::Elsewhere) location = root.path() + L"\\Other";
        const ScopedRegistration registration(location);

        const Status allowed = check_removal_allowed(folder_at(dir));

        if (c.allowed) {
            EXPECT_TRUE(allowed) << allowed.error();
        } else {
            ASSERT_FALSE(allowed);
            EXPECT_EQ(allowed.error(), refusal(dir));
        }
    }
}

TEST(CheckRemovalAllowed, RefusesFilesAndProtectedFoldersAndAllowsMissingFolders) {
    const TempDir root;
    root.make_file(L"file.txt");
    const std::wstring profile = *environment_variable(L"USERPROFILE");

    const Status file = check_removal_allowed(folder_at(root / L"file.txt"));
    const Status profile_folder = check_removal_allowed(folder_at(profile));

    ASSERT_FALSE(file);
    EXPECT_EQ(file.error(), "Install path is not a directory: " + to_utf8(root / L"file.txt"));
    ASSERT_FALSE(profile_folder);
    EXPECT_EQ(profile_folder.error(),
              "For safety, the selected path cannot be a system or user data root: " + to_utf8(profile));
    EXPECT_TRUE(check_removal_allowed(folder_at(root / L"missing")));
}

std::string protected_refusal(const std::wstring& dir) {
    return "For safety, the selected path cannot be a system or user data root: " + to_utf8(dir);
}

// A stray marker in C:\Users or in the profile's AppData must not make the
// profile removable with it.
TEST(CheckRemovalAllowed, RefusesAFolderThatHoldsAProtectedFolder) {
    const TempDir root;
    root.make_dir(L"Users\\Player\\AppData\\Local");
    root.make_dir(L"Elsewhere");
    for (const wchar_t* marked : {L"Users", L"Users\\Player\\AppData", L"Elsewhere"}) {
        root.make_file(std::wstring(marked) + L"\\.corvel-install");
    }
    ScopedEnvironment environment;
    environment.set(L"USERPROFILE", root / L"Users\\Player");
    environment.set(L"ProgramFiles", root / L"Users\\Player\\AppData\\Local");
    const fixtures::UnixLink link(root / L"Elsewhere\\users-link", "../Users");
    struct Case {
        const char* name;
        std::wstring dir;
        bool allowed;
    };
    const Case cases[] = {
        {"parent of the profile", root / L"Users", false},
        {"parent of a protected folder inside the profile", root / L"Users\\Player\\AppData", false},
        // The link's own folder holds only the link: the link leads to the parent
        // of the profile, and so is that folder, by identity.
        {"link to the parent of the profile", root / L"Elsewhere\\users-link", false},
        {"folder beside them", root / L"Elsewhere", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.dir == root / L"Elsewhere\\users-link" && !link.made()) continue;
        const Status allowed = check_removal_allowed(folder_at(c.dir));
        if (c.allowed) {
            EXPECT_TRUE(allowed) << allowed.error();
        } else {
            ASSERT_FALSE(allowed);
            EXPECT_EQ(allowed.error(), protected_refusal(c.dir));
        }
    }
}

TEST(CheckRemovalAllowed, AFolderThatCannotBeEnteredIsRefusedNotTakenAsMissing) {
    if (!fixtures::LockedFolder::denial_expected()) GTEST_SKIP() << fixtures::LockedFolder::kRunBy;
    const TempDir root;
    root.make_file(L"locked\\Box\\.corvel-install");
    const fixtures::LockedFolder locked(root / L"locked");
    ASSERT_TRUE(locked.locked());

    const Status allowed = check_removal_allowed(folder_at(root / L"locked\\Box"));

    ASSERT_FALSE(allowed);
    EXPECT_EQ(allowed.error(), file_error("Cannot read install directory", root / L"locked\\Box",
                                          system_error_text(ERROR_ACCESS_DENIED)));
}

TEST(RemoveInstallDir, AWalkStoppedEarlyLeavesTheMarkerForASecondUninstall) {
    const TempDir root;
    root.make_file(L"Box\\.corvel-install");
    root.make_file(L"Box\\Tessaly.exe");
    root.make_file(L"Box\\data\\a.dat");
    root.make_file(L"Box\\data\\b.dat");
    const ScopedRegistration no_registration(std::nullopt);
    const std::wstring held = root / L"Box\\data\\b.dat";
    {
        const unique_file holder(
            CreateFileW(held.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(holder);

        const Result<bool> first = remove_install_dir(folder_at(root / L"Box"));

        ASSERT_FALSE(first);
        EXPECT_EQ(first.error(), file_error("Cannot remove file", held, system_error_text(ERROR_SHARING_VIOLATION)));
        EXPECT_NE(GetFileAttributesW((root / L"Box\\.corvel-install").c_str()), INVALID_FILE_ATTRIBUTES);
    }

    const Result<bool> second = remove_install_dir(folder_at(root / L"Box"));

    ASSERT_TRUE(second) << second.error();
    EXPECT_TRUE(*second);
    EXPECT_EQ(GetFileAttributesW((root / L"Box").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(RemoveInstallDir, RemovesTheWholeFolderWhenTheUninstallerRunsFromElsewhere) {
    const TempDir root;
    root.make_file(L"Box\\.corvel-install");
    root.make_file(L"Box\\Tessaly.exe");
    root.make_file(L"Box\\data\\a.dat");

    const Result<bool> removed = remove_install_dir(folder_at(root / L"Box"));

    ASSERT_TRUE(removed) << removed.error();
    EXPECT_TRUE(*removed);
    EXPECT_EQ(GetFileAttributesW((root / L"Box").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(RemoveInstallDir, AMissingFolderIsRemovedAndARefusedOneUntouched) {
    const TempDir root;
    root.make_file(L"Foreign\\notes.txt");
    const ScopedRegistration registration(std::nullopt);

    const Result<bool> missing = remove_install_dir(folder_at(root / L"Missing"));
    const Result<bool> foreign = remove_install_dir(folder_at(root / L"Foreign"));

    ASSERT_TRUE(missing);
    EXPECT_TRUE(*missing);
    EXPECT_EQ(GetFileAttributesW((root / L"Missing").c_str()), INVALID_FILE_ATTRIBUTES);
    ASSERT_FALSE(foreign);
    EXPECT_EQ(foreign.error(), refusal(root / L"Foreign"));
    EXPECT_NE(GetFileAttributesW((root / L"Foreign\\notes.txt").c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
}  // namespace tessaly
