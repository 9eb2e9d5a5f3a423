#pragma once
// Ending the product's running processes before its files are replaced or removed.

namespace tessaly {

// Ends every process of the product, of this and earlier builds, wherever its
// executable lies. Never fails: a name that matches nothing is fine.
void stop_product_processes();

}  // namespace tessaly
