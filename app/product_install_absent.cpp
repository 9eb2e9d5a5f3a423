// The payload-less uninstaller's install: there is nothing to install, and it
// fails as the engine fails on a program without a payload.
#include "app/product_install.h"

#include "install/payload_names.h"

namespace tessaly {

Result<std::wstring> install_product(TaskRuntime&, const ProgressSink&, const InstallOptions&) {
    return failure(std::string(kNoPayload));
}

Result<std::vector<DamagedFile>> verify_product(const std::wstring&) {
    return failure("The uninstaller does not verify an installation: run the installer with --verify");
}

}  // namespace tessaly
