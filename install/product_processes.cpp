#include "install/product_processes.h"

#include <chrono>

#include "platform/process_stop.h"
#include "product/product.h"

namespace tessaly {

void stop_product_processes() {
    // Ended processes let go of their files within milliseconds; the bound only
    // keeps a process that will not end from holding the install up.
    end_processes_named(product::kProcessNames, std::chrono::seconds(5));
}

}  // namespace tessaly
