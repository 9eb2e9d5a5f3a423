#pragma once
// What the page starts from, and the turn of a picked folder into an install directory.
#include <string>
#include <vector>

#include "platform/result.h"
#include "product/records.h"

namespace tessaly {

// The running program: the installer carries the product; the uninstaller that
// an install places is the same program without it.
struct RunningProgram {
    bool has_payload = true;
    std::wstring folder;  // where its executable stands
};
RunningProgram running_program();

// The state for the page, from the process arguments and, when they name no
// install directory, the registered install location. A program without a
// payload has nothing to install: it uninstalls, by default the folder it stands in.
InstallerState compute_installer_state(const std::vector<std::wstring>& arguments,
                                       const RunningProgram& program = {});

// The install directory for a folder the user picked: the folder itself when it
// already is a product folder, else the product folder inside it.
Result<std::string> resolve_selected_dir(const std::string& selected_dir);

}  // namespace tessaly
