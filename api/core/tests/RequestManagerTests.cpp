/*
 * Drives RequestManager against a fake HTTP backend and checks what reaches the caller's
 * completion, the delegate and the log. A call normally reports headers, then a failure if there
 * is one, then its completion, then finish. A delegate that takes a failure over suspends that
 * path until it calls the fail handler. Further tests cover a manager that goes away, logout, the
 * reset-password route and a change of the authorization domain while a login is running. Gates
 * hold answers on the backend side, so a test can act while a request is in flight.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "CoreTestSupport.h"
#include "codrel/CodrelError.h"
#include "parlon/NetworkError.h"
#include "testbed/WaitFor.h"

namespace parlon {
namespace {

using test::Results;
using testbed::FakeAnswer;
using Codes = std::vector<std::pair<std::string, std::int64_t>>;

// Expected errors as domain and code. For NetworkError the code is the case's place in
// kAllNetworkErrors, so these numbers must follow a change of that order.
const std::pair<std::string, std::int64_t> kBadResponse{"Parlon.NetworkError", 6};
const std::pair<std::string, std::int64_t> kInternal{"Parlon.NetworkError", 5};
const std::pair<std::string, std::int64_t> kNotLoggedIn{"Parlon.NetworkError", 3};
const std::pair<std::string, std::int64_t> kUnknown{"Parlon.NetworkError", 1};
// Stands for one entry of an answer's error list. The code isn't the one the server sent: the
// entry "second" carries 2 and is still expected as 1.
const std::pair<std::string, std::int64_t> kEntry{"Codrel.ErrorResponse", 1};

const std::string kSentinelPassword = "sentinel-password-5d1e";
// Marker counted in the log to tell how many failures were logged.
const std::string kFailureLine = "( ಠ_ಠ)( ಠ_ಠ)( ಠ_ಠ)( ಠ_ಠ)( ಠ_ಠ) ";

// A failing answer with this body gives a list of three errors: the one mapped from the status,
// then one for each entry.
FakeAnswer twoErrorEntries(int status) {
    return FakeAnswer::json({{"errors", {{{"message", "first"}, {"code", 1}}, {{"message", "second"}, {"code", 2}}}}},
                            status);
}

// Counts matches that don't overlap, since the search resumes behind the whole match: "aaaa" holds
// "aa" twice. The part must not be empty, or the position wouldn't advance.
std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

class RequestManagerTest : public test::LoggedTest {
protected:
    RequestManagerTest() { manager_->setDelegate(delegate_); }

    // Declared before the manager, which is built from it. Members are destroyed in reverse, so
    // the backend outlives the fixture's own reference to the manager.
    testbed::FakeBackend backend_{test::authority()};
    std::shared_ptr<RequestManager> manager_ = test::requestManager(backend_);
    std::shared_ptr<test::RecordingDelegate> delegate_ = std::make_shared<test::RecordingDelegate>();
};

TEST_F(RequestManagerTest, EachAnswerEndsInOneCompletionBetweenHeadersAndFinish) {
    const struct {
        const char* name;
        std::optional<FakeAnswer> answer;  // none: the route's fixture
        Codes failure;                     // empty: success
        std::vector<std::string> events;
    } cases[] = {
        {"2xx with a value", std::nullopt, {}, {"headers", "finish"}},
        {"2xx without data", FakeAnswer{.status = 200}, {kBadResponse}, {"headers", "finish"}},
        {"4xx with two error entries", twoErrorEntries(400), {kInternal, kEntry, kEntry},
         {"headers", "handleFailure", "finish"}},
        {"connection lost mid-answer: the URL error unchanged", FakeAnswer::connectionLost(),
         {{"NSURLErrorDomain", -1005}}, {"headers", "handleFailure", "finish"}},
    };
    std::size_t failures = 0;
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // A fresh delegate for each row starts with no events, so the wait and the comparison
        // below see this row alone.
        delegate_ = std::make_shared<test::RecordingDelegate>();
        manager_->setDelegate(delegate_);
        if (row.answer) backend_.enqueueAnswer("POST", "/api/me/", *row.answer);
        Results<IdentityResponse> results;

        ASSERT_NE(manager_->me("access", RequestId::next(), results.completion()), nullptr);

        // finish follows the completion, so once the expected number of events is in, the results
        // can be counted without a further wait.
        ASSERT_TRUE(delegate_->waitForEvents(row.events.size()));
        ASSERT_EQ(results.count(), 1u);
        EXPECT_EQ(delegate_->events(), row.events);
        const auto result = results.values().front();
        // Only the failure path logs; an answer without data completes on the success path.
        if (row.events.size() == 3) ++failures;
        if (row.failure.empty()) {
            EXPECT_TRUE(result.has_value());
        } else {
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(test::codesOf(result.error()), row.failure);
        }
    }
    // The log spans the whole loop, so it is compared with the total: the 400 answer and the lost
    // connection make 2.
    EXPECT_EQ(occurrences(logText(), kFailureLine), failures);
    EXPECT_EQ(backend_.requests().back().header("Authorization"), "Bearer access");
}

TEST_F(RequestManagerTest, TakenOverFailureEndsOnceThroughTheFailHandler) {
    const struct {
        const char* name;
        // Without a list the errors recorded from the answer are delivered, here three for a 401
        // with two entries. A given list replaces them completely, leaving just kUnknown.
        std::optional<std::vector<platform::Error>> newList;
        Codes failure;
    } cases[] = {
        {"no list: the recorded one", std::nullopt, {kNotLoggedIn, kEntry, kEntry}},
        {"a new list", std::vector<platform::Error>{makeError(NetworkError::unknown)}, {kUnknown}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        delegate_ = std::make_shared<test::RecordingDelegate>();
        delegate_->setTakesOver(true);
        manager_->setDelegate(delegate_);
        backend_.enqueueAnswer("POST", "/api/me/", twoErrorEntries(401));
        Results<IdentityResponse> results;
        // The log keeps growing from row to row, so the check compares against the count before
        // this call.
        const auto before = occurrences(logText(), kFailureLine);

        manager_->me("access", RequestId::next(), results.completion());

        ASSERT_TRUE(delegate_->waitForEvents(2));
        EXPECT_EQ(delegate_->events(), (std::vector<std::string>{"headers", "handleFailure"}));
        // While the delegate holds the failure, the caller hears nothing, and neither the log line
        // nor finish has been issued.
        EXPECT_EQ(results.count(), 0u);
        EXPECT_EQ(occurrences(logText(), kFailureLine), before);

        ASSERT_EQ(delegate_->failHandlers().size(), 1u);
        const auto failHandler = delegate_->failHandlers().front();
        failHandler(row.newList);
        failHandler(std::nullopt);  // a second call ends nothing again

        // No wait is needed: completion, finish and the log line are all done by the time the fail
        // handler returns.
        ASSERT_EQ(results.count(), 1u);
        ASSERT_FALSE(results.values().front().has_value());
        EXPECT_EQ(test::codesOf(results.values().front().error()), row.failure);
        EXPECT_EQ(delegate_->events(), (std::vector<std::string>{"headers", "handleFailure", "finish"}));
        EXPECT_EQ(occurrences(logText(), kFailureLine), before + 1);
    }
}

TEST_F(RequestManagerTest, AnswersAfterTheManagerIsGoneCallNothing) {
    test::Gate gate;
    backend_.setHandler("POST", "/api/me/", [&gate](const testbed::FakeBackendRequest&) {
        gate.wait();
        return FakeAnswer::json(testbed::FakeBackend::fixture("identity"));
    });
    Results<IdentityResponse> results;
    const auto task = manager_->me("access", RequestId::next(), results.completion());
    // The request must have reached the backend before the manager is dropped, so that its answer
    // arrives with no manager left.
    ASSERT_TRUE(backend_.waitForRequests(1));
    manager_.reset();
    gate.open();

    // With the manager gone there is no event to wait for, so the test keeps the task and watches
    // its state. Only after it completes do the empty results mean something.
    ASSERT_TRUE(testbed::waitFor([&] { return task->state() == platform::URLSessionTaskState::completed; }));
    EXPECT_EQ(results.count(), 0u);
    EXPECT_TRUE(delegate_->events().empty());
}

TEST_F(RequestManagerTest, LogoutReportsNothingAndAliveWithoutCompletionStillFinishes) {
    const auto logout = manager_->logout("refresh", RequestId::next());
    ASSERT_NE(logout, nullptr);
    // Logout takes no completion and reports no events, which leaves the task's state as the sign
    // that it ended.
    ASSERT_TRUE(testbed::waitFor([&] { return logout->state() == platform::URLSessionTaskState::completed; }));
    EXPECT_TRUE(delegate_->events().empty());
    EXPECT_EQ(backend_.requests().front().header("Authorization"), "Bearer refresh");

    // An empty completion must be tolerated: the delegate still gets headers and finish.
    manager_->alive("access", RequestId::next(), {});
    ASSERT_TRUE(delegate_->waitForEvents(2));
    EXPECT_EQ(delegate_->events(), (std::vector<std::string>{"headers", "finish"}));
}

TEST_F(RequestManagerTest, ResetPasswordSendsTheRunsTokenAsTheResetToken) {
    Results<codrel::MessageResponse> results;
    manager_->resetPassword("n3w-pass", "refresh-token", RequestId::next(), results.completion());
    ASSERT_TRUE(results.waitForCount(1));
    const auto request = backend_.requests().back();
    // The token travels as the last path segment, and the body carries nothing but the new
    // password.
    EXPECT_EQ(request.target, "/auth/reset-password/refresh-token");
    EXPECT_EQ(request.json, (nlohmann::json{{"password", "n3w-pass"}}));
}

TEST_F(RequestManagerTest, NewAuthorizationDomainTakesTheNextCallAndARunningOneFinishesOnTheOld) {
    testbed::FakeBackend next(test::authority());
    test::Gate gate;
    // Holds the first login at the old backend, so the domain changes while that call is still
    // under way.
    backend_.setHandler("POST", "/auth/login/", [&gate](const testbed::FakeBackendRequest&) {
        gate.wait();
        return FakeAnswer::json(testbed::FakeBackend::fixture("identity"));
    });
    Results<IdentityResponse> running;
    manager_->login("a@example.test", kSentinelPassword, RequestId::next(), running.completion());
    ASSERT_TRUE(backend_.waitForRequests(1));

    ASSERT_TRUE(manager_->updateAuthorizationDomain(next.domain()).has_value());
    // A refused domain must leave the accepted one in place: the next login below still arrives at
    // the new backend.
    const auto refused = manager_->updateAuthorizationDomain("not a url");
    ASSERT_FALSE(refused.has_value());
    ASSERT_NE(refused.error().as<codrel::CodrelError>(), nullptr);
    EXPECT_EQ(refused.error().as<codrel::CodrelError>()->kind(), codrel::CodrelError::Kind::malformedURL);

    Results<IdentityResponse> later;
    manager_->login("a@example.test", kSentinelPassword, RequestId::next(), later.completion());
    ASSERT_TRUE(later.waitForCount(1));
    EXPECT_TRUE(later.values().front().has_value());
    ASSERT_EQ(next.requests().size(), 1u);
    EXPECT_EQ(next.requests().front().path, "/auth/login/");

    gate.open();
    ASSERT_TRUE(running.waitForCount(1));
    EXPECT_TRUE(running.values().front().has_value());
    // The old backend saw the held login and nothing more, so the later call wasn't sent to both.
    EXPECT_EQ(backend_.requests().size(), 1u);
    // Checked after both logins have ended, so the log covers the requests as well as their
    // answers.
    expectLogWithout({kSentinelPassword, "fake-access-token-4021", "fake-refresh-token-4021"});
}

}  // namespace
}  // namespace parlon
