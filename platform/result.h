#pragma once
// One error currency: a fallible operation answers its value or an Error, one
// English message with the system's error code beside it when the system gave
// one. Decisions (retry, exit code, "is missing") read the code, never the
// message, whose text depends on the system's language.
#include <string>
#include <string_view>
#include <utility>

#include <tl/expected.hpp>

namespace tessaly {

// The message is the error's string, so that an error is passed on, joined
// into a longer message or compared as the text it is.
class Error : public std::string {
public:
    Error() = default;
    Error(std::string message, unsigned long code = 0) : std::string(std::move(message)), code_(code) {}
    Error(std::string_view message, unsigned long code = 0) : std::string(message), code_(code) {}
    Error(const char* message, unsigned long code = 0) : std::string(message), code_(code) {}

    // The system's error code (GetLastError's), 0 when the failure is the program's own.
    unsigned long code() const { return code_; }
    const std::string& message() const { return *this; }

private:
    unsigned long code_ = 0;
};

template <class T>
using Result = tl::expected<T, Error>;

// A fallible operation without a value.
using Status = Result<void>;

inline tl::unexpected<Error> failure(Error error) { return tl::unexpected<Error>(std::move(error)); }

}  // namespace tessaly
