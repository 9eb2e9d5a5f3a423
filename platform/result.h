#pragma once
// One error currency: a fallible operation answers its value or one English message.
#include <string>
#include <utility>

#include <tl/expected.hpp>

namespace tessaly {

template <class T>
using Result = tl::expected<T, std::string>;

// A fallible operation without a value.
using Status = Result<void>;

inline tl::unexpected<std::string> failure(std::string message) {
    return tl::unexpected<std::string>(std::move(message));
}

}  // namespace tessaly
