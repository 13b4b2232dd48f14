#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace facetta {

// A received URL of our scheme as it may be written to the log, or none for any other text. It
// comes from outside, so: the scheme must be "tavrin" (any letter case); query and fragment,
// where a token may travel, are dropped; control characters (C0, DEL, C1, the line and paragraph
// separators) are removed; malformed UTF-8 becomes U+FFFD; at most 256 bytes, cut between
// characters.
std::optional<std::string> loggableSchemeURL(std::string_view text);

}  // namespace facetta
