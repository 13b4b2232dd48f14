#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "platform/defaults/DefaultsValue.h"

namespace platform {

// The text of a suite's file: one JSON object of the suite's keys. Kinds that JSON lacks are
// tagged objects of one member:
//   bytes                    {"$data": "<Base64>"}
//   dates                    {"$date": <seconds since 1970, to the microsecond>}
//   non-finite doubles       {"$double": "nan" | "inf" | "-inf"}
//   a dictionary that would read as one of these tags   {"$dictionary": {...}}
std::string encodeDefaultsFile(const DefaultsValue::Dictionary& values);

// The suite's values, or why the text is not such a file.
std::expected<DefaultsValue::Dictionary, std::string> decodeDefaultsFile(std::string_view text);

}  // namespace platform
