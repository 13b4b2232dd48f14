/*
 * These tests build requests from routes without sending them and compare method, path, headers,
 * body and query with expected values. A table holds the routes of the three end point types, and
 * each row names the host configuration under which its route is built. Further tests cover the
 * parts the table keeps fixed: the user agent, the base paths of the configurations, the tokens a
 * password reset route accepts, and the raw texts of the server configuration types.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "codrel/CodrelError.h"
#include "codrel/RequestBuilding.h"
#include "parlon/APIConfiguration.h"
#include "parlon/APIEndPoint.h"
#include "parlon/APIv2Endpoint.h"
#include "parlon/AuthorizationConfiguration.h"
#include "parlon/AuthorizationEndPoint.h"
#include "parlon/ServerConfigType.h"

namespace parlon {
namespace {

using codrel::PinningMode;
using codrel::TextDictionary;
using nlohmann::json;
using A = APIEndPoint;
using V2 = APIv2Endpoint;
using Auth = AuthorizationEndPoint;

// Both the routes and the expected bodies take their metadata from here, so a changed entry alters
// both sides of the comparison together.
const TextDictionary kMetadata = {{"platform", "linux"}, {"device_id", "device-1"}};

enum class Host { api, apiV2, auth };

// The results of create are dereferenced unchecked, which relies on the fixed base addresses being
// valid. A caller can pass nullopt to build a configuration without a user agent.
std::shared_ptr<codrel::NetworkConfiguration> configuration(
    Host host, std::optional<std::string> userAgent = "Tavrin/1") {
    switch (host) {
        case Host::api:
            return *APIConfiguration::create("https://api.example.test", userAgent, PinningMode::none(),
                                             false);
        case Host::apiV2:
            // The last argument selects the versioned base: true gives "/api/v2", while false
            // gives "/api/".
            return *APIConfiguration::create("https://api.example.test", userAgent, PinningMode::none(),
                                             true);
        case Host::auth:
            break;
    }
    return *AuthorizationConfiguration::create("https://auth.example.test", userAgent, PinningMode::none());
}

// One route and the request it must produce. An empty optional is an expectation too: nullopt for
// authorization, body or fields means that the header, the body or the whole query must be absent.
struct RouteCase {
    std::string name;
    Host host;
    std::shared_ptr<const codrel::EndPoint> route;
    std::string method;
    // As sent, percent-encoded.
    std::string path;
    std::optional<std::string> authorization;
    std::optional<json> body;
    // The expected value of the query item "fields". It defaults to nullopt so that rows without a
    // query can leave it out.
    std::optional<std::string> fields = std::nullopt;
};

// Route cannot be deduced from a nested type, so callers name it, as in make<A>(...). The
// parameter then accepts any of that route's cases and converts it to Route::Case.
template <class Route>
std::shared_ptr<const codrel::EndPoint> make(typename Route::Case value) {
    return std::make_shared<Route>(std::move(value));
}

// Metadata is written last and replaces a key the body already has. With {"token": "apns"} the
// result also holds platform and device_id. The rows where metadata brings its own token or email
// spell out the body instead, to show which value wins.
json withMetadata(json body) {
    for (const auto& [key, value] : kMetadata) body[key] = value;
    return body;
}

std::vector<RouteCase> routeCases() {
    const json server = {{"region", "de"}, {"protocol", "udp"}, {"type", 2}};
    // A WireGuard request goes to the same path as the plain VPN one and differs only in the extra
    // publicKey, so its body starts as a copy.
    json wireGuard = server;
    wireGuard["publicKey"] = "pk=";
    // Some rows pin down edge cases. An empty token still sends "Bearer " with its trailing space,
    // metadata overrides a token or email given separately, and the reset token "r/1?x" becomes
    // the single segment "r%2F1%3Fx". An empty list of configuration types leaves the query out
    // altogether.
    return {
        {"location", Host::api, make<A>(A::Location{"t"}), "POST", "/api/location/", "Bearer t",
         std::nullopt},
        {"locationCategories", Host::api, make<A>(A::LocationCategories{"t"}), "POST", "/api/location/list/",
         "Bearer t", std::nullopt},
        {"locationAddress", Host::api, make<A>(A::LocationAddress{"t"}), "POST",
         "/api/location/ip-addresses/", "Bearer t", std::nullopt},
        {"locationLastChange", Host::api, make<A>(A::LocationLastChange{"t"}), "POST",
         "/api/location/time-stamp-changed/", "Bearer t", std::nullopt},
        {"locationOptimal", Host::api, make<A>(A::LocationOptimal{"t"}), "POST", "/api/location/optimal/",
         "Bearer t", std::nullopt},
        {"vpnServer", Host::api, make<A>(A::VPNServer{"de", "udp", 2, "t"}), "POST", "/api/server/",
         "Bearer t", server},
        {"proxyServer", Host::api, make<A>(A::ProxyServer{"de", "udp", 2, "t"}), "POST", "/api/server/xi/",
         "Bearer t", server},
        {"wireGuardServer", Host::api, make<A>(A::WireGuardServer{"de", "udp", 2, "pk=", "t"}), "POST",
         "/api/server/", "Bearer t", wireGuard},
        {"me with an empty token", Host::api, make<A>(A::Me{""}), "POST", "/api/me/", "Bearer ",
         std::nullopt},
        {"repo", Host::api, make<A>(A::Repo{kMetadata}), "POST", "/api/repo/", std::nullopt,
         withMetadata(json::object())},
        {"deviceAlive", Host::api, make<A>(A::DeviceAlive{"t"}), "POST", "/api/device/alive/", "Bearer t",
         std::nullopt},
        {"deviceToken", Host::api, make<A>(A::DeviceToken{"apns", kMetadata, "t"}), "POST",
         "/api/device/token/", "Bearer t", withMetadata({{"token", "apns"}})},
        {"deviceToken whose metadata has a token", Host::api,
         make<A>(A::DeviceToken{"apns", {{"token", "from-metadata"}}, "t"}), "POST", "/api/device/token/",
         "Bearer t", json{{"token", "from-metadata"}}},
        {"event", Host::api, make<A>(A::Event{"t"}), "POST", "/api/event/", "Bearer t", std::nullopt},
        {"eventComplete", Host::api, make<A>(A::EventComplete{{3, 5}, "t"}), "POST", "/api/event/complete/",
         "Bearer t", json{{"ids", {3, 5}}}},
        {"accountAuthenticationToken", Host::api, make<A>(A::AccountAuthenticationToken{"t"}), "POST",
         "/api/account/account-auth-token/", "Bearer t", std::nullopt},
        {"checkAvailability", Host::api, make<A>(A::CheckAvailability{}), "GET", "/api/available/",
         std::nullopt, std::nullopt},
        {"defaults", Host::apiV2, make<V2>(V2::Defaults{"t"}), "GET", "/api/v2/default/", "Bearer t",
         std::nullopt},
        {"currentSubscription", Host::apiV2, make<V2>(V2::CurrentSubscription{"t"}), "GET",
         "/api/v2/subscription/", "Bearer t", std::nullopt},
        {"account", Host::apiV2, make<V2>(V2::Account{"t"}), "GET", "/api/v2/user/", "Bearer t",
         std::nullopt},
        {"version", Host::apiV2, make<V2>(V2::Version{"t"}), "GET", "/api/v2/version/", "Bearer t",
         std::nullopt},
        {"credential", Host::apiV2, make<V2>(V2::Credential{"t"}), "POST", "/api/v2/credential/", "Bearer t",
         std::nullopt},
        {"dnsGuard", Host::apiV2, make<V2>(V2::DNSGuard{"t"}), "GET", "/api/v2/dns-guard/", "Bearer t",
         std::nullopt},
        {"configs without types", Host::apiV2, make<V2>(V2::Configs{{}, "t"}), "POST", "/api/v2/config/",
         "Bearer t", std::nullopt},
        {"configs with repeated types", Host::apiV2,
         make<V2>(V2::Configs{
             {ServerConfigType::wireguard, ServerConfigType::udp, ServerConfigType::wireguard}, "t"}),
         "POST", "/api/v2/config/", "Bearer t", std::nullopt, "wg,udp,wg"},
        {"login", Host::auth, make<Auth>(Auth::Login{"a@b.test", "pw", kMetadata}), "POST", "/auth/login/",
         std::nullopt, withMetadata({{"email", "a@b.test"}, {"password", "pw"}})},
        {"login whose metadata has an email", Host::auth,
         make<Auth>(Auth::Login{"a@b.test", "pw", {{"email", "meta@b.test"}}}), "POST", "/auth/login/",
         std::nullopt, json{{"email", "meta@b.test"}, {"password", "pw"}}},
        {"register", Host::auth, make<Auth>(Auth::Register{"a@b.test", "pw", kMetadata}), "POST",
         "/auth/register/", std::nullopt, withMetadata({{"email", "a@b.test"}, {"password", "pw"}})},
        {"logout", Host::auth, make<Auth>(Auth::Logout{"access"}), "POST", "/auth/logout/", "Bearer access",
         std::nullopt},
        {"refreshToken", Host::auth, make<Auth>(Auth::RefreshToken{"refresh", kMetadata}), "POST",
         "/auth/refresh-token/", "Bearer refresh", withMetadata(json::object())},
        {"resetPassword", Host::auth, make<Auth>(*Auth::ResetPassword::make("r/1?x", "new")), "POST",
         "/auth/reset-password/r%2F1%3Fx", std::nullopt, json{{"password", "new"}}},
        {"forgotPassword", Host::auth, make<Auth>(Auth::ForgotPassword{"a@b.test"}), "POST",
         "/auth/forgot-password/", std::nullopt, json{{"email", "a@b.test"}}},
        {"otpCheck", Host::auth, make<Auth>(Auth::OtpCheck{"otp", "123456", kMetadata}), "POST", "/auth/otp/",
         "Bearer otp", withMetadata({{"code", "123456"}})},
        {"otpRecover", Host::auth, make<Auth>(Auth::OtpRecover{"otp", "rec-1", kMetadata}), "POST",
         "/auth/otp-recovery/", "Bearer otp", withMetadata({{"code", "rec-1"}})},
        {"verifyPhoneNumber", Host::auth, make<Auth>(Auth::VerifyPhoneNumber{"+100"}), "POST", "/auth/phone/",
         std::nullopt, json{{"phone", "+100"}}},
        {"loginWithPhone", Host::auth,
         make<Auth>(Auth::LoginWithPhone{LoginWithPhoneInput{.token = "verify", .code = "42"}, kMetadata}),
         "POST", "/auth/phone/auth/", std::nullopt, withMetadata({{"token", "verify"}, {"code", "42"}})},
    };
}

TEST(RouteTest, EveryRouteBuildsItsRequest) {
    for (const auto& c : routeCases()) {
        SCOPED_TRACE(c.name);
        // The route supplies its part of the request and the configuration supplies the base
        // address and user agent, so a row with the wrong host would fail on its path.
        const auto request = codrel::makeURLRequest(*c.route, *configuration(c.host));
        ASSERT_TRUE(request.has_value()) << request.error().description();
        EXPECT_EQ(request->httpMethod(), c.method);
        EXPECT_EQ(request->url().path(), c.path);
        // Both sides are optional, so a row without authorization passes only if the header is
        // missing, not if it is present but empty.
        EXPECT_EQ(request->value("Authorization"), c.authorization);
        EXPECT_EQ(request->value("User-Agent"), "Tavrin/1");
        if (c.body) {
            ASSERT_TRUE(request->httpBody().has_value());
            // The body is parsed before it is compared, so the order of its keys does not matter.
            EXPECT_EQ(json::parse(*request->httpBody()), *c.body);
        } else {
            EXPECT_FALSE(request->httpBody().has_value());
        }
        if (c.fields) {
            const auto items = request->url().queryItems();
            // The types travel in one item, joined by commas. Order and repeats are kept:
            // wireguard, udp, wireguard gives "wg,udp,wg".
            ASSERT_EQ(items.size(), 1u);
            EXPECT_EQ(items[0].name, "fields");
            EXPECT_EQ(items[0].value, *c.fields);
        } else {
            EXPECT_FALSE(request->url().query().has_value());
        }
    }
}

TEST(RouteTest, UserAgentIsSentOnlyWhenGivenEvenEmpty) {
    // The empty string is a case of its own: the header must then be present with an empty value,
    // whereas nullopt must leave it out.
    const struct { std::optional<std::string> userAgent; } cases[] = {{std::nullopt}, {""}, {"Tavrin/2"}};
    for (const auto& c : cases) {
        for (const auto host : {Host::api, Host::apiV2, Host::auth}) {
            // The same API route is used with all three configurations, even the authorization
            // one, because only the header set by the configuration matters here.
            const auto request = codrel::makeURLRequest(A(A::Me{"t"}), *configuration(host, c.userAgent));
            ASSERT_TRUE(request.has_value());
            EXPECT_EQ(request->value("User-Agent"), c.userAgent);
        }
    }
}

TEST(RouteTest, VersionBasesDifferOnlyInTheirTrailingSlash) {
    EXPECT_EQ(configuration(Host::api)->apiURL().path(), "/api/");
    EXPECT_EQ(configuration(Host::apiV2)->apiURL().path(), "/api/v2");
    EXPECT_EQ(configuration(Host::auth)->apiURL().path(), "/auth");
    // A path in the given address is kept in front of the version base, and its trailing slash is
    // not doubled: "/base/" gives "/base/api/v2".
    const auto withPath =
        APIConfiguration::create("https://api.example.test/base/", std::nullopt, PinningMode::none(), true);
    ASSERT_TRUE(withPath.has_value());
    EXPECT_EQ((*withPath)->apiURL().path(), "/base/api/v2");
}

// Only the exact tokens "." and ".." are refused, since a URL treats them as steps within the
// path. Others are encoded into one segment: "../login" becomes "..%2Flogin", and in "%2E%2E" the
// percent signs are escaped, giving "%252E%252E", so the token cannot turn back into dots after
// one decoding.
TEST(RouteTest, ResetPasswordRouteNeverLeavesItsPath) {
    const struct {
        std::string token;
        // As sent; none: no route is made.
        std::optional<std::string> path;
    } cases[] = {
        {".", std::nullopt},
        {"..", std::nullopt},
        {"...", "/auth/reset-password/..."},
        {"../login", "/auth/reset-password/..%2Flogin"},
        {"%2E%2E", "/auth/reset-password/%252E%252E"},
        {"", "/auth/reset-password/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("\"" + c.token + "\"");
        // The check sits in make, so a refused token fails before any request can be built from
        // it.
        const auto route = Auth::ResetPassword::make(c.token, "new");
        if (!c.path) {
            ASSERT_FALSE(route.has_value());
            const auto* error = route.error().as<codrel::CodrelError>();
            ASSERT_NE(error, nullptr);
            EXPECT_EQ(error->kind(), codrel::CodrelError::Kind::malformedURL);
            continue;
        }
        ASSERT_TRUE(route.has_value());
        const auto request = codrel::makeURLRequest(Auth(*route), *configuration(Host::auth));
        ASSERT_TRUE(request.has_value());
        EXPECT_EQ(request->url().path(), *c.path);
    }
}

// The raw text differs from the enumerator's name in one case: "wg" stands for wireguard, while
// "wireguard" itself matches nothing. Matching is case-sensitive, so "UDP" is rejected, and so is
// empty text.
TEST(RouteTest, ServerConfigTypeMatchesRawValuesExactly) {
    const struct {
        std::string_view text;
        std::optional<ServerConfigType> type;
    } cases[] = {
        {"wg", ServerConfigType::wireguard},
        {"udp", ServerConfigType::udp},
        {"tcp", ServerConfigType::tcp},
        {"ipsec", ServerConfigType::ipsec},
        {"wireguard", std::nullopt},
        {"UDP", std::nullopt},
        {"", std::nullopt},
    };
    // No trace is set in this loop, so the text is added to the message to show which case failed.
    for (const auto& c : cases) EXPECT_EQ(platform::fromRaw<ServerConfigType>(c.text), c.type) << c.text;
}

}  // namespace
}  // namespace parlon
