/*
 * Drives the sign-in and API executors against a fake backend and checks both the decoded answers
 * and the requests the backend recorded. The first test walks one session in order, passing the
 * access token from the sign-in answer to each later call. The second swaps in a main bundle over
 * an empty directory and expects sign-in to fail. Each call reports through its own Outcome, and
 * the test waits on it before the next call, which keeps the recorded requests in a fixed order.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "ExecutorTestSupport.h"
#include "platform/bundle/ScopedMainBundle.h"
#include "platform/urlsession/URL.h"
#include "platform/urlsession/URLError.h"
#include "testbed/TempDir.h"

namespace parlon {
namespace {

constexpr std::string_view kEmail = "alex@example.test";
constexpr std::string_view kPassword = "correct horse battery staple";

// The region ids that the forest's region nodes name, depth first.
void collectRegionNodes(const std::vector<Relation>& nodes, std::vector<std::string>& ids) {
    for (const auto& node : nodes) {
        if (node.type == NodeType::region) ids.push_back(node.id);
        // Repeated ids are kept, so the caller can tell when two nodes name the same region.
        collectRegionNodes(node.items, ids);
    }
}

// Sign-in, the user, configurations, the catalogue and sign-out, through both executors, with
// the fake backend's host pinned to the shipped intermediate.
TEST(SmokeTest, SignInToSignOutWithPinning) {
    testbed::FakeBackend backend(test::authority());
    testbed::PinnedBackendBundle shipped(test::authority());
    const auto authorization = test::authorizationExecutor(backend);
    const auto api = test::apiExecutor(backend);

    test::Outcome<IdentityResponse> signedIn;
    authorization->login(std::string(kEmail), std::string(kPassword), signedIn.completion(),
                         signedIn.errorHandler());
    ASSERT_TRUE(signedIn.wait());
    // Stops the test here, because the token is read from the value next; the empty error only
    // gives the message something to print when no error came either.
    ASSERT_TRUE(signedIn.value()) << signedIn.error().value_or(platform::Error("", 0, "")).description();
    const std::string access = signedIn.value()->accessToken;
    EXPECT_FALSE(access.empty());
    EXPECT_FALSE(signedIn.value()->refreshToken.empty());

    test::Outcome<IdentityResponse> me;
    api->me(access, me.completion(), me.errorHandler());
    ASSERT_TRUE(me.wait());
    ASSERT_TRUE(me.value());
    EXPECT_EQ(me.value()->user.email, kEmail);

    test::Outcome<ConfigsResponse> configs;
    api->obtainConfigs(
        {ServerConfigType::udp, ServerConfigType::tcp, ServerConfigType::ipsec, ServerConfigType::wireguard},
        access, configs.completion(), configs.errorHandler());
    ASSERT_TRUE(configs.wait());
    ASSERT_TRUE(configs.value());
    EXPECT_FALSE(configs.value()->udp.empty());
    EXPECT_FALSE(configs.value()->tcp.empty());
    EXPECT_FALSE(configs.value()->ipsec.empty());
    EXPECT_FALSE(configs.value()->wireguard.empty());

    test::Outcome<std::shared_ptr<const LocationResponse>> catalogue;
    api->fetchLocationsCategories(access, catalogue.completion(), catalogue.errorHandler());
    ASSERT_TRUE(catalogue.wait());
    // Both levels are checked, the outcome's value and the pointer it holds, since the next line
    // dereferences both.
    ASSERT_TRUE(catalogue.value() && *catalogue.value());
    const auto& locations = **catalogue.value();
    std::vector<std::string> regionNodes;
    collectRegionNodes(locations.forest(), regionNodes);
    std::set<std::string> regionIds;
    for (const auto& region : locations.regions()) regionIds.insert(region.id);
    // Without this, an empty catalogue would pass the two comparisons below.
    EXPECT_FALSE(regionIds.empty());
    EXPECT_EQ(std::set<std::string>(regionNodes.begin(), regionNodes.end()), regionIds);
    // The sets above hide duplicates: nodes a, b, b against regions a, b compare equal there, but
    // 3 against 2 fails here.
    EXPECT_EQ(regionNodes.size(), regionIds.size());

    test::Outcome<codrel::MessageResponse> signedOut;
    authorization->logout(access, signedOut.completion(), signedOut.errorHandler());
    ASSERT_TRUE(signedOut.wait());
    EXPECT_TRUE(signedOut.value());

    const auto requests = backend.requests();
    // One request for each call, so a repeated or extra one fails too, and the indexing below
    // stays in range.
    ASSERT_EQ(requests.size(), 5u);
    const std::vector<std::string> paths = {"/auth/login/", "/api/me/", "/api/v2/config/",
                                            "/api/location/list/", "/auth/logout/"};
    for (std::size_t index = 0; index < paths.size(); ++index) {
        SCOPED_TRACE(paths[index]);
        EXPECT_EQ(requests[index].path, paths[index]);
        // The sign-in at index 0 goes out before there is a token.
        if (index > 0) {
            EXPECT_EQ(requests[index].header("Authorization"), "Bearer " + access);
        }
    }
    const auto& login = requests[0].json;
    ASSERT_TRUE(login.is_object());
    EXPECT_EQ(login.value("email", ""), kEmail);
    // A key absent from the body reads as an empty string, so it fails against a non-empty value.
    for (const auto& [key, value] : authorization->metadata()) {
        EXPECT_EQ(login.value(key, ""), value) << key;
    }
    // The recorded target is joined to the domain to make a whole URL whose query can be parsed.
    const auto configsURL = platform::URL::parse(backend.domain() + requests[2].target);
    ASSERT_TRUE(configsURL);
    // The fields follow the order of the requested types, with wireguard sent as "wg".
    EXPECT_EQ(configsURL->queryItems(),
              (std::vector<platform::URLQueryItem>{{"fields", "udp,tcp,ipsec,wg"}}));
}

// Without a shipped certificate the handshake is refused before the sign-in sends a byte.
TEST(SmokeTest, NothingShippedRefusesSignInBeforeAnyRequest) {
    testbed::FakeBackend backend(test::authority());
    testbed::TempDir nothing;
    // Keeps the current bundle's info dictionary and changes only the directory.
    platform::ScopedMainBundle shipped(
        platform::Bundle::create(platform::Bundle::main()->infoDictionary(), nothing.path()));
    const auto authorization = test::authorizationExecutor(backend);

    test::Outcome<IdentityResponse> signedIn;
    authorization->login(std::string(kEmail), std::string(kPassword), signedIn.completion(),
                         signedIn.errorHandler());
    ASSERT_TRUE(signedIn.wait());
    ASSERT_TRUE(signedIn.error());
    // The refused handshake surfaces as a cancelled request.
    EXPECT_TRUE(signedIn.error()->is(platform::kURLErrorDomain, platform::URLErrorCancelled))
        << signedIn.error()->description();
    EXPECT_FALSE(signedIn.value());
    EXPECT_TRUE(backend.requests().empty());
}

}  // namespace
}  // namespace parlon
