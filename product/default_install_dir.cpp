#include "product/default_install_dir.h"

#include <optional>

#include "platform/path_components.h"
#include "platform/system_paths.h"
#include "product/product.h"

namespace tessaly {
namespace {

std::optional<std::wstring> local_app_data_or_temp() {
    if (auto folder = known_folder_path(KnownFolder::LocalAppData)) return folder;
    return temp_directory();
}

}  // namespace

std::wstring default_install_dir() {
    // With neither folder known the answer is the relative Programs\CorvelDemoBox:
    // resolving it then fails with "Install path must be absolute" instead of
    // installing relative to whatever the current directory happens to be.
    const std::wstring base = local_app_data_or_temp().value_or(std::wstring());
    return join_path(join_path(base, product::kProgramsFolder), product::kFolderName);
}

}  // namespace tessaly
