#pragma once
// The install procedure behind the page's install command.
#include <string>

#include "install/progress.h"
#include "platform/result.h"
#include "platform/task_runtime.h"
#include "product/records.h"

namespace tessaly {

// Installs the product as the options ask, strictly step by step, stopping at
// the first failure. Only an upgrade's file swap is undone on failure: the
// earlier installation's files stay whole; nothing else is undone. The long
// file work runs on the runtime's blocking pool. The value is the install directory.
Result<std::wstring> run_install(TaskRuntime& runtime, const ProgressSink& progress, const InstallOptions& options);

}  // namespace tessaly
