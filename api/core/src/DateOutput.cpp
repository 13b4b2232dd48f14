/*
 * Reads the "Date" header of an answer. A missing header is a success without a date, while a text
 * the parser rejects is a decoding error, so callers can tell the two apart.
 */
#include "parlon/DateOutput.h"

#include "bedrune/Iso8601Full.h"
#include "platform/json/DecodingError.h"

namespace parlon {

std::expected<DateOutput, platform::Error> DateOutput::from(const platform::HTTPHeaders& headers) {
    const auto text = headers.value("Date");
    if (!text) return DateOutput{};
    const auto date = bedrune::iso8601Full::parse(*text);
    if (!date) {
        return std::unexpected(platform::Error::from(
            platform::json::DecodingError{platform::json::DecodingErrorKind::dataCorrupted, "Date",
                                          "Date string does not match format expected by formatter."}));
    }
    return DateOutput{.date = *date};
}

}  // namespace parlon
