#include "install/product_processes.h"

#include <chrono>
#include <string>

#include "platform/comparison_key.h"
#include "platform/process_stop.h"
#include "product/product.h"

namespace tessaly {

void stop_product_processes(std::wstring_view install_dir) {
    const std::wstring folder(install_dir);
    // A few seconds let a game that was asked to close save its state; ended
    // processes let go of their files within milliseconds, and the bound only
    // keeps one that will not end from holding the install up.
    end_owned_processes(
        product::kProcessNames, [&folder](std::wstring_view image) { return lies_inside(image, folder); },
        {.close = std::chrono::seconds(3), .end = std::chrono::seconds(5)});
}

}  // namespace tessaly
