#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// The most bytes of one outside text that a log line carries.
inline constexpr std::size_t kLoggableTextBytes = 256;

// Text from outside the program (a URL or file it was handed, a key from the network, an answer's
// header) as it may stand in a log line or a footprint:
// - a URL (a text that starts with a scheme and ":") loses its user part, query and fragment,
//   where passwords and tokens travel; scheme, host and path stay;
// - control characters (C0, DEL, C1, the line and paragraph separators) are escaped as \u{XX},
//   so that no line can be ended or forged; malformed UTF-8 shows as U+FFFD;
// - at most `maximumBytes` bytes of the result, cut between characters, "…" marking a cut.
// Every log line and footprint that quotes outside text takes it through here.
std::string loggableText(std::string_view text, std::size_t maximumBytes = kLoggableTextBytes);

}  // namespace platform
