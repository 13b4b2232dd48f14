/*
 * Builds requests from a route and a configuration and compares them with literal values; nothing
 * is sent, so no server runs here. The JSON tests call makeURLRequest, while the form tests go
 * through the MultipartTest fixture to makeMultipartURLRequest with a fixed boundary. The two
 * builders treat a route differently: the JSON one merges in the configuration's headers and adds
 * the query, the multipart one leaves out both, along with the JSON body. Bad input comes back as
 * an error in the std::expected result, so has_value() is asserted before value or error is read.
 * The last tests cover the boundary generator and the file name and type taken from a URL.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "TestSupport.h"
#include "codrel/CodrelError.h"
#include "codrel/MimeType.h"
#include "codrel/MultipartBody.h"
#include "codrel/PinningTrustPolicy.h"
#include "codrel/RequestBuilding.h"
#include "codrel/SessionFactory.h"
#include "platform/json/Json.h"
#include "testbed/TempDir.h"

namespace codrel {
namespace {

using test::HeaderConfiguration;
using test::TestRoute;
using test::url;
using Headers = std::map<std::string, std::string>;

std::string text(const std::optional<std::vector<std::uint8_t>>& bytes) {
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("<none>");
}

std::shared_ptr<HeaderConfiguration> configuration(const std::string& base,
                                                   std::optional<TextDictionary> headers = std::nullopt,
                                                   PinningMode mode = PinningMode::none()) {
    return std::make_shared<HeaderConfiguration>(url(base), make(SessionFactory::shared), std::move(mode),
                                                 std::move(headers));
}

// Header precedence rises from the JSON defaults to the configuration's headers to the route's. A
// row states just the headers it is about: an empty expectedHeaders checks none of them and does
// not mean that the request has none.
TEST(RequestBuildingTest, BuildsTheJSONRequestOfARoute) {
    // The two bytes 0x01 0x02 are the bits 000000 010000 0010, padded with two zero bits, which
    // Base64 writes as "AQI=".
    const auto bytes = nlohmann::json::binary_t(std::vector<std::uint8_t>{0x01, 0x02});
    const struct {
        std::string name;
        test::RouteFields route;
        std::optional<TextDictionary> configurationHeaders;
        // The path is appended to the base, not resolved like a relative link: ".../api/v2" with
        // "default/" gives ".../api/v2/default/", where relative resolution would have replaced
        // "v2".
        std::string base;
        // Escapes already in a path survive: "a b%2Fc~" becomes "a%20b%2Fc~", not "%252F". In a
        // query value the "&" of "a b&c" becomes "%26", since a bare one would start another
        // parameter.
        std::string expectedURL;
        std::string expectedMethod;
        Headers expectedHeaders;
        // Absent means that the request must carry no body at all, which is not the same as an
        // empty one.
        std::optional<nlohmann::json> expectedBody;
    } cases[] = {
        {"no path: the base address",
         {},
         {},
         "https://api.test/api/",
         "https://api.test/api/",
         "GET",
         {{"Accept", "application/json"}, {"Content-Type", "application/json"}},
         std::nullopt},
        {"a path keeps its final slash",
         {.routePath = "location/", .routeMethod = HTTPMethod::post},
         {},
         "https://api.test/api/",
         "https://api.test/api/location/",
         "POST",
         {},
         std::nullopt},
        {"a slash is added after a base without one",
         {.routePath = "default/"},
         {},
         "https://api.test/api/v2",
         "https://api.test/api/v2/default/",
         "GET",
         {},
         std::nullopt},
        {"a path is escaped, its escapes kept",
         {.routePath = "reset-password/a b%2Fc~"},
         {},
         "https://api.test/auth",
         "https://api.test/auth/reset-password/a%20b%2Fc~",
         "GET",
         {},
         std::nullopt},
        {"configuration headers replace the JSON ones",
         {.routePath = "x", .routeMethod = HTTPMethod::head},
         TextDictionary{{"Content-Type", "text/plain"}, {"User-Agent", "Tavrin/1"}},
         "https://api.test/",
         "https://api.test/x",
         "HEAD",
         {{"Accept", "application/json"}, {"Content-Type", "text/plain"}, {"User-Agent", "Tavrin/1"}},
         std::nullopt},
        {"route headers replace the configuration's",
         {.routePath = "x",
          .routeHeaders = TextDictionary{{"content-type", "text/xml"}, {"Authorization", "Bearer "}}},
         TextDictionary{{"Content-Type", "text/plain"}},
         "https://api.test/",
         "https://api.test/x",
         "GET",
         {{"Content-Type", "text/xml"}, {"Authorization", "Bearer "}},
         std::nullopt},
        {"bytes become Base64, other values stay",
         {.routePath = "x",
          .routeMethod = HTTPMethod::post,
          .body = nlohmann::json{{"blob", bytes}, {"text", "t"}, {"number", 3}, {"flag", true}}},
         {},
         "https://api.test/",
         "https://api.test/x",
         "POST",
         {},
         nlohmann::json{{"blob", "AQI="}, {"text", "t"}, {"number", 3}, {"flag", true}}},
        {"query and body together",
         {.routePath = "config/",
          .routeMethod = HTTPMethod::delete_,
          .body = nlohmann::json{{"ids", {1, 2}}},
          .query = TextDictionary{{"fields", "udp,wg"}, {"q", "a b&c"}}},
         {},
         "https://api.test/api/v2/",
         "https://api.test/api/v2/config/?fields=udp%2Cwg&q=a%20b%26c",
         "DELETE",
         {{"Accept", "application/json"}, {"Content-Type", "application/json"}},
         nlohmann::json{{"ids", {1, 2}}}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const auto request =
            makeURLRequest(TestRoute(row.route), *configuration(row.base, row.configurationHeaders));
        ASSERT_TRUE(request.has_value()) << request.error().description();
        EXPECT_EQ(request->url().absoluteString(), row.expectedURL);
        EXPECT_EQ(request->httpMethod(), row.expectedMethod);
        // The timeout, in seconds, and the cache policy are the same for all rows; the multipart
        // builder uses another cache policy.
        EXPECT_EQ(request->timeoutInterval().count(), 60.0);
        EXPECT_EQ(request->cachePolicy(), platform::URLRequestCachePolicy::useProtocolCachePolicy);
        // The lookup has to ignore letter case: a route's "content-type" replaces the
        // configuration's "Content-Type" and is then found under the second spelling.
        for (const auto& [name, value] : row.expectedHeaders) EXPECT_EQ(request->value(name), value) << name;
        if (row.expectedBody) {
            ASSERT_TRUE(request->httpBody().has_value());
            // Comparing parsed values instead of text keeps key order and spacing out of the test.
            EXPECT_EQ(platform::json::parse(*request->httpBody()).value(), *row.expectedBody);
        } else {
            EXPECT_FALSE(request->httpBody().has_value());
        }
    }
}

// The mode travels on the request as its trust policy, not on the session, so requests with
// different modes can use the one shared session.
TEST(RequestBuildingTest, CarriesTheConfigurationsPinningModeIntoTheHandshake) {
    const TestRoute route;
    const auto request = makeURLRequest(
        route, *configuration("https://api.test/", {}, PinningMode::certificates({"api.test"})));
    ASSERT_TRUE(request.has_value());
    // The cast gives null both for a request without a policy and for a policy of another type, so
    // the pointer is asserted before it is used.
    const auto* policy = dynamic_cast<const PinningTrustPolicy*>(request->serverTrustPolicy().get());
    ASSERT_NE(policy, nullptr);
    EXPECT_EQ(policy->pinningMode(), PinningMode::certificates({"api.test"}));
}

TEST(RequestBuildingTest, FailsWithoutARequest) {
    // Percent-escaping turns one 0xFF byte into three characters, so this value would grow to
    // 9,000,000 characters. The result must be a malformedURL error, not a shortened or altered
    // address.
    TestRoute tooLong({.routePath = "x", .query = TextDictionary{{"q", std::string(3'000'000, '\xFF')}}});
    const auto malformed = makeURLRequest(tooLong, *configuration("https://api.test/"));
    ASSERT_FALSE(malformed.has_value());
    ASSERT_NE(malformed.error().as<CodrelError>(), nullptr);
    EXPECT_EQ(malformed.error().as<CodrelError>()->kind(), CodrelError::Kind::malformedURL);

    // JSON has no way to write NaN, and nlohmann's own dump would put null in its place. The
    // builder must report an encoding error instead of sending a changed value.
    TestRoute notANumber({.routePath = "x", .body = nlohmann::json{{"value", std::nan("")}}});
    const auto unserialisable = makeURLRequest(notANumber, *configuration("https://api.test/"));
    ASSERT_FALSE(unserialisable.has_value());
    EXPECT_EQ(unserialisable.error().domain(), platform::json::kEncodingErrorDomain);

    // Bytes become Base64 only as a direct value of the body object, as in the "blob" row of the
    // table above. One level deeper they make the whole request fail.
    TestRoute nestedBytes(
        {.routePath = "x", .body = nlohmann::json{{"inner", {{"blob", nlohmann::json::binary_t({1})}}}}});
    EXPECT_FALSE(makeURLRequest(nestedBytes, *configuration("https://api.test/")).has_value());
}

// GoogleTest makes a new fixture for each test, so files written by one test are not seen by
// another.
class MultipartTest : public ::testing::Test {
protected:
    platform::URL write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        const auto path = folder_.path() / name;
        test::writeFile(path, bytes);
        return platform::URL::fileURL(path.string());
    }

    // The route carries a JSON body, a query and an Accept header that must not reach the form
    // request, plus X-Route, which must. The fixed boundary "B" lets the tests compare the body
    // byte for byte.
    std::expected<platform::URLRequest, platform::Error> build(
        std::optional<std::vector<MultipartParameter>> parameters) {
        TestRoute route({.routePath = "upload/",
                         .routeMethod = HTTPMethod::post,
                         .routeHeaders = TextDictionary{{"Accept", "text/html"}, {"X-Route", "1"}},
                         .body = nlohmann::json{{"ignored", true}},
                         .query = TextDictionary{{"ignored", "1"}},
                         .multipart = std::move(parameters)});
        return makeMultipartURLRequest(
            route, *configuration("https://api.test/", TextDictionary{{"X-Config", "1"}}), "B");
    }

    // Owns the files behind the URLs that write() returns, so those URLs stay usable until the
    // fixture is destroyed.
    testbed::TempDir folder_;
};

TEST_F(MultipartTest, WritesTheFormExactly) {
    const auto request = build(std::vector<MultipartParameter>{{"a", "1"}, {"b", "2"}});
    ASSERT_TRUE(request.has_value());
    // A delimiter's line break comes before it, so the body opens with an empty line and the
    // values "1" and "2" gain no trailing bytes. Each part is 52 bytes and the closing delimiter
    // 9, which makes a Content-Length of 113.
    const std::string expected =
        "\r\n--B\r\nContent-Disposition: form-data; name=a; \r\n\r\n1"
        "\r\n--B\r\nContent-Disposition: form-data; name=b; \r\n\r\n2"
        "\r\n--B--\r\n";
    EXPECT_EQ(text(request->httpBody()), expected);
    EXPECT_EQ(request->value("Content-Length"), std::to_string(expected.size()));
    EXPECT_EQ(request->value("Content-Type"), "multipart/form-data; boundary=B");
    // The builder's own Accept wins over the route's "text/html", while X-Route, which it does not
    // set itself, passes through. X-Config shows that the configuration's headers are not merged
    // here.
    EXPECT_EQ(request->value("Accept"), "application/json");
    EXPECT_EQ(request->value("X-Route"), "1");
    EXPECT_EQ(request->value("X-Config"), std::nullopt);
    EXPECT_EQ(request->url().absoluteString(), "https://api.test/upload/");
    EXPECT_EQ(request->httpMethod(), "POST");
    EXPECT_EQ(request->cachePolicy(), platform::URLRequestCachePolicy::reloadIgnoringLocalCacheData);
}

TEST_F(MultipartTest, EmptyAndAbsentLists) {
    // An empty list is still a form: the closing delimiter alone, 2 + 5 + 2 = 9 bytes.
    const auto empty = build(std::vector<MultipartParameter>{});
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(text(empty->httpBody()), "\r\n--B--\r\n");
    EXPECT_EQ(empty->value("Content-Length"), "9");

    // Without a list there is no form, so neither a body nor a Content-Length is set.
    const auto absent = build(std::nullopt);
    ASSERT_TRUE(absent.has_value());
    EXPECT_FALSE(absent->httpBody().has_value());
    EXPECT_FALSE(absent->value("Content-Length").has_value());
}

TEST_F(MultipartTest, FilePartsCarryNameAndType) {
    // The name is sent without its extension, and the type follows from that extension. The byte
    // 0x89 is not valid UTF-8 on its own, so the content has to be copied as raw bytes.
    const auto photo = write("photo.png", {0x89, 'P', 'N', 'G'});
    const auto request = build(std::vector<MultipartParameter>{{"file", photo}, {"note", "n"}});
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(text(request->httpBody()),
              "\r\n--B\r\nContent-Disposition: form-data; name=file; filename=photo\r\nContent-Type: "
              "image/png;\r\n\r\n"
              "\x89PNG"
              "\r\n--B\r\nContent-Disposition: form-data; name=note; \r\n\r\nn\r\n--B--\r\n");
}

TEST_F(MultipartTest, RefusesWhatItCannotWriteFaithfully) {
    // The first part is fine and the second names a file that does not exist: one unreadable part
    // fails the whole request instead of sending a form that lacks it.
    const auto missing = build(std::vector<MultipartParameter>{
        {"note", "n"}, {"file", platform::URL::fileURL((folder_.path() / "absent.png").string())}});
    ASSERT_FALSE(missing.has_value());
    EXPECT_TRUE(missing.error().is(platform::kPOSIXErrorDomain, ENOENT));

    // The folder exists but has no bytes to send, so the error is EISDIR, distinct from the ENOENT
    // above.
    const auto folder =
        build(std::vector<MultipartParameter>{{"file", platform::URL::fileURL(folder_.path().string())}});
    ASSERT_FALSE(folder.has_value());
    EXPECT_TRUE(folder.error().is(platform::kPOSIXErrorDomain, EISDIR));

    // This file exists and can be read, so its refusal below is due to the quote in its name.
    const auto quote = write("a\"b.txt", {'x'});
    for (const auto& parameters : {
             // Names are written into the header without quotes. A line break would therefore end
             // the header and start another, and "a; filename=x" would add a parameter of its own.
             // Such names are refused, not escaped.
             std::vector<MultipartParameter>{{"a\r\nContent-Type: text/html", "1"}},
             std::vector<MultipartParameter>{{"a\"", "1"}},
             std::vector<MultipartParameter>{{"a; filename=x", "1"}},
             std::vector<MultipartParameter>{{"file", quote}},
         }) {
        const auto refused = build(parameters);
        ASSERT_FALSE(refused.has_value()) << parameters.front().name;
        EXPECT_EQ(refused.error().domain(), kMultipartErrorDomain);
    }
}

TEST(MultipartBoundaryTest, IsAnUpperCaseVersionFourUUID) {
    const auto first = makeBoundary();
    const auto second = makeBoundary();
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    // The third group starts with the version digit 4; the fourth starts with 8, 9, A or B, whose
    // top two bits are the variant 10. regex_match must cover the whole string, so nothing may
    // precede "Boundary-" or follow the last group.
    const std::regex shape("Boundary-[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    EXPECT_TRUE(std::regex_match(*first, shape)) << *first;
}

// Both functions work from the URL's text, so none of these files has to exist. Just the last
// extension is cut off, as in "archive.tar"; its letter case does not matter, and a query is
// ignored. A leading dot starts a name, not an extension, and an unknown or missing extension
// falls back to application/octet-stream.
TEST(URLFileTypeTest, FileNameAndType) {
    const struct {
        std::string url;
        std::string fileName;
        std::string mimeType;
    } cases[] = {
        {"file:///tmp/archive.tar.gz", "archive.tar", "application/gzip"},
        {"file:///tmp/photo.PNG", "photo", "image/png"},
        {"https://host/path/report.pdf?x=1", "report", "application/pdf"},
        {"file:///tmp/noext", "noext", "application/octet-stream"},
        {"file:///tmp/.hidden", ".hidden", "application/octet-stream"},
        {"file:///tmp/odd.unknownext", "odd", "application/octet-stream"},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(fileName(url(row.url)), row.fileName) << row.url;
        EXPECT_EQ(mimeType(url(row.url)), row.mimeType) << row.url;
    }
}

}  // namespace
}  // namespace codrel
