#pragma once
// The host of the page: whichever shell this executable was built with.
#include <functional>
#include <memory>
#include <string_view>

#include "app/app_config.h"
#include "app/dispatcher.h"
#include "platform/result.h"
#include "product/app_handle.h"

namespace tessaly {

// The application's command handler: true when it took the command.
using CommandHandler =
    std::function<bool(const std::shared_ptr<AppHandle>&, std::string_view, const Json&, Responder)>;

// Builds the shell from the configuration and runs its event loop until the page
// asks to exit; the process then ends from within the loop. Returns only when the
// shell could not be built or started.
Status run_shell(const AppConfig& config, CommandHandler handler);

}  // namespace tessaly
