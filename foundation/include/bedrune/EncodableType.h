#pragma once

#include <concepts>
#include <optional>
#include <string>

#include "bedrune/JSONCoding.h"

namespace bedrune {

// A value that gives itself as a JSON-ready dictionary: `JSONDictionary encode() const`.
// (A record may also encode itself for the kit with `encode(ObjectEncoder&)`: the two differ by
// their parameters.)
template <class T>
concept EncodableType = requires(const T& value) {
    { value.encode() } -> std::convertible_to<JSONDictionary>;
};

// The dictionary of encode() as compact JSON, or nothing when it does not serialise.
template <EncodableType T>
std::optional<JSONData> toJSONData(const T& value) {
    return prepareJSONData(value.encode(), false);
}

template <EncodableType T>
std::optional<std::string> toJSONString(const T& value) {
    return prepareJSONString(value.encode(), false);
}

}  // namespace bedrune
