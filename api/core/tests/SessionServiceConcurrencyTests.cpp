#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "SessionTestSupport.h"

namespace parlon {
namespace {

using test::Results;

class SessionServiceConcurrencyTest : public test::SessionTest {};

TEST_F(SessionServiceConcurrencyTest, TenGatedRequestsShareOneRefreshAndRunInArrivalOrder) {
    const auto expired = expiredToken();
    provider_->setAccessToken(expired);
    provider_->setRefreshToken(validToken());
    std::vector<Results<IdentityResponse>> results(10);
    std::vector<RequestId> order;

    for (auto& result : results) {
        const auto request = gatedRequest(result);
        order.push_back(request->id());
        service_->validateAccess(request, [] { ADD_FAILURE() << "a gated request failed"; });
    }

    for (auto& result : results) ASSERT_TRUE(result.waitForCount(1));
    EXPECT_EQ(refreshRequests(), 1u);
    // The user route issues tokens too: the refreshed one is the token the provider holds.
    const auto refreshed = provider_->accessToken().value_or("");
    const auto runs = runs_->values();
    ASSERT_EQ(runs.size(), 10u);
    for (std::size_t index = 0; index < runs.size(); ++index) {
        EXPECT_EQ(runs[index].first, order[index]);
        EXPECT_EQ(runs[index].second, refreshed);
    }
    std::size_t users = 0;
    for (const auto& request : backend_.requests()) {
        if (request.path != "/api/me/") continue;
        ++users;
        EXPECT_EQ(request.header("Authorization"), "Bearer " + refreshed);
    }
    EXPECT_EQ(users, 10u);
    EXPECT_NE(refreshed, expired);
    EXPECT_EQ(observer_->events(), (std::vector<std::string>{"sessionValid", "tokens"}));
}

// A completion that asks for a refresh while the items of a finished refresh are being handed
// their result must start the next refresh, not wait for one that nobody starts.
TEST_F(SessionServiceConcurrencyTest, RefreshAskedForWhileARefreshReleasesStartsTheNext) {
    provider_->setAccessToken(expiredToken());
    provider_->setRefreshToken(validToken());
    auto second = std::make_shared<testbed::Recorder<std::optional<std::string>>>();
    std::weak_ptr<SessionService> weak = service_;

    service_->refreshToken([weak, second](const std::optional<std::string>& first) {
        ASSERT_TRUE(first.has_value());
        if (const auto service = weak.lock()) {
            service->refreshToken([second](const std::optional<std::string>& token) { second->record(token); });
        }
    });

    ASSERT_TRUE(second->waitForCount(1));
    EXPECT_TRUE(second->values().front().has_value());
    EXPECT_EQ(second->values().front(), issuer_.lastAccessToken());
    EXPECT_EQ(refreshRequests(), 2u);
    EXPECT_FALSE(service_->refreshSynchronizer()->isRefreshing());
}

}  // namespace
}  // namespace parlon
