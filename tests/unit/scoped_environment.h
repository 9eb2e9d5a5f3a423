#pragma once
// Sets process environment variables for one test and restores them afterwards.
#include <windows.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/system_paths.h"

namespace tessaly {

class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
    ~ScopedEnvironment() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) apply(it->first, it->second);
    }

    // Sets the variable, or removes it when `value` is nothing.
    void set(const std::wstring& name, const std::optional<std::wstring>& value) {
        saved_.emplace_back(name, environment_variable(name));
        apply(name, value);
    }
    void unset(const std::wstring& name) { set(name, std::nullopt); }

private:
    static void apply(const std::wstring& name, const std::optional<std::wstring>& value) {
        ::SetEnvironmentVariableW(name.c_str(), value ? value->c_str() : nullptr);
    }

    std::vector<std::pair<std::wstring, std::optional<std::wstring>>> saved_;
};

}  // namespace tessaly
