// The window of a passive run. Until it has one, the work runs without it.
#include "app/unattended.h"

namespace tessaly {

int run_in_progress_window(const ProgressWindowText&, const UnattendedWork& work) {
    return work([](std::uint8_t, std::string_view) {});
}

}  // namespace tessaly
