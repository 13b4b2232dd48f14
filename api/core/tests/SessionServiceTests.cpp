/*
 * Tests the gates of SessionService, which decide whether a request may run with a stored token,
 * must wait for a refresh or has to fail. A test puts valid or expired tokens into the provider,
 * passes a request and a failure callback to a gate, and then looks at runs, backend traffic,
 * stored tokens and observer events. Where no refresh can be made the gate answers before it
 * returns, so plain local flags are enough. With a refresh the answer comes later and the tests
 * wait for it. Observers hear of a change of session state once, however many requests meet it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "SessionTestSupport.h"
#include "parlon/OTPTokenRequest.h"
#include "platform/json/Json.h"
#include "testbed/WaitFor.h"

namespace parlon {
namespace {

using test::Results;
using testbed::FakeAnswer;

class SessionServiceTest : public test::SessionTest {};

TEST_F(SessionServiceTest, FailedRefreshFailsEveryWaiterAndKeepsTheTokens) {
    const auto access = expiredToken();
    const auto refresh = validToken();
    provider_->setAccessToken(access);
    provider_->setRefreshToken(refresh);
    // Replaces the normal refresh route, so the expired access token leads to a refresh that is
    // refused.
    backend_.setHandler("POST", "/auth/refresh-token/", [](const testbed::FakeBackendRequest&) {
        return FakeAnswer::json({{"errors", nlohmann::json::array()}}, 500);
    });
    auto failures = std::make_shared<testbed::Recorder<int>>();

    for (int index = 0; index < 10; ++index) {
        Results<IdentityResponse> results;
        service_->validateAccess(gatedRequest(results), [failures, index] { failures->record(index); });
    }

    ASSERT_TRUE(failures->waitForCount(10));
    // Ten gated requests share a single refresh, and its one failure reaches all ten callbacks.
    EXPECT_EQ(refreshRequests(), 1u);
    EXPECT_EQ(runs_->count(), 0u);
    // One announcement stands for the refresh, not one for each waiting request.
    EXPECT_EQ(observer_->events(), (std::vector<std::string>{"refreshFailed"}));
    // A failed refresh may be temporary, so the stored tokens stay and a later request can try
    // again with them.
    EXPECT_EQ(storage_->entries().at("accessToken"), access);
    EXPECT_EQ(storage_->entries().at("refreshToken"), refresh);
    EXPECT_NE(logText().find("[SessionService]: ʕ•ᴥ•ʔ ʕ•ᴥ•ʔ BEARER TOKEN ERROR ["), std::string::npos);
    // A later request tries again, without back-off.
    std::atomic<bool> failedAgain = false;
    service_->validateAccess(gatedRequest({}), [&failedAgain] { failedAgain = true; });
    ASSERT_TRUE(testbed::waitFor([&] { return failedAgain.load(); }));
    EXPECT_EQ(refreshRequests(), 2u);
    // The second failed refresh changes nothing for the observer, so the event count stays at 1.
    EXPECT_EQ(observer_->events().size(), 1u);
}

TEST_F(SessionServiceTest, MissingRefreshTokenFailsAtOnceAndAnnouncesOnce) {
    provider_->setAccessToken(expiredToken());
    // The second attempt meets the same missing token: its callback must fire again, but the
    // observer isn't told twice.
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        bool failed = false;
        service_->validateAccess(gatedRequest({}), [&failed] { failed = true; });
        EXPECT_TRUE(failed);  // before the gate returned
    }
    EXPECT_EQ(observer_->events(), (std::vector<std::string>{"tokensInvalid"}));
    EXPECT_EQ(runs_->count(), 0u);
    // Without a refresh token there is nothing to send, so the backend isn't contacted.
    EXPECT_TRUE(backend_.requests().empty());
    const auto log = logText();
    EXPECT_NE(log.find("[SessionService]: Access validation failed"), std::string::npos);
}

TEST_F(SessionServiceTest, ValidatedTokensAnnounceOnlyAChangeButEveryStoring) {
    // Starts from the backend's identity fixture and swaps in the given tokens, so the other
    // fields stay decodable. The result is dereferenced unchecked and relies on the fixture
    // matching IdentityResponse.
    const auto identity = [this](std::string access, std::string refresh) {
        auto value = testbed::FakeBackend::fixture("identity")["data"];
        value["accessToken"] = access;
        value["refreshToken"] = refresh;
        return *platform::json::decode<IdentityResponse>(value);
    };
    // The rows build on each other, as one observer collects throughout. The second adds just
    // "tokens", since the session was already valid; the third adds "tokensInvalid" and "tokens"
    // for its expired refresh token.
    const struct {
        const char* name;
        std::string access;
        std::string refresh;
        std::vector<std::string> events;
    } cases[] = {
        {"valid", validToken(), validToken(), {"sessionValid", "tokens"}},
        {"still valid", validToken(), validToken(), {"sessionValid", "tokens", "tokens"}},
        {"valid access, expired refresh", validToken(), expiredToken(),
         {"sessionValid", "tokens", "tokens", "tokensInvalid", "tokens"}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        service_->validateTokens(identity(row.access, row.refresh));
        EXPECT_EQ(observer_->events(), row.events);
        // The pair is stored even in the third row, where its refresh token has expired.
        EXPECT_EQ(storage_->entries().at("accessToken"), row.access);
        EXPECT_EQ(storage_->entries().at("refreshToken"), row.refresh);
    }
    service_->invalidateTokens();
    service_->invalidateTokens();
    EXPECT_EQ(observer_->events().back(), "forceInvalidate");
    // The rows left five events and the two invalidations add one between them, which makes 6.
    EXPECT_EQ(observer_->events().size(), 6u);
    EXPECT_EQ(storage_->entries().at("accessToken"), "");
    const auto log = logText();
    EXPECT_NE(log.find("Validate tokens with Optional(IdentityResponse(accessToken: <masked>"), std::string::npos);
    EXPECT_NE(log.find("[SessionService]: Invalidate tokens"), std::string::npos);
    // The log describes the whole response, so the masking is checked against the real token texts
    // of each row.
    for (const auto& row : cases) expectLogWithout({row.access, row.refresh});
}

TEST_F(SessionServiceTest, OneTimePasswordGateNeedsOnlyAToken) {
    // Names the template instance once; the calls below each build a new request that writes its
    // token to the shared recorder.
    const auto otpRequest = recordingRequest<OTPTokenRequest>;
    const auto runs = std::make_shared<testbed::Recorder<std::string>>();
    bool failed = false;
    service_->validateOTPAccess(otpRequest(runs), [&failed] { failed = true; });
    EXPECT_TRUE(failed);
    EXPECT_EQ(runs->count(), 0u);

    provider_->setOTPToken("anything at all");
    // Reset so that the earlier failure can't be taken for a new one.
    failed = false;
    service_->validateOTPAccess(otpRequest(runs), [&failed] { failed = true; });
    EXPECT_FALSE(failed);
    // This gate doesn't inspect the token: text that is no valid token is passed to the run
    // unchanged, and no refresh is tried.
    EXPECT_EQ(runs->values(), (std::vector<std::string>{"anything at all"}));
    EXPECT_TRUE(backend_.requests().empty());
}

TEST_F(SessionServiceTest, ValidAccessTokenAnswersTheSessionAtOnceWithoutTraffic) {
    provider_->setAccessToken(validToken());
    // An optional tells "not answered yet" from the answer false; it is cleared before the second
    // call so that the first answer can't satisfy the check.
    std::optional<bool> valid;
    service_->validateSession([&valid](bool answer) { valid = answer; });
    EXPECT_EQ(valid, true);

    provider_->setAccessToken(expiredToken());
    valid.reset();
    service_->validateSession([&valid](bool answer) { valid = answer; });
    EXPECT_EQ(valid, false);  // no refresh token: answered at once too
    EXPECT_TRUE(backend_.requests().empty());
}

TEST_F(SessionServiceTest, RefreshTokenGateRunsOnlyWithAValidRefreshToken) {
    const auto resetRequest = recordingRequest<RefreshTokenRequest>;
    const auto runs = std::make_shared<testbed::Recorder<std::string>>();
    int failures = 0;
    provider_->setRefreshToken(expiredToken());
    service_->validateRefreshAccess(resetRequest(runs), [&failures] { ++failures; });
    const auto refresh = validToken();
    provider_->setRefreshToken(refresh);
    service_->validateRefreshAccess(resetRequest(runs), [&failures] { ++failures; });
    // Just the expired token counts as a failure, and it triggers no refresh, because the refresh
    // token is itself what a refresh would need.
    EXPECT_EQ(failures, 1);
    // The request receives the refresh token, not an access token, and runs before the gate
    // returns.
    EXPECT_EQ(runs->values(), (std::vector<std::string>{refresh}));
    EXPECT_TRUE(backend_.requests().empty());
}

}  // namespace
}  // namespace parlon
