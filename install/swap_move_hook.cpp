/*
 * Supplies the default body, which ignores the move count.
 */
#include "install/swap_move_hook.h"

namespace tessaly {

void after_swap_move(std::size_t) {}

}  // namespace tessaly
