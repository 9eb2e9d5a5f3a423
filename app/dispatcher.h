#pragma once
// Receives every command invocation from the page, decodes its arguments,
// decides where the command runs and answers it exactly once.
#include <functional>
#include <memory>
#include <string_view>

#include "product/app_handle.h"
#include "product/records.h"

namespace tessaly {

// A one-shot answer to one invocation.
struct Responder {
    std::function<void(const Json&)> resolve;
    std::function<void(const Json&)> reject;
};

// Takes the six installer commands and nothing else: for any other name it
// answers nothing and returns false, and the shell answers "not found" itself.
// Quick commands are answered before the call returns; the two long ones run as
// tasks on the app's runtime and are answered when they end.
bool dispatch_command(const std::shared_ptr<AppHandle>& app, std::string_view command,
                      const Json& args, Responder responder);

// The exit code when the window closes: success once an install or uninstall
// has completed, else the cancel code.
int closing_exit_code(const AppHandle& app);

}  // namespace tessaly
