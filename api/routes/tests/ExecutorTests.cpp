/*
 * These tests drive both executors against a fake backend and check what reached the backend as
 * well as what reached the caller. Each request gets an Outcome, whose handlers record the calls
 * they receive. A test first waits for a call, then reads the value, error or headers of the last
 * one, and finally uses endedOnce to confirm that the handlers were released after a single call.
 * Tests that switch domains use a second backend and tell from the request lists which one was
 * addressed.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "ExecutorTestSupport.h"
#include "codrel/CodrelError.h"
#include "platform/urlsession/URLError.h"
#include "testbed/PinnedBackendBundle.h"

namespace parlon {
namespace {

using codrel::CodrelError;
using codrel::MessageResponse;
using nlohmann::json;
using test::Outcome;
using testbed::FakeAnswer;
using testbed::FakeBackend;

// Each test gets its own backend, so request counts start at zero and prepared answers do not
// carry over to the next test.
class ExecutorTest : public ::testing::Test {
protected:
    // The request the backend received on that path.
    static std::optional<testbed::FakeBackendRequest> received(const FakeBackend& backend,
                                                               const std::string& path) {
        // The first match in the backend's list is returned, so a test that sends twice to one
        // path sees only the earlier entry. No match gives nullopt, which the tests assert on
        // before they read any field.
        for (const auto& request : backend.requests()) {
            if (request.path == path) return request;
        }
        return std::nullopt;
    }

    // Members are built in this order and destroyed in reverse, so the bundle is in place before
    // the backend starts and outlives it.
    testbed::PinnedBackendBundle bundle_{test::authority()};
    FakeBackend backend_{test::authority()};
};

bool isStatus(const std::optional<platform::Error>& error, codrel::HTTPStatusCode status) {
    // An absent error or one that is not a CodrelError ends as false instead of being
    // dereferenced. The status is compared only for the withStatus kind.
    const auto* codrel = error ? error->as<CodrelError>() : nullptr;
    return codrel && codrel->kind() == CodrelError::Kind::withStatus && codrel->status() == status;
}

TEST_F(ExecutorTest, RoutesWithoutCompletionStillSendAndHearFailures) {
    backend_.setAnswer("POST", "/api/device/alive/", FakeAnswer{.status = 500, .body = "{}", .headers = {}});
    backend_.setAnswer("POST", "/api/event/complete/",
                       FakeAnswer{.status = 500, .body = "{}", .headers = {}});
    const auto executor = test::apiExecutor(backend_);
    Outcome<MessageResponse> alive;
    Outcome<MessageResponse> complete;

    // The empty braces stand where the completion would go, so the error handler is the only way
    // for the caller to learn the result. A non-null task shows that the request was still
    // started.
    EXPECT_NE(executor->alive("access", {}, alive.errorHandler()), nullptr);
    EXPECT_NE(executor->completeEvents({4, 9}, "access", {}, complete.errorHandler()), nullptr);

    ASSERT_TRUE(alive.wait());
    ASSERT_TRUE(complete.wait());
    EXPECT_TRUE(isStatus(alive.error(), codrel::HTTPStatusCode::internalServerError));
    EXPECT_TRUE(isStatus(complete.error(), codrel::HTTPStatusCode::internalServerError));
    EXPECT_TRUE(alive.endedOnce());
    EXPECT_TRUE(complete.endedOnce());
    const auto completed = received(backend_, "/api/event/complete/");
    ASSERT_TRUE(completed.has_value());
    // The nested braces build an object with one key, {"ids": [4, 9]}. The whole body is compared,
    // so an additional field would fail the test too.
    EXPECT_EQ(completed->json, (json{{"ids", {4, 9}}}));
    EXPECT_EQ(completed->header("Authorization"), "Bearer access");
}

TEST_F(ExecutorTest, UpdateLinksPostExactlyTheMetadataWithoutAuthorization) {
    const auto executor = test::apiExecutor(backend_);
    Outcome<UpdateInfo> links;
    Outcome<EmptyResponse> available;

    executor->obtainUpdateLinks(links.completion(), links.errorHandler());
    executor->checkAvailability(available.completion(), available.errorHandler());

    ASSERT_TRUE(links.wait());
    ASSERT_TRUE(available.wait());
    EXPECT_TRUE(links.value().has_value());
    EXPECT_TRUE(available.value().has_value());
    EXPECT_TRUE(links.endedOnce());
    EXPECT_TRUE(available.endedOnce());
    const auto repo = received(backend_, "/api/repo/");
    ASSERT_TRUE(repo.has_value());
    // Comparing with the complete metadata object catches surplus fields as well as missing ones.
    EXPECT_EQ(repo->json, json(test::deviceMetadata().build()));
    EXPECT_FALSE(repo->header("Authorization").has_value());
    const auto availability = received(backend_, "/api/available/");
    ASSERT_TRUE(availability.has_value());
    EXPECT_EQ(availability->method, "GET");
    EXPECT_FALSE(availability->header("Authorization").has_value());
}

TEST_F(ExecutorTest, NewDomainTakesNextRequestsWhileAStartedOneFinishesOnTheOld) {
    FakeBackend next(test::authority());
    // The delay keeps the first request unanswered while the domain is switched. Without it the
    // answer could arrive before the switch, and the test would no longer cover a request in
    // progress.
    backend_.setDelay("POST", "/api/location/", std::chrono::milliseconds(300));
    const auto executor = test::apiExecutor(backend_);
    Outcome<std::vector<Location>> started;
    executor->fetchLocations("access", started.completion(), started.errorHandler());
    // The request must have reached the old backend before the switch; otherwise nothing would
    // show that it had started there.
    ASSERT_TRUE(backend_.waitForRequests(1));

    ASSERT_TRUE(executor->updateDispatchers(next.domain()).has_value());
    Outcome<std::vector<Location>> locations;
    Outcome<Account> account;
    executor->fetchLocations("access", locations.completion(), locations.errorHandler());
    executor->account("access", account.completion(), account.errorHandler());

    ASSERT_TRUE(started.wait());
    ASSERT_TRUE(locations.wait());
    ASSERT_TRUE(account.wait());
    EXPECT_TRUE(started.value().has_value());
    EXPECT_TRUE(locations.value().has_value());
    EXPECT_TRUE(account.value().has_value());
    EXPECT_TRUE(started.endedOnce());
    EXPECT_TRUE(locations.endedOnce());
    EXPECT_TRUE(account.endedOnce());
    // The single entry is the request that was started before the switch. Neither of the two later
    // ones may show up here, and the next checks find both on the new backend.
    EXPECT_EQ(backend_.requests().size(), 1u);
    EXPECT_TRUE(received(next, "/api/location/").has_value());
    EXPECT_TRUE(received(next, "/api/v2/user/").has_value());
}

TEST_F(ExecutorTest, SuccessWithoutBodyGivesAbsentModelAndHeaders) {
    backend_.setAnswer("POST", "/api/event/",
                       FakeAnswer{.status = 200, .body = "", .headers = {{"X-Poll-Interval", "30"}}});
    const auto executor = test::apiExecutor(backend_);
    Outcome<std::vector<Event>> events;

    executor->fetchEvents("access", events.completion(), events.errorHandler());

    ASSERT_TRUE(events.wait());
    EXPECT_FALSE(events.error().has_value());
    // With neither an error nor a value, the recorded call must have come from the completion with
    // an absent model. The headers checked below still have to arrive with it.
    EXPECT_FALSE(events.value().has_value());
    ASSERT_TRUE(events.headers().has_value());
    EXPECT_EQ(events.headers()->value("X-Poll-Interval"), "30");
    EXPECT_TRUE(events.endedOnce());
}

TEST_F(ExecutorTest, ErrorItemsArePassedOnlyFromAnErrorShell) {
    const struct {
        std::string name;
        json body;
        // The number of error items expected, or nullopt when the error handler must receive no
        // list at all, which is different from an empty list.
        std::optional<std::size_t> items;
    } cases[] = {
        {"an error shell", {{"errors", {{{"message", "taken"}, {"code", 7}}}}}, 1},
        {"another object", {{"message", "taken"}}, std::nullopt},
    };
    const auto executor = test::apiExecutor(backend_);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases use the same path and status 422, so only the shape of the body decides
        // whether items are passed on. The first body holds an array with one object under
        // "errors", hence one item.
        backend_.setAnswer("GET", "/api/v2/version/", FakeAnswer::json(c.body, 422));
        Outcome<AppVersion> version;
        executor->version("access", version.completion(), version.errorHandler());
        ASSERT_TRUE(version.wait());
        EXPECT_TRUE(isStatus(version.error(), codrel::HTTPStatusCode::unprocessableEntity));
        // Presence is compared first, so that the size is read only in the case that expects a
        // list.
        EXPECT_EQ(version.errors().has_value(), c.items.has_value());
        if (c.items) {
            EXPECT_EQ(version.errors()->size(), *c.items);
        }
        EXPECT_TRUE(version.headers().has_value());
        EXPECT_TRUE(version.endedOnce());
    }
}

TEST_F(ExecutorTest, ReplacedAuthorizationDispatcherSendsToTheNewDomain) {
    FakeBackend next(test::authority());
    const auto executor = test::authorizationExecutor(backend_);
    // Text that is not a URL must yield no dispatcher. The executor is then given one made for a
    // valid domain, before the only request is sent.
    ASSERT_FALSE(executor->makeDispatcher("not a url").has_value());
    const auto dispatcher = executor->makeDispatcher(next.domain());
    ASSERT_TRUE(dispatcher.has_value());
    executor->setDispatcher(*dispatcher);
    Outcome<IdentityResponse> identity;

    executor->otpCheck("otp-token", "123456", identity.completion(), identity.errorHandler());

    ASSERT_TRUE(identity.wait());
    EXPECT_TRUE(identity.value().has_value());
    EXPECT_TRUE(identity.endedOnce());
    EXPECT_TRUE(backend_.requests().empty());
    const auto otp = received(next, "/auth/otp/");
    ASSERT_TRUE(otp.has_value());
    EXPECT_EQ(otp->header("Authorization"), "Bearer otp-token");
    // The user agent comes from the configuration the executor was created with, so it has to
    // survive the change of dispatcher. The same holds for the udid in the body.
    EXPECT_EQ(otp->header("User-Agent"), "Tavrin/1");
    EXPECT_EQ(otp->json["code"], "123456");
    EXPECT_EQ(otp->json["udid"], "udid-1");
}

TEST_F(ExecutorTest, CancelledRequestEndsOnceWithTheCancellation) {
    // Held until the backend stops, so that only the cancellation can end the requests.
    backend_.setDelay("POST", "/api/location/", std::chrono::minutes(5));
    backend_.setDelay("POST", "/auth/login/", std::chrono::minutes(5));
    const auto api = test::apiExecutor(backend_);
    const auto authorization = test::authorizationExecutor(backend_);
    Outcome<std::vector<Location>> locations;
    Outcome<IdentityResponse> login;

    const auto locationsTask =
        api->fetchLocations("access", locations.completion(), locations.errorHandler());
    const auto loginTask = authorization->login("a@b.test", "pw", login.completion(), login.errorHandler());
    ASSERT_NE(locationsTask, nullptr);
    ASSERT_NE(loginTask, nullptr);
    // Both requests must have arrived before they are cancelled, so that the cancellation meets
    // exchanges already under way and not requests that were never sent.
    ASSERT_TRUE(backend_.waitForRequests(2));
    locationsTask->cancel();
    loginTask->cancel();

    ASSERT_TRUE(locations.wait());
    ASSERT_TRUE(login.wait());
    // Both executors must report a cancellation as the platform's own URL error, not wrapped in
    // another kind of error.
    for (const auto& error : {locations.error(), login.error()}) {
        ASSERT_TRUE(error.has_value());
        EXPECT_TRUE(error->is(platform::kURLErrorDomain, platform::URLErrorCancelled))
            << error->description();
    }
    // After the cancellation neither handler may run again. This waits until both are released, so
    // a late second call would be counted.
    EXPECT_TRUE(locations.endedOnce());
    EXPECT_TRUE(login.endedOnce());
}

}  // namespace
}  // namespace parlon
