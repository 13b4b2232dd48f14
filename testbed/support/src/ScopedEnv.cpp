/*
 * Changes environment variables and puts the old values back on destruction. Each change first
 * goes through remember(), which saves the value a name had before.
 */
#include "testbed/ScopedEnv.h"

#include <stdlib.h>

#include <algorithm>
#include <ranges>

namespace testbed {

ScopedEnv::ScopedEnv(std::initializer_list<Change> changes) {
    for (const auto& [name, value] : changes) {
        if (value) {
            set(name, *value);
        } else {
            unset(name);
        }
    }
}

ScopedEnv::~ScopedEnv() {
    for (const auto& [name, value] : std::views::reverse(originals_)) {
        if (value) {
            ::setenv(name.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name.c_str());
        }
    }
}

void ScopedEnv::set(const std::string& name, const std::string& value) {
    remember(name);
    ::setenv(name.c_str(), value.c_str(), 1);
}

void ScopedEnv::unset(const std::string& name) {
    remember(name);
    ::unsetenv(name.c_str());
}

void ScopedEnv::remember(const std::string& name) {
    // Only the first value is the original: if a variable holding 1 is set to 2 and then 3, the
    // destructor must restore 1.
    if (std::ranges::any_of(originals_, [&](const Change& change) { return change.first == name; })) return;
    const char* value = ::getenv(name.c_str());
    // nullopt marks a variable that was not set, which the destructor unsets.
    originals_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
}

}  // namespace testbed
