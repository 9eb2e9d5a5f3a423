#pragma once
// Data resources that the build embedded in the executable, read in place.
#include <optional>
#include <string_view>

namespace tessaly {

// The bytes of the RCDATA resource with this id in the running executable; they
// stay valid for the life of the process.
std::optional<std::string_view> embedded_data(int resource_id);

}  // namespace tessaly
