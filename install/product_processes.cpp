#include "install/product_processes.h"

#include <string>

#include "platform/process.h"
#include "product/product.h"

namespace tessaly {

void stop_product_processes() {
    const std::wstring taskkill = system_tool_path(L"taskkill.exe");
    for (std::wstring_view name : product::kProcessNames) {
        // taskkill exits non-zero when nothing matched; that, and a failure to start it, change nothing.
        // Its report never goes to our standard output, which may be the page's channel.
        (void)run_child(taskkill, {L"/IM", std::wstring(name), L"/F"}, Output::Discard, Output::Inherit);
    }
}

}  // namespace tessaly
