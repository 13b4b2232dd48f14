#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "codrel/CodrelError.h"
#include "codrel/HTTPMethod.h"
#include "codrel/MimeType.h"
#include "codrel/NetworkConnectionError.h"
#include "codrel/PinningMode.h"

namespace codrel {
namespace {

TEST(HTTPMethodTest, FromRawMatchesExactly) {
    EXPECT_EQ(fromRaw("get"), std::nullopt);
    EXPECT_EQ(fromRaw("DELETE"), HTTPMethod::delete_);
    EXPECT_EQ(fromRaw("POST"), HTTPMethod::post);
    for (const auto method : kHTTPMethodAllCases) EXPECT_EQ(fromRaw(rawValue(method)), method);
}

TEST(MimeTypeTest, FromFirstByte) {
    const struct {
        std::vector<std::uint8_t> bytes;
        std::string_view expected;
    } cases[] = {
        {{}, "application/octet-stream"},
        {{0x25, 0x50}, "application/pdf"},
        {{0x89, 0x50}, "image/png"},
        {{0xFF}, "image/jpeg"},
        {{0x47}, "image/gif"},
        {{0x49}, "image/tiff"},
        {{0x4D}, "image/tiff"},
        {{0xD0}, "application/vnd"},
        {{0x46}, "text/plain"},
        {{0x00, 0x89}, "application/octet-stream"},
    };
    for (const auto& row : cases) EXPECT_EQ(mimeType(row.bytes), row.expected) << int(row.bytes.size());
}

TEST(MimeTypeTest, FromExtension) {
    EXPECT_EQ(typeIdentifier("PNG"), "public.png");
    EXPECT_EQ(typeIdentifier("unheard-of"), std::nullopt);
    EXPECT_EQ(mimeTypeForExtension("jpeg"), "image/jpeg");
    EXPECT_EQ(mimeTypeForExtension(""), "application/octet-stream");
}

TEST(NetworkConnectionErrorTest, OnlyURLLoadingCodesOfLostNetwork) {
    const struct {
        platform::Error error;
        bool expected;
    } cases[] = {
        {platform::Error("NSURLErrorDomain", -1009, "offline"), true},
        {platform::Error("NSURLErrorDomain", -1001, "timed out"), true},
        {platform::Error("NSURLErrorDomain", -1020, "data not allowed"), true},
        {platform::Error("NSURLErrorDomain", -999, "cancelled"), false},
        {platform::Error("NSURLErrorDomain", -1202, "untrusted"), false},
        {platform::Error("NSPOSIXErrorDomain", -1009, "other domain"), false},
        {CodrelError::networkConnectionLost().error(), false},
        {CodrelError::badResponse().error(), false},
    };
    for (const auto& row : cases)
        EXPECT_EQ(networkConnectionError(row.error), row.expected) << row.error.description();
}

TEST(PinningModeTest, HostsCompareLikeDNSNames) {
    const auto mode = PinningMode::certificates({"API.example.com", "other.test."});
    const struct {
        std::string host;
        bool listed;
    } cases[] = {
        {"api.example.com", true}, {"Api.Example.Com.", true}, {"other.test", true},
        {"example.com", false},    {"api.example.co", false},  {"", false},
    };
    for (const auto& row : cases) EXPECT_EQ(mode.lists(row.host), row.listed) << row.host;
    EXPECT_FALSE(PinningMode::none().lists("api.example.com"));
    EXPECT_FALSE(PinningMode::certificates({}).lists("api.example.com"));
}

TEST(PinningModeTest, KeyTellsModesApartThatDecideDifferently) {
    EXPECT_EQ(PinningMode::certificates({"A.test", "b.test"}).key(),
              PinningMode::certificates({"b.test.", "a.test"}).key());
    EXPECT_NE(PinningMode::certificates({"a.test"}).key(), PinningMode::certificates({"b.test"}).key());
    EXPECT_NE(PinningMode::certificates({}).key(), PinningMode::none().key());
}

}  // namespace
}  // namespace codrel
