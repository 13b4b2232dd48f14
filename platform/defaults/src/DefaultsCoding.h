#pragma once

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/defaults/DefaultsValue.h"

namespace platform {

// The text of a suite's file: one JSON object of the suite's keys. Kinds that JSON lacks are
// tagged objects of one member:
//   bytes                    {"$data": "<Base64>"}
//   dates                    {"$date": <seconds since 1970, to the microsecond>}
//   non-finite doubles       {"$double": "nan" | "inf" | "-inf"}
//   a dictionary that would read as one of these tags   {"$dictionary": {...}}

// Members of a file that read as no value, by key: their JSON text, written back as it was, so
// that one damaged value costs that value alone and is kept for whoever looks at it.
using UnreadableMembers = std::map<std::string, std::string, std::less<>>;

struct DefaultsFileContents {
    DefaultsValue::Dictionary values;
    UnreadableMembers unreadable;
    // One "<key>: <why>" for each unreadable member.
    std::vector<std::string> problems;
};

std::string encodeDefaultsFile(const DefaultsValue::Dictionary& values,
                               const UnreadableMembers& unreadable = {});

// The suite's values, or why the text is not such a file at all (not JSON, not an object).
std::expected<DefaultsFileContents, std::string> decodeDefaultsFile(std::string_view text);

// Why the file cannot hold the value so that it reads back (a date too far from 1970 for the
// file's microseconds, values nested too deeply); none when it can.
std::optional<std::string> whyNotStorable(const DefaultsValue& value);

}  // namespace platform
