#pragma once
// A link seam after each move of an upgrade's swap. The product's own does
// nothing; a test executable links its own in place of it (objects come before
// libraries), to cut a swap short as a kill would.
#include <cstddef>

namespace tessaly {

// Called after each move with how many moves the swap has made.
void after_swap_move(std::size_t moves);

}  // namespace tessaly
