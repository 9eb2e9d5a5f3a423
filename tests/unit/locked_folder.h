#pragma once
// A folder that nobody but a process allowed to override file modes may enter,
// for the life of the fixture: its Unix mode is 000. Root under Wine still enters
// it; root without CAP_DAC_OVERRIDE (the unit_without_dac_override test) does not.
#include <windows.h>

#include <optional>
#include <string>

#include "platform/system_paths.h"
#include "unix_link.h"

namespace tessaly::fixtures {

class LockedFolder {
public:
    explicit LockedFolder(const std::wstring& folder) : folder_(folder), unix_folder_(unix_file_name(folder)) {
        if (!unix_folder_) return;
        run_unix(L"/bin/chmod", {L"000", *unix_folder_});
        locked_ = wait_until([&] { return readonly(); });
    }
    ~LockedFolder() {
        if (!unix_folder_) return;
        run_unix(L"/bin/chmod", {L"755", *unix_folder_});
        wait_until([&] { return !readonly(); });
    }
    LockedFolder(const LockedFolder&) = delete;
    LockedFolder& operator=(const LockedFolder&) = delete;

    // False when the mode could not be changed, as outside Wine.
    bool locked() const { return locked_; }

    // Whether this run is kept out of locked folders: set by the test that runs
    // without the right to override file modes. Other runs skip such tests.
    static bool denial_expected() { return environment_variable(L"TESSALY_EXPECT_ACCESS_DENIED").has_value(); }
    static constexpr char kRunBy[] = "root enters every folder: the unit_without_dac_override test runs this one";

private:
    // Wine shows a folder that nobody may write as read-only.
    bool readonly() const {
        const DWORD attributes = GetFileAttributesW(folder_.c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
    }

    std::wstring folder_;
    std::optional<std::wstring> unix_folder_;
    bool locked_ = false;
};

}  // namespace tessaly::fixtures
