#pragma once

#include <chrono>
#include <expected>
#include <optional>
#include <string_view>

#include "platform/error/Error.h"
#include "platform/urlsession/HTTPHeaders.h"

namespace parlon {

// The moment an answer's "Date" header names.
struct DateOutput {
    static constexpr std::string_view kTypeName = "DateOutput";

    std::optional<std::chrono::system_clock::time_point> date;

    // No "Date" (letter case ignored) gives no date; one that is not an HTTP date ("GMT" or a
    // numeric zone) is a data-corrupted decoding error at "Date".
    static std::expected<DateOutput, platform::Error> from(const platform::HTTPHeaders& headers);
};

}  // namespace parlon
