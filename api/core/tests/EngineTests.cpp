/*
 * Runs the network engine against the fake backends through sign-in, sign-out, token refresh,
 * domain rotation, cancelling, postponed starts and changes of domain. Typically a test scripts
 * the answers of a backend, calls the engine, waits for the completion, and then compares the
 * result with the requests received and the events observed. The wait has to come first, because
 * the answers arrive asynchronously and counts read too early could miss a request. The last tests
 * cover settings the engine refuses with an error and settings whose absence stops the program.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "EngineTestFixture.h"
#include "platform/urlsession/URLError.h"
#include "testbed/WaitFor.h"

namespace parlon {
namespace {

using test::EngineTest;
using test::Results;
using testbed::FakeAnswer;
using testbed::FakeBackendRequest;

std::string bearer(const std::string& token) { return "Bearer " + token; }

TEST_F(EngineTest, ALoginRefusedWith422FailsAtOnceAndAnUnreachableHostRotates) {
    // A 422 is a real answer from a reachable host, so it must reach the caller as invalid
    // credentials and must not start a rotation.
    a_.setHandler("POST", "/auth/login/",
                  [](const FakeBackendRequest&) { return FakeAnswer::json({{"errors", nlohmann::json::array()}}, 422); });
    const auto refused = makeEngine(DomainConfiguration(a_.domain()));
    Results<User> first;
    refused->login("user@example.com", std::string(test::kSentinelPassword), first.completion());
    ASSERT_TRUE(first.waitForCount(1));
    ASSERT_FALSE(first.values()[0].has_value());
    EXPECT_EQ(first.values()[0].error().front().code(), codeOf(NetworkError::invalidCredentials));
    EXPECT_EQ(first.values()[0].error().front().domain(), kNetworkErrorDomain);
    // Both engines of this test share the observer. The list must still be empty here, or the
    // exact comparison after the second login would not hold.
    EXPECT_EQ(observer_->events.count(), 0U);

    // Only the authorization list names the dead address, and it is the list that login uses.
    const auto unreachable = makeEngine(DomainConfiguration(a_.domain(), {deadDomain()}, a_.domain()));
    Results<User> second;
    unreachable->login("user@example.com", std::string(test::kSentinelPassword), second.completion());
    ASSERT_TRUE(second.waitForCount(1));
    EXPECT_FALSE(second.values()[0].has_value());
    // One domain: the pass ends at once, and the session is what it was (nothing announced yet).
    EXPECT_EQ(observer_->events.values(), (std::vector<std::string>{"start", "valid"}));
    EXPECT_FALSE(unreachable->authorizationDomainRotator()->isRotatingDomain());
}

TEST_F(EngineTest, AFailedPassTellsTheObserversTheSessionStateOfBeforeTheRotation) {
    // The access token is issued 60 seconds past its end, while the refresh token is good for
    // 86400 seconds. The account call therefore needs a refresh, and the 500 set below makes that
    // refresh fail.
    issuerA_.setLifetimes(-60, 86400);
    const auto engine = makeEngine(DomainConfiguration(a_.domain()));
    signIn(*engine);
    a_.setHandler("POST", "/auth/refresh-token/", [](const FakeBackendRequest&) { return FakeAnswer::json({}, 500); });
    Results<Account> account;
    engine->account(account.completion());
    ASSERT_TRUE(account.waitForCount(1));
    ASSERT_FALSE(account.values()[0].has_value());
    EXPECT_EQ(account.values()[0].error().front().code(), codeOf(NetworkError::userNotLoggedIn));

    // Points authorization at a dead address, so the next login cannot connect and starts a
    // rotation pass.
    ASSERT_TRUE(engine->updateDomainConfiguration(DomainConfiguration(a_.domain(), {deadDomain()}, a_.domain()))
                    .has_value());
    Results<User> login;
    engine->login("user@example.com", std::string(test::kSentinelPassword), login.completion());
    ASSERT_TRUE(login.waitForCount(1));

    EXPECT_FALSE(login.values()[0].has_value());
    // The sign-in gives "valid", the failed refresh "invalid refreshFailed", and the login
    // "start". When the pass fails, the observer hears the earlier state again with its reason,
    // not a new one.
    EXPECT_EQ(observer_->events.values(),
              (std::vector<std::string>{"valid", "invalid refreshFailed", "start", "invalid refreshFailed"}));
}

TEST_F(EngineTest, A401RefreshesOnceAndRunsAgainWithTheNewToken) {
    const auto engine = makeEngine(DomainConfiguration(a_.domain()));
    signIn(*engine);
    // Read before the account call, because the refresh replaces the issuer's last token.
    const auto before = issuerA_.lastAccessToken();
    // Queued for a single request, so the second run of the same call gets the backend's normal
    // answer.
    a_.enqueueAnswer("GET", "/api/v2/user/", FakeAnswer::json({{"errors", nlohmann::json::array()}}, 401));

    Results<Account> account;
    engine->account(account.completion());
    ASSERT_TRUE(account.waitForCount(1));

    EXPECT_TRUE(account.values()[0].has_value());
    EXPECT_EQ(hits(a_, "/auth/refresh-token/"), 1U);
    const auto sent = received(a_, "/api/v2/user/");
    // The first request carries the old token and meets the 401; the second is the same call run
    // again after the refresh.
    ASSERT_EQ(sent.size(), 2U);
    EXPECT_EQ(sent[0].header("Authorization"), bearer(before));
    EXPECT_EQ(sent[1].header("Authorization"), bearer(issuerA_.lastAccessToken()));
    EXPECT_NE(before, issuerA_.lastAccessToken());
    EXPECT_EQ(account.count(), 1U);
}

TEST_F(EngineTest, ASecond401DuringTheRefreshJoinsItWithoutASecondRefresh) {
    const auto engine = makeEngine(DomainConfiguration(a_.domain()));
    signIn(*engine);
    // The refresh answers only when the test lets it, with tokens of its own.
    auto released = std::make_shared<std::promise<void>>();
    // Made directly and not through the issuer's answers, so that the test knows the values in
    // advance. The ends are set from the issuer's clock, 3600 and 86400 seconds ahead.
    const auto fresh = testbed::FakeTokenIssuer::token(issuerA_.now() + 3600);
    const auto freshRefresh = testbed::FakeTokenIssuer::token(issuerA_.now() + 86400);
    a_.setHandler("POST", "/auth/refresh-token/",
                  [opened = released->get_future().share(), fresh, freshRefresh](const FakeBackendRequest&) {
                      // The wait is bounded, so the handler does not hold the backend forever if
                      // the test never releases it.
                      opened.wait_for(std::chrono::seconds(20));
                      auto identity = testbed::FakeBackend::fixture("identity");
                      identity["data"]["accessToken"] = fresh;
                      identity["data"]["refreshToken"] = freshRefresh;
                      return FakeAnswer::json(identity);
                  });
    // One 401 for each of the two calls; their second runs then get the normal answer.
    for (int i = 0; i < 2; ++i) {
        a_.enqueueAnswer("GET", "/api/v2/user/", FakeAnswer::json({{"errors", nlohmann::json::array()}}, 401));
    }
    // Counts the calls waiting for the refresh by a phrase in the log. The test depends on that
    // wording: if the message changes, the waits below run out.
    const auto handedOver = [this] {
        const auto log = logText();
        std::size_t count = 0;
        for (auto at = log.find("Add for retrying"); at != std::string::npos; at = log.find("Add for retrying", at + 1)) {
            ++count;
        }
        return count;
    };

    Results<Account> first;
    Results<Account> second;
    engine->account(first.completion());
    // The second call starts only once the first is waiting, so its 401 arrives while the refresh
    // is still held open.
    ASSERT_TRUE(testbed::waitFor([&] { return handedOver() == 1; }));
    engine->account(second.completion());
    ASSERT_TRUE(testbed::waitFor([&] { return handedOver() == 2; }));
    // Released only when both calls wait. Released earlier, the second 401 could arrive after the
    // refresh had ended and lead to another one.
    released->set_value();
    ASSERT_TRUE(first.waitForCount(1));
    ASSERT_TRUE(second.waitForCount(1));

    EXPECT_TRUE(first.values()[0].has_value());
    EXPECT_TRUE(second.values()[0].has_value());
    EXPECT_EQ(hits(a_, "/auth/refresh-token/"), 1U);
    const auto sent = received(a_, "/api/v2/user/");
    // Two first runs that met the 401 and two second runs. Both first runs were over before the
    // release, so indexes 2 and 3 are the second runs, in whichever order they were sent.
    ASSERT_EQ(sent.size(), 4U);
    EXPECT_EQ(sent[2].header("Authorization"), bearer(fresh));
    EXPECT_EQ(sent[3].header("Authorization"), bearer(fresh));
    // These two tokens are not in the issuer's list, so the check in TearDown does not cover them.
    expectLogWithout({fresh, freshRefresh});
}

TEST_F(EngineTest, ARunAgainThatMeets401AgainReachesItsCallerAfterOneRefresh) {
    const auto engine = makeEngine(DomainConfiguration(a_.domain()));
    signIn(*engine);
    // The first 401 goes to the original request and the second to its repeat. The repeat must not
    // refresh again, or a backend that keeps answering 401 would cause an endless loop.
    for (int i = 0; i < 2; ++i) {
        a_.enqueueAnswer("GET", "/api/v2/user/", FakeAnswer::json({{"errors", nlohmann::json::array()}}, 401));
    }

    Results<Account> account;
    engine->account(account.completion());
    ASSERT_TRUE(account.waitForCount(1));

    ASSERT_FALSE(account.values()[0].has_value());
    EXPECT_EQ(account.values()[0].error().front().code(), codeOf(NetworkError::userNotLoggedIn));
    EXPECT_EQ(hits(a_, "/auth/refresh-token/"), 1U);
    // One original request and one repeat, with the single refresh between them.
    EXPECT_EQ(hits(a_, "/api/v2/user/"), 2U);
    EXPECT_FALSE(engine->retryer()->isRefreshing());
}

TEST_F(EngineTest, TheOneTimePasswordTokenComesOnlyFromAnAuthorizationAnswer) {
    const auto engine = makeEngine(DomainConfiguration(a_.domain()));
    Results<User> otpBefore;
    // No authorization answer has arrived yet, so there is no token to send. This call fails with
    // unknown and the password reset below with userNotLoggedIn.
    engine->otpCheck("123456", otpBefore.completion());
    ASSERT_TRUE(otpBefore.waitForCount(1));
    ASSERT_FALSE(otpBefore.values()[0].has_value());
    EXPECT_EQ(otpBefore.values()[0].error().front().code(), codeOf(NetworkError::unknown));
    Results<codrel::MessageResponse> reset;
    engine->resetPassword("new-password", reset.completion());
    ASSERT_TRUE(reset.waitForCount(1));
    ASSERT_FALSE(reset.values()[0].has_value());
    EXPECT_EQ(reset.values()[0].error().front().code(), codeOf(NetworkError::userNotLoggedIn));
    // Both calls failed inside the engine; the backend saw neither of them.
    EXPECT_EQ(a_.requests().size(), 0U);

    Results<User> registered;
    engine->register_("user@example.com", std::string(test::kSentinelPassword), registered.completion());
    ASSERT_TRUE(registered.waitForCount(1));
    // The newest token issued is the one from the registration answer. It is read here, before
    // another answer can add to the list.
    const auto otp = issuerA_.issued().back();
    // The same header on an answer to an access-token request changes nothing.
    a_.enqueueAnswer("GET", "/api/v2/version/",
                     FakeAnswer{.status = 200, .body = FakeAnswer::json(testbed::FakeBackend::fixture("version")).body,
                                .headers = {{"Content-Type", "application/json"}, {"token", "not-this-one"}}});
    Results<AppVersion> version;
    engine->version(version.completion());
    ASSERT_TRUE(version.waitForCount(1));

    Results<User> otpAfter;
    engine->otpCheck("123456", otpAfter.completion());
    ASSERT_TRUE(otpAfter.waitForCount(1));
    const auto sent = received(a_, "/auth/otp/");
    ASSERT_EQ(sent.size(), 1U);
    // Had the engine taken the header from the version answer, "not-this-one" would show up here.
    EXPECT_EQ(sent[0].header("Authorization"), bearer(otp));
}

TEST_F(EngineTest, TheUserRefreshStoresTheAnswersTokensBeforeTheCallerSeesTheUser) {
    const auto engine = makeEngine(DomainConfiguration(a_.domain()));
    signIn(*engine);
    testbed::Recorder<std::string> storedAtCompletion;
    // Storage is read inside the completion, because the order is what counts. A read after the
    // wait would also pass if the tokens were stored later than the caller was told.
    engine->me([&](NetworkEngineTypes::Result<User> user) {
        EXPECT_TRUE(user.has_value());
        storedAtCompletion.record(storage_->text("accessToken").value_or(""));
        storedAtCompletion.record(storage_->text("refreshToken").value_or(""));
    });
    // Waits for two records, since the one completion writes both the access and the refresh
    // token.
    ASSERT_TRUE(storedAtCompletion.waitForCount(2));
    EXPECT_EQ(storedAtCompletion.values(),
              (std::vector<std::string>{issuerA_.lastAccessToken(), issuerA_.lastRefreshToken()}));
}

TEST_F(EngineTest, ACancelledRequestCompletesOnceWithTheCancellationAndStartsNoRotation) {
    // The request is left without an answer, so it is still in flight when it is cancelled.
    a_.setHandler("POST", "/auth/forgot-password/", [](const FakeBackendRequest&) { return FakeAnswer::noAnswer(); });
    // A second authorization domain gives a rotation somewhere to go. With only one, the absence
    // of requests at the other backend would prove nothing.
    const auto engine = makeEngine(DomainConfiguration(a_.domain(), {a_.domain(), b_.domain()}, a_.domain()));
    Results<codrel::MessageResponse> forgot;
    const auto id = engine->forgotPassword("user@example.com", forgot.completion());
    // Makes sure the request has reached the backend, so the cancel meets a running request and
    // not one yet to be sent.
    ASSERT_TRUE(a_.waitForRequests(1));

    engine->cancel(id);
    ASSERT_TRUE(forgot.waitForCount(1));

    ASSERT_FALSE(forgot.values()[0].has_value());
    EXPECT_EQ(forgot.values()[0].error().front().code(), platform::URLErrorCancelled);
    EXPECT_FALSE(engine->authorizationDomainRotator()->isRotatingDomain());
    // A finished request is dropped from the engine's storage, also when it ended by cancelling.
    EXPECT_EQ(engine->storage()->request(id), nullptr);
    EXPECT_EQ(b_.requests().size(), 0U);
    EXPECT_EQ(observer_->events.count(), 0U);
    EXPECT_EQ(forgot.count(), 1U);
}

TEST_F(EngineTest, PostponedStartsRunInCallOrderBeforeTheSetterReturns) {
    const auto engine = makeEngine(DomainConfiguration(a_.domain()));
    signIn(*engine);
    // From here on new requests are kept in storage without a task. The keep-alive call below is
    // not held back and goes out at once.
    engine->setShouldPostpone(true);
    Results<EmptyResponse> available;
    Results<codrel::MessageResponse> forgot;
    const auto first = engine->checkAvailability(available.completion());
    const auto second = engine->forgotPassword("user@example.com", forgot.completion());
    engine->alive();
    ASSERT_TRUE(a_.waitForRequests(2));  // the sign-in and the keep-alive
    EXPECT_EQ(hits(a_, "/api/device/alive/"), 1U);
    EXPECT_EQ(engine->storage()->request(first)->task(), nullptr);
    EXPECT_EQ(engine->storage()->request(second)->task(), nullptr);

    engine->setShouldPostpone(false);
    // Both started during the write, each with a task of its own.
    const auto firstRequest = engine->storage()->request(first);
    const auto secondRequest = engine->storage()->request(second);
    // A request may already have finished and left storage, so null is accepted. One that is still
    // stored must have its task by now.
    EXPECT_TRUE(!firstRequest || firstRequest->task());
    EXPECT_TRUE(!secondRequest || secondRequest->task());
    ASSERT_TRUE(available.waitForCount(1));
    ASSERT_TRUE(forgot.waitForCount(1));
    EXPECT_TRUE(available.values()[0].has_value());
    EXPECT_TRUE(forgot.values()[0].has_value());

    const auto sent = a_.requests().size();
    // The held starts are used up, so writing the same value again must not send them a second
    // time.
    engine->setShouldPostpone(false);
    EXPECT_EQ(a_.requests().size(), sent);
}

// One row of the sign-out test: the state before logout, then the number of logout requests and
// the observer events expected from it. The refreshExpired flag is read only when signedIn is set.
struct LogoutCase {
    const char* name;
    bool signedIn;
    bool refreshExpired;
    std::size_t logoutRequests;
    std::vector<std::string> told;

    // GoogleTest finds this function by argument lookup and prints the row's name in place of its
    // raw bytes.
    friend void PrintTo(const LogoutCase& row, std::ostream* os) { *os << row.name; }
};

class EngineLogoutTest : public EngineTest, public ::testing::WithParamInterface<LogoutCase> {};

TEST_P(EngineLogoutTest, SignOutClearsTheTokensAndTellsTheObserversOnce) {
    const auto& row = GetParam();
    // Events are switched on here, so the checks on the monitor below show that logout stops it
    // and takes its token away.
    const auto engine = makeEngine(DomainConfiguration(a_.domain()), true);
    if (row.signedIn) {
        // Must come before the sign-in, since the lifetimes apply to the tokens issued there. The
        // refresh token is then 60 seconds past its end while the access token is still good.
        if (row.refreshExpired) issuerA_.setLifetimes(3600, -60);
        signIn(*engine);
    }
    // The sign-in itself leaves a "valid". With a count of 1 here, {"valid", "invalid logout"} is
    // cut down to {"invalid logout"}.
    const auto toldBefore = observer_->events.count();
    engine->logout();
    // The second call must neither tell the observers again nor send another request.
    engine->logout();

    // A removed entry and an empty one both count as cleared.
    EXPECT_EQ(storage_->text("accessToken").value_or(""), "");
    EXPECT_EQ(storage_->text("refreshToken").value_or(""), "");
    const auto told = observer_->events.values();
    EXPECT_EQ(std::vector<std::string>(told.begin() + static_cast<std::ptrdiff_t>(toldBefore), told.end()), row.told);
    EXPECT_FALSE(engine->eventsMonitor()->isStarted());
    EXPECT_EQ(engine->eventsMonitor()->token(), std::nullopt);
    if (row.logoutRequests > 0) {
        // The sign-in and the logout request. The engine does not wait for the latter, so the test
        // has to.
        ASSERT_TRUE(a_.waitForRequests(2));
    }
    const auto sent = received(a_, "/auth/logout/");
    ASSERT_EQ(sent.size(), row.logoutRequests);
    if (!sent.empty()) {
        // Logout is authorized with the refresh token, which is why an expired one means that no
        // request is sent.
        EXPECT_EQ(sent[0].header("Authorization"), bearer(issuerA_.lastRefreshToken()));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Logouts, EngineLogoutTest,
    ::testing::Values(
        LogoutCase{.name = "ValidRefreshToken", .signedIn = true, .refreshExpired = false, .logoutRequests = 1,
                   .told = {"invalid logout"}},
        LogoutCase{.name = "ExpiredRefreshToken", .signedIn = true, .refreshExpired = true, .logoutRequests = 0,
                   .told = {"invalid logout"}},
        LogoutCase{.name = "NeverSignedIn", .signedIn = false, .refreshExpired = false, .logoutRequests = 0,
                   .told = {"invalid logout"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EngineTest, NewDomainsTakeTheNextRequestsAndABadOneChangesNothing) {
    const auto engine = makeEngine(DomainConfiguration(a_.domain()));
    signIn(*engine);

    // One bad entry in the list refuses the whole update, although the other addresses are good.
    const auto refused = engine->updateDomainConfiguration(
        DomainConfiguration(b_.domain(), {b_.domain(), "not a url"}, b_.domain()));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().domain(), "Codrel.CodrelError");
    Results<Account> stillOld;
    engine->account(stillOld.completion());
    ASSERT_TRUE(stillOld.waitForCount(1));
    // The account call after the refused update still went to the old backend.
    EXPECT_EQ(hits(a_, "/api/v2/user/"), 1U);
    EXPECT_EQ(engine->authorizationDomainRotator()->authorizationDomains(), std::vector<std::string>{a_.domain()});

    ASSERT_TRUE(engine->updateDomainConfiguration(
                          DomainConfiguration(b_.domain(), {b_.domain(), a_.domain()}, b_.domain()))
                    .has_value());
    Results<Account> account;
    engine->account(account.completion());
    Results<codrel::MessageResponse> forgot;
    engine->forgotPassword("user@example.com", forgot.completion());
    ASSERT_TRUE(account.waitForCount(1));
    ASSERT_TRUE(forgot.waitForCount(1));
    EXPECT_EQ(hits(b_, "/api/v2/user/"), 1U);
    EXPECT_EQ(hits(b_, "/auth/forgot-password/"), 1U);
    // The old domain is still second in the new list, but it is not asked while the first one
    // answers.
    EXPECT_EQ(hits(a_, "/auth/forgot-password/"), 0U);
}

TEST_F(EngineTest, ADomainThatIsNotAURLIsRefusedWithoutStopping) {
    // Puts the bad address in each of the three positions in turn, with good ones in the others.
    for (const auto& domains : {DomainConfiguration("not a url", {a_.domain()}, a_.domain()),
                                DomainConfiguration(a_.domain(), {a_.domain(), "not a url"}, a_.domain()),
                                DomainConfiguration(a_.domain(), {a_.domain()}, "not a url")}) {
        const auto made = NetworkEngine::create([&](NetworkEngineInput& context) { fill(context, domains); });
        ASSERT_FALSE(made.has_value());
        EXPECT_EQ(made.error().domain(), "Codrel.CodrelError");
        EXPECT_EQ(made.error().description(), "Wrong api string");
    }
}

using EngineDeathTest = EngineTest;

// GoogleTest runs suites whose names end in DeathTest before the others, which is what the alias
// of the fixture is for.
TEST_F(EngineDeathTest, AMissingRequiredSettingStopsTheProgramNamingIt) {
    struct Case {
        const char* setting;
        std::function<void(NetworkEngineInput&)> remove;
    };
    const Case cases[] = {
        {.setting = "domainConfiguration", .remove = [](auto& c) { c.setDomainConfiguration(std::nullopt); }},
        {.setting = "metadata", .remove = [](auto& c) { c.setMetadata(std::nullopt); }},
        {.setting = "udid", .remove = [](auto& c) { c.setUdid(std::nullopt); }},
        {.setting = "storage", .remove = [](auto& c) { c.setStorage(nullptr); }},
    };
    for (const auto& row : cases) {
        // The statement runs in a child process, so the test lives on to the next row. The
        // setting's name has to appear in what the child writes to standard error.
        EXPECT_DEATH(
            (void)NetworkEngine::create([&](NetworkEngineInput& context) {
                // Fills in everything first and then takes one setting away, so the missing one is
                // the only reason to stop.
                fill(context, DomainConfiguration(a_.domain()));
                row.remove(context);
            }),
            row.setting);
    }
    // The configuration stops the program in its own constructor, before an engine is involved.
    EXPECT_DEATH((void)DomainConfiguration("https://a.example", {}, "https://a.example"),
                 "The network engine cannot work without at least one authorization domain");
}

}  // namespace
}  // namespace parlon
