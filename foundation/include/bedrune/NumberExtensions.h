#pragma once

#include <concepts>
#include <cstdint>
#include <string>

namespace bedrune {

// True when the integer, of any width and signedness, is not 0.
template <std::integral T>
constexpr bool boolValue(T value) {
    return value != 0;
}

// The float with exactly `fractionDigits` digits after a "." (no grouping, whatever the
// process's locale), exact halves going to the even neighbour: 0.125 gives "0.12". Not a number
// gives "NaN" and the infinities "+∞" and "-∞"; a negative count gives none, and counts beyond
// the 150 digits that decide a float's value are held there.
std::string string(float value, std::int64_t fractionDigits);

}  // namespace bedrune
