/*
 * Takes one engine through a whole session against fake servers: sign-in, user refresh, a rejected
 * token, sign-out and a sign-in with no live host. The steps share the engine, the token storage,
 * the observer's event list and the virtual clock, so their order matters: each starts from the
 * state the one before left, and later steps compare against counts taken just before they act.
 * Requests complete on other threads, so a step waits on a recorder or on the backend before it
 * checks anything.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <string>
#include <vector>

#include "EngineTestFixture.h"

namespace parlon {
namespace {

using test::EngineTest;
using test::Results;
using testbed::FakeAnswer;
using testbed::FakeBackendRequest;

// Sign-in through a dead authorization host, events, user refresh, a 401, sign-out and a dead
// pool, through one engine; one line per step.
TEST_F(EngineTest, EndToEndSignInToSignOutThroughOneEngine) {
    testbed::Recorder<std::string> polls;
    // Records the token each poll carried, so the polls can be both counted and matched to the
    // signed-in user.
    b_.setHandler("POST", "/api/event/", [&polls](const FakeBackendRequest& request) {
        polls.record(request.header("Authorization").value_or(""));
        return FakeAnswer::json({{"success", true}, {"data", nlohmann::json::array()}});
    });
    const auto dead = deadDomain();
    // The dead host comes first in the authorization pool, which forces the sign-in through a
    // rotation.
    const auto engine = makeEngine(DomainConfiguration(b_.domain(), {dead, b_.domain()}, b_.domain()), true);
    // Waits for work already on the scheduler's queue, so that what a clock step set off has been
    // handled before the test looks.
    const auto drainPolls = [&] { engine->eventsMonitor()->scheduler()->callingQueue()->sync([] {}); };

    // 1. Sign-in: A is dead, the rotation moves to B.
    signIn(*engine);
    EXPECT_EQ(observer_->events.values(), (std::vector<std::string>{"start", "valid"}));
    EXPECT_EQ(storage_->text("accessToken"), issuerB_.lastAccessToken());
    EXPECT_EQ(storage_->text("refreshToken"), issuerB_.lastRefreshToken());
    clock_.advance(std::chrono::seconds(42));
    drainPolls();
    ASSERT_TRUE(polls.waitForCount(1));
    EXPECT_EQ(polls.values()[0], "Bearer " + issuerB_.lastAccessToken());
    std::cout << "step 1: signed in on " << engine->authorizationDomainRotator()->currentDomain()
              << " after one rotation; one event poll at 42 s" << std::endl;

    // 2. User refresh: the answer's tokens are stored before the completion sees the user.
    testbed::Recorder<std::string> stored;
    engine->me([&](NetworkEngineTypes::Result<User> user) {
        EXPECT_TRUE(user.has_value());
        // Read inside the completion on purpose: a check made after the wait would also pass if
        // the tokens were stored too late.
        stored.record(storage_->text("accessToken").value_or(""));
    });
    ASSERT_TRUE(stored.waitForCount(1));
    EXPECT_EQ(stored.values()[0], issuerB_.lastAccessToken());
    std::cout << "step 2: user refreshed, tokens replaced before the completion" << std::endl;

    // 3. A 401 once: one refresh, one re-run, success.
    b_.enqueueAnswer("GET", "/api/v2/user/", FakeAnswer::json({{"errors", nlohmann::json::array()}}, 401));
    Results<Account> account;
    engine->account(account.completion());
    ASSERT_TRUE(account.waitForCount(1));
    EXPECT_TRUE(account.values()[0].has_value());
    EXPECT_EQ(hits(b_, "/auth/refresh-token/"), 1U);
    // The two hits are the run answered with 401 and the one repeated after the refresh.
    EXPECT_EQ(hits(b_, "/api/v2/user/"), 2U);
    std::cout << "step 3: 401 answered by one refresh and one re-run" << std::endl;

    // 4. Sign-out: one logout request with the refresh token, tokens cleared, no more polls.
    const auto refresh = issuerB_.lastRefreshToken();
    // logout() is given no completion here, so the test waits for the backend's request count to
    // grow by one.
    const auto requestsBefore = b_.requests().size();
    engine->logout();
    ASSERT_TRUE(b_.waitForRequests(requestsBefore + 1));
    const auto logouts = received(b_, "/auth/logout/");
    ASSERT_EQ(logouts.size(), 1U);
    EXPECT_EQ(logouts[0].header("Authorization"), "Bearer " + refresh);
    // Cleared tokens read back as empty strings, not as missing values.
    EXPECT_EQ(storage_->text("accessToken"), "");
    EXPECT_EQ(storage_->text("refreshToken"), "");
    EXPECT_EQ(observer_->events.values().back(), "invalid logout");
    const auto pollsBefore = polls.count();
    // Longer than the 42 seconds that brought a poll in step 1, so a monitor still running would
    // have polled by now.
    clock_.advance(std::chrono::seconds(43));
    drainPolls();
    EXPECT_FALSE(engine->eventsMonitor()->isStarted());
    EXPECT_EQ(polls.count(), pollsBefore);
    std::cout << "step 4: signed out, tokens cleared, no event poll after 43 s" << std::endl;

    // 5. A dead pool: the sign-in fails after one pass, the clock untouched.
    ASSERT_TRUE(engine->updateDomainConfiguration(DomainConfiguration(b_.domain(), {deadDomain(), deadDomain()},
                                                                      b_.domain()))
                    .has_value());
    // The observer's list still holds the earlier steps, so only what follows this index belongs
    // to the failed sign-in.
    const auto toldBefore = observer_->events.count();
    Results<User> failed;
    engine->login("user@example.com", std::string(test::kSentinelPassword), failed.completion());
    // The clock is not advanced, so a pass that needed the pause between loops would not complete
    // here.
    ASSERT_TRUE(failed.waitForCount(1));
    EXPECT_FALSE(failed.values()[0].has_value());
    const auto told = observer_->events.values();
    EXPECT_EQ(std::vector<std::string>(told.begin() + static_cast<std::ptrdiff_t>(toldBefore), told.end()),
              (std::vector<std::string>{"start", "invalid logout"}));
    EXPECT_FALSE(engine->authorizationDomainRotator()->isRotatingDomain());
    std::cout << "step 5: dead pool, sign-in failed after one pass: "
              << platform::describe(failed.values()[0].error().front()) << std::endl;
}

}  // namespace
}  // namespace parlon
