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

// Members of a file that read as no value: their JSON text, written back as it was, so that one
// damaged value costs that value alone and is kept for whoever looks at it. The same holds inside
// every dictionary that reads (a user's settings are one such value): its readable members read,
// and what did not read is kept under the key path of its dictionary. Inside an array an
// unreadable element makes the whole array unreadable, as positions cannot be kept apart.
struct UnreadableMembers {
    // By key, the members that did not read.
    std::map<std::string, std::string, std::less<>> texts;
    // By key, the members that read as dictionaries holding unreadable members of their own.
    std::map<std::string, UnreadableMembers, std::less<>> within;

    bool empty() const { return texts.empty() && within.empty(); }
};

struct DefaultsFileContents {
    DefaultsValue::Dictionary values;
    UnreadableMembers unreadable;
    // One "<key path>: <why>" for each unreadable member, the keys of a path joined by ".".
    std::vector<std::string> problems;
};

std::string encodeDefaultsFile(const DefaultsValue::Dictionary& values,
                               const UnreadableMembers& unreadable = {});

// The suite's values, or why the text is not such a file at all (not JSON, not an object).
std::expected<DefaultsFileContents, std::string> decodeDefaultsFile(std::string_view text);

// Why the file cannot hold the value so that it reads back (a date too far from 1970 for the
// file's microseconds, values nested too deeply); none when it can. Reading applies the same
// bounds, so that whatever reads can be stored again.
std::optional<std::string> whyNotStorable(const DefaultsValue& value);

// The unreadable members of `kept` that stay when `value` replaces the value they were in: those
// whose dictionary `value` still has and whose own key it does not set.
UnreadableMembers unreadableKeptUnder(const UnreadableMembers& kept, const DefaultsValue& value);

}  // namespace platform
