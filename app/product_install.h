#pragma once
// The install as the app reaches it, from the page or from an unattended run.
// Each executable links one of two definitions: the installer's runs the install
// engine; the payload-less uninstaller's has nothing to install, which keeps the
// engine, the archive reader and both inflaters out of that program.
#include <string>

#include "install/install_verify.h"
#include "install/progress.h"
#include "platform/result.h"
#include "platform/task_runtime.h"
#include "product/records.h"

namespace tessaly {

// Installs the product as the options ask; the value is the install directory.
Result<std::wstring> install_product(TaskRuntime& runtime, const ProgressSink& progress,
                                     const InstallOptions& options);

// The installed files of the folder that are missing or differ from its
// record; empty when it is whole. The uninstaller cannot tell and says so.
Result<std::vector<DamagedFile>> verify_product(const std::wstring& install_dir);

}  // namespace tessaly
