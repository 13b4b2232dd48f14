/*
 * Checks percentEncoded and percentDecoded with tables of exact input and output. Encoding is
 * tried with four character sets that differ in the marks they pass and in how they treat an
 * existing escape; decoding has a single rule and reports malformed input as no value.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/urlsession/PercentEncoding.h"

namespace urlsession_tests {
namespace {

using platform::PercentEncodingSet;

struct EncodingRow {
    const char* name;
    // A reference to one of the library's sets, so the set has to outlive the table.
    const PercentEncodingSet& allowed;
    std::string text;
    std::string encoded;
};

// Every set keeps letters and digits and escapes bytes outside ASCII with upper-case digits;
// they differ in the marks they pass and in what they do with an escape already written.
TEST(PercentEncoding, EachSetPassesItsOwnCharacters) {
    // The percent sign is followed by a space, so it does not start an escape. That is why even
    // the route path set, which keeps written escapes, turns it into %25.
    const std::string marks = "-._~!$&'()*+,;=:@/?#[]% ";
    // For data sets the percent sign is escaped again: 50%2F50 becomes 50%252F50. The route path
    // set keeps a%2Fb%2f as written, including the lower-case digit, but in "a%2 %zz %" none of
    // the signs has two hex digits after it, so each becomes %25.
    const EncodingRow rows[] = {
        {.name = "query value",
         .allowed = platform::kQueryValueAllowed,
         .text = "aZ09" + marks,
         .encoded = "aZ09-._~%21%24%26%27%28%29%2A%2B%2C%3B%3D%3A%40%2F%3F%23%5B%5D%25%20"},
        {.name = "query value, an escape is data",
         .allowed = platform::kQueryValueAllowed,
         .text = "50%2F50",
         .encoded = "50%252F50"},
        {.name = "path segment",
         .allowed = platform::kPathSegmentAllowed,
         .text = "to/k?n#%",
         .encoded = "to%2Fk%3Fn%23%25"},
        {.name = "route path",
         .allowed = platform::kRoutePathAllowed,
         .text = "aZ09" + marks,
         .encoded = "aZ09-._~!$&'()*+,;=:@/%3F%23%5B%5D%25%20"},
        {.name = "route path keeps a written escape",
         .allowed = platform::kRoutePathAllowed,
         .text = "reset/a%2Fb%2f",
         .encoded = "reset/a%2Fb%2f"},
        {.name = "route path, no escape at the end or with a non-digit",
         .allowed = platform::kRoutePathAllowed,
         .text = "a%2 %zz %",
         .encoded = "a%252%20%25zz%20%25"},
        {.name = "file path",
         .allowed = platform::kFilePathAllowed,
         .text = "/tmp/aZ09" + marks,
         .encoded = "/tmp/aZ09-._~!$&'()*+,%3B=:@/%3F%23%5B%5D%25%20"},
        {.name = "file path, an escape is data",
         .allowed = platform::kFilePathAllowed,
         .text = "/a%20b",
         .encoded = "/a%2520b"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(platform::percentEncoded(row.text, row.allowed), row.encoded);
    }
}

TEST(PercentEncoding, BytesOutsideASCIIAndControlsAreEscaped) {
    for (const auto* allowed : {&platform::kQueryValueAllowed, &platform::kPathSegmentAllowed,
                                &platform::kRoutePathAllowed, &platform::kFilePathAllowed}) {
        // The explicit length of 6 is needed because the text contains a zero byte; built from the
        // pointer alone, the string would end before it and lose the last two bytes.
        EXPECT_EQ(platform::percentEncoded(std::string("\xC3\xBC\r\n\0\x7F", 6), *allowed),
                  "%C3%BC%0D%0A%00%7F");
        EXPECT_EQ(platform::percentEncoded("", *allowed), "");
    }
}

TEST(PercentEncoding, DecodingTakesEveryEscapeAndRefusesABrokenOne) {
    const struct {
        std::string text;
        // No value means refused, which differs from the empty string that empty input decodes to.
        std::optional<std::string> decoded;
    } rows[] = {
        {"/tmp/a%20b.morvik", "/tmp/a b.morvik"},
        {"%C3%bc%0D%0a%00%7F", std::string("\xC3\xBC\r\n\0\x7F", 6)},
        {"50%2525", "50%25"},
        {"plain", "plain"},
        {"", ""},
        {"%", std::nullopt},
        {"a%2", std::nullopt},
        {"%zz", std::nullopt},
    };
    // Decoding is a single pass: 50%2525 gives 50%25, not 50%. Hex digits of either case are
    // taken, and one broken escape refuses the whole text.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(platform::percentDecoded(row.text), row.decoded);
    }
}

}  // namespace
}  // namespace urlsession_tests
