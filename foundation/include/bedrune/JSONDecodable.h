#pragma once

#include <concepts>
#include <optional>

#include "bedrune/JSONCoding.h"

namespace bedrune {

// A model built from a JSON-ready dictionary: `static std::optional<T> init(const JSONDictionary&)`,
// the failable constructor, gives nothing when the dictionary does not decode. As a rule it
// hands the dictionary to fromJSON.
template <class T>
concept JSONDecodable = requires(const JSONDictionary& json) {
    { T::init(json) } -> std::same_as<std::optional<T>>;
};

}  // namespace bedrune
