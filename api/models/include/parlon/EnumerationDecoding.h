#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/RawValueEnumeration.h"
#include "platform/json/DecodingContext.h"
#include "platform/json/DecodingError.h"

namespace parlon {

// Reads one JSON integer as an enumeration with integer raw values. An integer outside the
// enumeration fails the record that holds it with dataCorrupted, naming the enumeration and the
// integer; the backend adding a case is a fault of the answer, never a stop.
template <platform::RawValueEnumeration E>
requires std::same_as<typename platform::RawValues<E>::RawValue, std::int64_t> E
decodeEnumeration(const platform::json::DecodingContext& context) {
    const auto raw = context.value<std::int64_t>();
    if (context.failed()) return E{};
    if (const auto value = platform::fromRaw<E>(raw)) return *value;
    context.fail(platform::json::DecodingErrorKind::dataCorrupted,
                 "Cannot initialize " + std::string(platform::RawValues<E>::kTypeName) +
                     " from invalid Int value " + std::to_string(raw));
    return E{};
}

}  // namespace parlon
