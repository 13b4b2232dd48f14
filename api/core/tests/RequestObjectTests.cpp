/*
 * Exercises the request objects that carry a call from creation to its run, and the storage that
 * finds and cancels them by identity. A request is given an execution handler, is added to the
 * storage and is then executed, which calls the manager and keeps the returned task for
 * cancelling. The fixture's user route can be held at a gate, so that a cancel meets a call in
 * flight. Separate tests cover lookup by class, unique identities, a missing handler and
 * Postponer, which queues callbacks until a value is released.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CoreTestSupport.h"
#include "parlon/AccessTokenRequest.h"
#include "parlon/AuthorizationRequest.h"
#include "parlon/Postponer.h"
#include "parlon/RequestStorage.h"
#include "platform/urlsession/URLError.h"

namespace parlon {
namespace {

using test::Gate;
using test::Results;

// An access-token request whose runs ask the fake backend for the user.
std::shared_ptr<AccessTokenRequest> meRequest(const std::shared_ptr<RequestManager>& manager,
                                              const Results<IdentityResponse>& results) {
    auto request = AccessTokenRequest::create();
    // The manager is captured weakly, so a stored request doesn't keep it alive; once it is gone,
    // a run yields no task. The request's own id goes to the manager, which ties the call to the
    // identity used for cancelling.
    request->setExecutionHandler([weak = std::weak_ptr<RequestManager>(manager), id = request->id(),
                                  completion = results.completion()](const std::string& token) -> ExecutorTask {
        const auto live = weak.lock();
        return live ? live->me(token, id, completion) : nullptr;
    });
    return request;
}

// A success is ruled out first, because only a failure has an error list to look into. The list
// must hold at least one error.
bool isCancellation(const NetworkEngineTypes::Result<IdentityResponse>& result) {
    return !result && result.error().front().is(platform::kURLErrorDomain, platform::URLErrorCancelled);
}

class RequestObjectTest : public ::testing::Test {
protected:
    RequestObjectTest() {
        // The user route answers at once until a test holds it at the gate.
        backend_.setHandler("POST", "/api/me/", [this](const testbed::FakeBackendRequest&) {
            if (holding_) gate_.wait();
            return testbed::FakeAnswer::json(testbed::FakeBackend::fixture("identity"));
        });
    }
    // Runs before the members are destroyed, so a route still waiting is let go while the gate
    // exists, even when a failed assertion leaves a test early.
    ~RequestObjectTest() override { gate_.open(); }

    testbed::FakeBackend backend_{test::authority()};
    std::shared_ptr<RequestManager> manager_ = test::requestManager(backend_);
    std::shared_ptr<RequestStorage> storage_ = RequestStorage::create();
    // Atomic because the test sets it while the backend's route reads it.
    std::atomic<bool> holding_{false};
    Gate gate_;
};

TEST_F(RequestObjectTest, TwoRequestsForOneRouteHaveTwoIdentitiesAndCancelOnTheirOwn) {
    Results<IdentityResponse> first;
    Results<IdentityResponse> second;
    const auto a = meRequest(manager_, first);
    const auto b = meRequest(manager_, second);
    EXPECT_NE(a->id(), b->id());
    storage_->add(a);
    storage_->add(b);
    // Must be set before the runs start, or the route could answer before the cancel.
    holding_ = true;
    a->execute("token-a");
    b->execute("token-b");
    ASSERT_TRUE(backend_.waitForRequests(2));

    // Cancelling ends the call with a cancellation error and also takes the request out of the
    // storage; the other request stays stored and running.
    storage_->cancel(a->id());
    ASSERT_TRUE(first.waitForCount(1));
    EXPECT_TRUE(isCancellation(first.values()[0]));
    EXPECT_EQ(storage_->request(a->id()), nullptr);
    EXPECT_EQ(storage_->request(b->id()), b);

    gate_.open();
    ASSERT_TRUE(second.waitForCount(1));
    EXPECT_TRUE(second.values()[0].has_value());
    // Opening the gate must not bring the cancelled request a second completion.
    EXPECT_EQ(first.count(), 1u);
}

TEST_F(RequestObjectTest, CancellingAfterASecondRunStopsOnlyTheLatestTask) {
    Results<IdentityResponse> results;
    const auto request = meRequest(manager_, results);
    storage_->add(request);
    request->execute("token");
    ASSERT_TRUE(results.waitForCount(1));
    // Kept now, because the next run replaces the request's task.
    const auto firstTask = request->task();

    holding_ = true;
    request->execute("token");
    // Counts requests since the backend started: the finished first run is one, the held second
    // run the other.
    ASSERT_TRUE(backend_.waitForRequests(2));
    EXPECT_NE(request->task(), firstTask);
    storage_->cancel(request->id());
    ASSERT_TRUE(results.waitForCount(2));
    EXPECT_TRUE(results.values()[0].has_value());
    EXPECT_TRUE(isCancellation(results.values()[1]));
    EXPECT_EQ(firstTask->state(), platform::URLSessionTaskState::completed);
}

TEST_F(RequestObjectTest, CancellingAnUnknownOrFinishedIdentityChangesNothing) {
    Results<IdentityResponse> finished;
    Results<IdentityResponse> running;
    const auto done = meRequest(manager_, finished);
    const auto waiting = meRequest(manager_, running);
    storage_->add(done);
    storage_->add(waiting);
    done->execute("token");
    ASSERT_TRUE(finished.waitForCount(1));
    // Taking the request out of the storage makes its identity unknown, as it would be after a
    // finished call.
    storage_->remove(done->id());

    holding_ = true;
    waiting->execute("token");
    ASSERT_TRUE(backend_.waitForRequests(2));
    storage_->cancel(done->id());
    storage_->cancel(RequestId::next());
    EXPECT_EQ(storage_->request(waiting->id()), waiting);

    gate_.open();
    ASSERT_TRUE(running.waitForCount(1));
    EXPECT_TRUE(running.values()[0].has_value());
    EXPECT_EQ(finished.count(), 1u);
}

TEST(RequestStorageTest, LookUpWithTheWrongClassGivesNone) {
    const auto storage = RequestStorage::create();
    const auto request = AuthorizationRequest::create();
    storage->add(request);
    EXPECT_EQ(storage->request<AuthorizationRequest>(request->id()), request);
    EXPECT_EQ(storage->request<CancellableRequest>(request->id()), request);
    // A lookup matches the object's class or a base of it; a sibling class gives null instead of a
    // wrongly typed pointer.
    EXPECT_EQ(storage->request<AccessTokenRequest>(request->id()), nullptr);
    storage->remove(request->id());
    EXPECT_EQ(storage->request(request->id()), nullptr);
}

TEST(RequestIdTest, IdentitiesAreNeverReused) {
    std::vector<RequestId> ids;
    // Each request is released at once and only its id kept, so an identity taken over from a
    // destroyed object would show up. Sorting puts equal ids side by side for adjacent_find.
    for (int i = 0; i < 100; ++i) ids.push_back(AccessTokenRequest::create()->id());
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
}

TEST(RequestDeathTest, RunningWithoutAnExecutionHandlerStops) {
    // The statement runs in a child process, which must die with this text on its error output.
    EXPECT_DEATH(AuthorizationRequest::create()->execute(), "A request ran without an execution handler");
}

TEST(PostponerTest, ItemsRunInOrderBeforeReleaseReturns) {
    const auto postponer = Postponer<int>::create("Int");
    std::vector<int> seen;  // written on the postponer's queue, read after release returned
    for (int item = 0; item < 5; ++item) {
        // The value shows the order and the released number: with 1, item 0 gives 1 and item 3
        // gives 31.
        postponer->postpone([&seen, item](const int& value) { seen.push_back(item * 10 + value); });
    }
    postponer->release(1);
    EXPECT_EQ(seen, (std::vector<int>{1, 11, 21, 31, 41}));
    // The first release emptied the queue, so a second one runs nothing and the size stays 5.
    postponer->release(2);
    EXPECT_EQ(seen.size(), 5u);

    const auto plain = Postponer<void>::create("Void");
    int count = 0;
    plain->postpone([&count] { ++count; });
    plain->release();
    EXPECT_EQ(count, 1);
    EXPECT_EQ(plain->synchronizationQueue()->label(), "Postponer<Void>");
}

}  // namespace
}  // namespace parlon
