#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "platform/json/DecodingContext.h"

namespace bedrune::iso8601Full {

// The date form of HTTP headers and of the backend: "Sun, 06 Nov 1994 08:49:37 +0000", English
// names, UTC. The functions keep no state, so any thread may call them.

std::string format(std::chrono::system_clock::time_point date);

// Reads a numeric zone offset ("+0000", "-0130") or "GMT", as real "Date" headers end; nothing
// for any other text. The weekday must be a weekday's name but is not checked against the date.
std::optional<std::chrono::system_clock::time_point> parse(std::string_view text);

// A decoder of one date given as text in this form, for records' decoders:
//     .date = c.required("date", bedrune::iso8601Full::decodeDate),
std::chrono::system_clock::time_point decodeDate(const platform::json::DecodingContext& context);

}  // namespace bedrune::iso8601Full
