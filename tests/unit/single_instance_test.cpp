#include "platform/single_instance.h"

#include <windows.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/system_paths.h"

namespace tessaly {
namespace {

namespace fs = std::filesystem;

TEST(SingleInstance, TheLockLiesInTheUsersLocalApplicationDataUnderTheIdentifier) {
    EXPECT_EQ(SingleInstance::lock_path("com.example.setup"),
              *known_folder_path(KnownFolder::LocalAppData) + L"\\com.example.setup.setup-lock");
}

TEST(SingleInstance, IsClaimedOnlyWhenNothingButAFreeLockFileLiesAtItsPath) {
    const std::string identifier = "tessaly-claim-test-" + std::to_string(GetCurrentProcessId());
    const fs::path lock = *SingleInstance::lock_path(identifier);
    struct Case {
        const char* name;
        void (*place)(const fs::path& lock);
        bool claimed;
    };
    const Case cases[] = {
        {"nothing", [](const fs::path&) {}, true},
        // Left behind by a setup that was killed before it could delete it.
        {"a lock file no one holds", [](const fs::path& path) { std::ofstream(path) << "x"; }, true},
        // An object of another kind that cannot be taken as the lock: held, never ignored.
        {"a folder", [](const fs::path& path) { fs::create_directory(path); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.place(lock);
        {
            const auto claim = SingleInstance::claim(identifier);
            EXPECT_EQ(claim.has_value(), c.claimed);
            if (claim) EXPECT_FALSE(SingleInstance::claim(identifier)) << "a second claim while the first is held";
        }
        if (c.claimed) EXPECT_FALSE(fs::exists(lock)) << "the lock goes with its claim";
        fs::remove_all(lock);
    }
    // Once released, the claim can be made again.
    EXPECT_TRUE(SingleInstance::claim(identifier));
}

}  // namespace
}  // namespace tessaly
