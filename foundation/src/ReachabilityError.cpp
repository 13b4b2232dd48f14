/*
 * Reads the error number from whichever failure the value holds.
 */
#include "bedrune/ReachabilityError.h"

namespace bedrune {

std::int32_t ReachabilityError::code() const {
    return std::visit([](const auto& failure) { return failure.code; }, value_);
}

}  // namespace bedrune
