// The installer's install: the engine with the payload it carries.
#include "app/product_install.h"

#include "install/install_procedure.h"

namespace tessaly {

Result<std::wstring> install_product(TaskRuntime& runtime, const ProgressSink& progress,
                                     const InstallOptions& options) {
    return run_install(runtime, progress, options);
}

Result<std::vector<DamagedFile>> verify_product(const std::wstring& install_dir) { return verify_install(install_dir); }

}  // namespace tessaly
