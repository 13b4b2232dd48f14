/*
 * Tests the small value helpers that need no server: HTTP method names, MIME types guessed from
 * content or from a file extension, the check for a lost network, and the host list of a pinning
 * mode. Most tests are tables of inputs with expected answers. The MIME tests also compare two
 * independent routes to one answer, so the content guess and the extension lookup cannot drift
 * apart for the listed kinds.
 */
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

// Matching is case-sensitive, so "get" names no method. The loop then takes each method to its
// text and back.
TEST(HTTPMethodTest, FromRawMatchesExactly) {
    EXPECT_EQ(fromRaw("get"), std::nullopt);
    EXPECT_EQ(fromRaw("DELETE"), HTTPMethod::delete_);
    EXPECT_EQ(fromRaw("POST"), HTTPMethod::post);
    for (const auto method : kHTTPMethodAllCases) EXPECT_EQ(fromRaw(rawValue(method)), method);
}

// The leading bytes of real files of each kind: the type guessed from the content must be the
// one the file's extension names.
TEST(MimeTypeTest, ContentOfARealFileAgreesWithItsExtension) {
    const struct {
        std::string extension;
        std::vector<std::uint8_t> leadingBytes;
    } files[] = {
        {.extension = "png", .leadingBytes = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}},
        {.extension = "jpg", .leadingBytes = {0xFF, 0xD8, 0xFF, 0xE0}},
        {.extension = "jpeg", .leadingBytes = {0xFF, 0xD8, 0xFF, 0xE1}},
        {.extension = "gif", .leadingBytes = {'G', 'I', 'F', '8', '9', 'a'}},
        {.extension = "tif", .leadingBytes = {'I', 'I', '*', 0x00}},
        {.extension = "tiff", .leadingBytes = {'M', 'M', 0x00, '*'}},
        {.extension = "pdf", .leadingBytes = {'%', 'P', 'D', 'F', '-', '1', '.', '7'}},
    };
    for (const auto& file : files) {
        // Neither side is written out here; the test asks that both lookups agree, whatever the
        // type is called.
        EXPECT_EQ(mimeType(file.leadingBytes), mimeTypeForExtension(file.extension)) << file.extension;
    }
}

// Whatever the first byte, the answer is a MIME type ("type/subtype"); only the first byte
// counts; no content, or content of no known kind, is an octet stream.
TEST(MimeTypeTest, EveryGuessIsAMimeTypeFromTheFirstByteAlone) {
    for (int first = 0; first < 256; ++first) {
        const std::vector<std::uint8_t> one{static_cast<std::uint8_t>(first)};
        const auto type = mimeType(one);
        const auto slash = type.find('/');
        ASSERT_NE(slash, std::string_view::npos) << first;
        // A slash above 0 leaves room for a type, and slash + 1 below the size leaves room for a
        // subtype. For "image/png" the slash is at 5 and the size is 9, so 6 < 9 holds.
        EXPECT_GT(slash, 0u) << first;
        EXPECT_LT(slash + 1, type.size()) << first;
        EXPECT_EQ(type.find('/', slash + 1), std::string_view::npos) << first;
        // The added bytes include 0xFF and 0x89, which open JPEG and PNG files, so a guess that
        // looked past the first byte would change its answer.
        EXPECT_EQ(mimeType({static_cast<std::uint8_t>(first), 0x00, 0xFF, 0x89}), type) << first;
    }
    EXPECT_EQ(mimeType(std::vector<std::uint8_t>{}), "application/octet-stream");
    EXPECT_EQ(mimeType(std::vector<std::uint8_t>{'P', 'K', 0x03, 0x04}), "application/octet-stream");
    // PNG's first byte in second place must not count.
    EXPECT_EQ(mimeType(std::vector<std::uint8_t>{0x00, 0x89}), "application/octet-stream");
}

TEST(MimeTypeTest, ExtensionsMapThroughTheirTypeIdentifier) {
    // Spellings of one kind of file share one identifier and one MIME type, in any letter case.
    const std::vector<std::vector<std::string>> spellings = {
        {"png", "PNG"},          {"jpg", "jpeg", "JPG", "Jpeg"},
        {"tif", "tiff", "TIFF"}, {"htm", "html", "HTML"},
        {"txt", "TXT"},          {"pdf", "PDF"},
    };
    // The first spelling sets the expected identifier and type, and the others have to match it.
    for (const auto& names : spellings) {
        const auto identifier = typeIdentifier(names.front());
        ASSERT_TRUE(identifier.has_value()) << names.front();
        const auto type = mimeTypeForExtension(names.front());
        // Without this check a group would also pass if all its spellings fell back to the octet
        // stream.
        EXPECT_NE(type, "application/octet-stream") << names.front();
        EXPECT_NE(type.find('/'), std::string_view::npos) << names.front();
        for (const auto& name : names) {
            EXPECT_EQ(typeIdentifier(name), identifier) << name;
            EXPECT_EQ(mimeTypeForExtension(name), type) << name;
        }
    }
    // An extension the table does not know, or none, falls back to an octet stream.
    for (const std::string unknown : {"unheard-of", "", "png.", ".png", "pngx"}) {
        EXPECT_EQ(typeIdentifier(unknown), std::nullopt) << unknown;
        EXPECT_EQ(mimeTypeForExtension(unknown), "application/octet-stream") << unknown;
    }
    EXPECT_EQ(typeIdentifier("PNG"), "public.png");
}

// A file's URL gives the same answers as its extension.
TEST(MimeTypeTest, AFileURLIsTypedByItsLastExtension) {
    // The dot in the folder name must not count, and of the two extensions just the last is split
    // off, so the file name keeps ".tar".
    const auto url = platform::URL::fileURL("/tmp/photos.d/holiday.tar.JPG");
    EXPECT_EQ(pathExtension(url), "JPG");
    EXPECT_EQ(fileName(url), "holiday.tar");
    EXPECT_EQ(typeIdentifier(url), typeIdentifier("jpg"));
    EXPECT_EQ(mimeType(url), "image/jpeg");
    // A leading dot belongs to the name of a hidden file, so there is no extension and the type
    // falls back.
    const auto hidden = platform::URL::fileURL("/tmp/.profile");
    EXPECT_EQ(pathExtension(hidden), "");
    EXPECT_EQ(typeIdentifier(hidden), std::nullopt);
    EXPECT_EQ(mimeType(hidden), "application/octet-stream");
}

// Both domain and code decide. Code -1009 counts in the URL loading domain and not in the POSIX
// one, and among URL loading codes a cancelled request or an untrusted server is not a lost
// network. The library's own networkConnectionLost is false too, since it travels in another
// domain.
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
    // One entry has capitals and the other a trailing dot, so normalizing is tested on the list as
    // well as on the host asked about.
    const auto mode = PinningMode::certificates({"API.example.com", "other.test."});
    // Whole names are compared: listing "API.example.com" covers neither its parent "example.com"
    // nor the shorter "api.example.co".
    const struct {
        std::string host;
        bool listed;
    } cases[] = {
        {"api.example.com", true}, {"Api.Example.Com.", true}, {"other.test", true},
        {"example.com", false},    {"api.example.co", false},  {"", false},
    };
    for (const auto& row : cases) EXPECT_EQ(mode.lists(row.host), row.listed) << row.host;
    // Mode none and an empty list both list no host, so this call cannot tell them apart; the key
    // can.
    EXPECT_FALSE(PinningMode::none().lists("api.example.com"));
    EXPECT_FALSE(PinningMode::certificates({}).lists("api.example.com"));
}

TEST(PinningModeTest, KeyTellsModesApartThatDecideDifferently) {
    // Order, letter case and a trailing dot do not change which hosts are pinned, so they must not
    // change the key, or equal policies would not share connections.
    EXPECT_EQ(PinningMode::certificates({"A.test", "b.test"}).key(),
              PinningMode::certificates({"b.test.", "a.test"}).key());
    EXPECT_NE(PinningMode::certificates({"a.test"}).key(), PinningMode::certificates({"b.test"}).key());
    // Both list nothing but decide differently: none evaluates the chain itself, while an empty
    // list leaves the challenge to default handling. One common key would mix their connections.
    EXPECT_NE(PinningMode::certificates({}).key(), PinningMode::none().key());
}

}  // namespace
}  // namespace codrel
