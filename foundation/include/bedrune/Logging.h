#pragma once

#include <concepts>
#include <cstdint>
#include <string>

namespace bedrune {

// The type-level operations of a log sink; `Logger` is the one adopter.
template <class T>
concept Logging = requires(bool active, std::string fileName, std::int64_t limit) {
    T::makeLogging(active);
    T::log(std::string());
    T::clearDefaults();
    T::changeFileName(fileName);
    T::changeFileSizeLimit(limit);
    T::clean();
};

}  // namespace bedrune
