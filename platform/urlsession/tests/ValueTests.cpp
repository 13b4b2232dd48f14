/*
 * Checks the value types around a request without any network traffic: URLs, header lists,
 * requests, error codes and the cookie jar. Each test builds its own objects and compares them
 * with literal results, so the tests share no state and can run in any order. Where many inputs
 * follow one rule, a local table of rows is looped over.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "../src/CurlErrors.h"
#include "platform/urlsession/HTTPCookieStorage.h"
#include "platform/urlsession/HTTPHeaders.h"
#include "platform/urlsession/URL.h"
#include "platform/urlsession/URLError.h"
#include "platform/urlsession/URLRequest.h"

namespace urlsession_tests {
namespace {

using platform::HTTPHeaders;
using platform::URL;
using platform::URLQueryItem;

TEST(URLValue, ParsesAbsoluteURLsOnly) {
    // For a row that is not valid the members after the flag are placeholders: the loop goes on to
    // the next row before it reads them.
    struct Row {
        const char* text;
        bool valid;
        const char* scheme;
        const char* host;
        std::optional<int> port;
        const char* path;
        std::optional<std::string> query;
    };
    // The rows fix what parsing leaves alone and what it changes: the host keeps its capitals, a
    // missing path becomes "/", an IPv6 host loses its brackets, and "%20" stays encoded in the
    // path.
    const Row rows[] = {
        {"https://API.Example.com/v1/users?id=7", true, "https", "API.Example.com", std::nullopt, "/v1/users",
         std::string("id=7")},
        {"http://127.0.0.1:8080", true, "http", "127.0.0.1", 8080, "/", std::nullopt},
        {"https://[::1]:443/a%20b/", true, "https", "::1", 443, "/a%20b/", std::nullopt},
        {"file:///tmp/photo.png", true, "file", "", std::nullopt, "/tmp/photo.png", std::nullopt},
        {"/relative/path", false, "", "", std::nullopt, "", std::nullopt},
        {"not a url", false, "", "", std::nullopt, "", std::nullopt},
        {"", false, "", "", std::nullopt, "", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        const auto url = URL::parse(row.text);
        // Stops the test on a mismatch, so a URL that was wrongly refused or accepted is not
        // examined any further.
        ASSERT_EQ(url.has_value(), row.valid);
        if (!url) {
            continue;
        }
        EXPECT_EQ(url->scheme(), row.scheme);
        EXPECT_EQ(url->host(), row.host);
        EXPECT_EQ(url->port(), row.port);
        EXPECT_EQ(url->path(), row.path);
        EXPECT_EQ(url->query(), row.query);
    }
    // Neither URL names a port, so the number comes from the scheme. port() is different: it stays
    // empty unless the text has one.
    EXPECT_EQ(URL::parse("https://h/")->effectivePort(), 443);
    EXPECT_EQ(URL::parse("http://h/")->effectivePort(), 80);
}

TEST(URLValue, QueryItemsKeepTheirOrderAndAreEncoded) {
    const auto base = URL::parse("https://h.test/api/location/?old=1");
    ASSERT_TRUE(base);
    // An item without a value and one with an empty value are kept apart: the first is written as
    // "flag", the second as "empty=".
    const std::vector<URLQueryItem> items = {
        {"zeta", "last but first"}, {"a&b", "x=y"}, {"flag", std::nullopt}, {"empty", ""}, {"ü", "+/?"}};
    // The new items replace "old=1". Inside an item, "&" becomes %26 and "=" becomes %3D so that
    // they cannot be taken for separators, a space becomes %20, and "ü" becomes its two UTF-8
    // bytes, %C3%BC.
    const auto url = base->settingQueryItems(items);
    ASSERT_TRUE(url);
    EXPECT_EQ(
        url->absoluteString(),
        "https://h.test/api/location/?zeta=last%20but%20first&a%26b=x%3Dy&flag&empty=&%C3%BC=%2B%2F%3F");
    // Reading the items back must undo the encoding exactly, including the difference between no
    // value and an empty one.
    EXPECT_EQ(url->queryItems(), items);
    EXPECT_EQ(url->path(), "/api/location/");
    // An empty list removes the query altogether, so the old one does not linger.
    EXPECT_FALSE(base->settingQueryItems({})->query());
}

TEST(URLValue, ResolvesRedirectTargetsAndFilePaths) {
    const auto base = URL::parse("https://h.test/a/b?q=1");
    // A leading slash replaces the whole path, while "d" replaces only the last segment, turning
    // /a/b into /a/d. The query of the base is dropped in both cases.
    EXPECT_EQ(base->resolving("/c")->absoluteString(), "https://h.test/c");
    EXPECT_EQ(base->resolving("d")->absoluteString(), "https://h.test/a/d");
    EXPECT_EQ(base->resolving("http://other.test/x")->absoluteString(), "http://other.test/x");
    // In contrast to resolving(), this keeps the query. The path is taken as already encoded, so
    // %2F does not turn into %252F.
    EXPECT_EQ(base->settingPath("/v2/x%2Fy")->absoluteString(), "https://h.test/v2/x%2Fy?q=1");

    // Takes a plain file path, space included, and decodedPath() has to give back the same text.
    const auto file = URL::fileURL("/tmp/my files/archive.tar.gz");
    EXPECT_EQ(file.scheme(), "file");
    EXPECT_EQ(file.decodedPath(), "/tmp/my files/archive.tar.gz");
    EXPECT_EQ(file.lastPathComponent(), "archive.tar.gz");
}

TEST(Headers, KeepOrderAndSpellingAndJoinRepeatedFields) {
    HTTPHeaders headers;
    headers.add("Set-Cookie", "a=1");
    headers.add("content-type", "application/json");
    headers.add("SET-COOKIE", "b=2");
    EXPECT_EQ(headers.value("set-cookie"), "a=1, b=2");
    EXPECT_EQ(headers.value("Content-Type"), "application/json");
    EXPECT_FALSE(headers.value("Content-Length"));
    EXPECT_EQ(headers.fields(),
              (std::vector<HTTPHeaders::Field>{
                  {"Set-Cookie", "a=1"}, {"content-type", "application/json"}, {"SET-COOKIE", "b=2"}}));
    // Merging puts repeated fields at the place of the first one and under its spelling, while
    // fields() above still shows all three entries.
    EXPECT_EQ(headers.merged(), (std::vector<HTTPHeaders::Field>{{"Set-Cookie", "a=1, b=2"},
                                                                 {"content-type", "application/json"}}));

    // Replaces both earlier entries with one, which takes the place of the first and the new
    // spelling, so three fields become two.
    headers.set("Set-cookie", "c=3");
    EXPECT_EQ(headers.fields(),
              (std::vector<HTTPHeaders::Field>{{"Set-cookie", "c=3"}, {"content-type", "application/json"}}));
    headers.remove("CONTENT-TYPE");
    EXPECT_EQ(headers.size(), 1u);
    EXPECT_TRUE(headers.contains("set-COOKIE"));
}

TEST(Request, SetValueReplacesAnyCaseAndNoValueRemoves) {
    platform::URLRequest request(*URL::parse("https://h.test/"));
    EXPECT_EQ(request.httpMethod(), "GET");
    EXPECT_EQ(request.timeoutInterval(), platform::URLRequest::Seconds(60));
    request.setValue("application/json", "Content-Type");
    // Replaces the earlier value although the case differs, and the spelling of the latest call is
    // the one that stays.
    request.setValue("text/plain", "content-type");
    EXPECT_EQ(request.allHTTPHeaderFields().fields(),
              (std::vector<HTTPHeaders::Field>{{"content-type", "text/plain"}}));
    request.setValue(std::nullopt, "CONTENT-TYPE");
    EXPECT_TRUE(request.allHTTPHeaderFields().empty());
}

TEST(URLErrorValue, CarriesTheDomainCodeAndASentence) {
    const auto error = platform::makeURLError(platform::URLErrorNotConnectedToInternet);
    // The domain and number are written out, so a changed constant would be noticed here.
    EXPECT_TRUE(error.is("NSURLErrorDomain", -1009));
    EXPECT_EQ(error.description(), "The Internet connection appears to be offline.");
    EXPECT_EQ(platform::makeURLError(platform::URLErrorCancelled).description(),
              "The request was cancelled.");
}

TEST(URLErrorValue, LibcurlResultsMapToTheTable) {
    struct Row {
        CURLcode result;
        long osErrno;
        std::int64_t code;
    };
    // The errno matters where a connection failed: a refused one means that the host cannot be
    // reached (-1004), an unreachable network that the device is offline (-1009).
    const Row rows[] = {
        {CURLE_COULDNT_RESOLVE_HOST, 0, -1003},
        {CURLE_COULDNT_CONNECT, ECONNREFUSED, -1004},
        {CURLE_COULDNT_CONNECT, ENETUNREACH, -1009},
        {CURLE_OPERATION_TIMEDOUT, 0, -1001},
        {CURLE_SEND_ERROR, 0, -1005},
        {CURLE_RECV_ERROR, 0, -1005},
        {CURLE_GOT_NOTHING, 0, -1005},
        {CURLE_PARTIAL_FILE, 0, -1005},
        {CURLE_SSL_CONNECT_ERROR, 0, -1200},
        {CURLE_PEER_FAILED_VERIFICATION, 0, -1202},
        {CURLE_TOO_MANY_REDIRECTS, 0, -1007},
        {CURLE_UNSUPPORTED_PROTOCOL, 0, -1002},
        {CURLE_URL_MALFORMAT, 0, -1000},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(platform::detail::urlErrorCode(row.result, row.osErrno), row.code)
            << curl_easy_strerror(row.result);
    }
}

TEST(CookieJar, MergeAppliesOnlyWhatOneTransferChanged) {
    auto jar = platform::HTTPCookieStorage::create();
    const platform::HTTPCookie a{.name = "a", .value = "1", .domain = "h.test"};
    const platform::HTTPCookie b{.name = "b", .value = "1", .domain = "h.test"};
    const platform::HTTPCookie c{.name = "c", .value = "1", .domain = "h.test"};
    jar->setCookie(a);
    jar->setCookie(b);
    // Snapshot of the jar as a transfer would see it at its start, holding a and b. merge()
    // compares it with the cookies left at the end, here only b: a is gone, so it is deleted; b is
    // unchanged, so the jar's newer value 2 stays; c was in neither list, so it is left alone.
    const auto before = jar->cookies();
    // Meanwhile another transfer stored c and changed b.
    jar->setCookie(c);
    // Same name and domain as b, so storing it replaces b and adds no further cookie.
    auto b2 = b;
    b2.value = "2";
    jar->setCookie(b2);
    // This transfer deleted a and left b as it was.
    jar->merge(before, {b});
    EXPECT_EQ(jar->cookies(), (std::vector<platform::HTTPCookie>{b2, c}));
}

}  // namespace
}  // namespace urlsession_tests
