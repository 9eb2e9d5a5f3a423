// The test build's hook after each move of an upgrade's swap: a number in
// TESSALY_TEST_STOP_AFTER_MOVES ends the process after that many moves, as a
// kill would. Only the tests' own installer links it; the product's hook does nothing.
#include <cstdlib>

#include "install/swap_move_hook.h"
#include "platform/system_paths.h"

namespace tessaly {
namespace {

std::size_t stop_after_moves() {
    const auto value = environment_variable(L"TESSALY_TEST_STOP_AFTER_MOVES");
    if (!value) return 0;
    return static_cast<std::size_t>(std::wcstoull(value->c_str(), nullptr, 10));
}

}  // namespace

void after_swap_move(std::size_t moves) {
    if (moves == stop_after_moves()) std::_Exit(3);
}

}  // namespace tessaly
