#include "install/product_processes.h"

#include <string>

#include "app/product.h"
#include "platform/process.h"

namespace tessaly {

void stop_product_processes() {
    const std::wstring taskkill = system_tool_path(L"taskkill.exe");
    for (std::wstring_view name : product::kProcessNames) {
        // taskkill exits non-zero when nothing matched; that, and a failure to start it, change nothing.
        // Its report goes nowhere: Wine's taskkill writes even its errors to standard
        // output, which the stand-in shell uses as its channel to the page.
        (void)run_child(taskkill, {L"/IM", std::wstring(name), L"/F"}, Output::Discard, Output::Inherit);
    }
}

}  // namespace tessaly
