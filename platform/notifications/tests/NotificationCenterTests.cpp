/*
 * Checks who is called by a post, on which thread, and what a dropped token stops. Direct
 * observers can be checked as soon as post() returns. For queued ones a semaphore keeps the serial
 * queue busy while the test acts, and an empty sync() then waits until the queue has caught up.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/DispatchSemaphore.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/notifications/NotificationCenter.h"
#include "testbed/WaitFor.h"

namespace {

using platform::Notification;
using platform::NotificationCenter;
using platform::ObserverToken;

TEST(NotificationCenterTest, SenderFilterMatchesByIdentity) {
    auto center = NotificationCenter::create();
    // Both objects hold 1, so a comparison by value would wrongly let a post from `b` reach the
    // observer of `a`.
    auto a = std::make_shared<int>(1);
    auto b = std::make_shared<int>(1);
    int fromA = 0;
    int fromAnyone = 0;
    auto onlyA = center->addObserver("changed", a, nullptr, [&](const Notification&) { ++fromA; });
    auto anyone = center->addObserver("changed", nullptr, nullptr, [&](const Notification& notification) {
        // any_cast needs the exact type: the posts below pass the literal 3, which is stored as an
        // int.
        EXPECT_EQ(std::any_cast<int>(notification.userInfo.at("count")), 3);
        ++fromAnyone;
    });
    struct Case {
        const char* name;
        std::shared_ptr<void> sender;
        int fromA;
        int fromAnyone;
    };
    std::vector<Case> cases = {
        {"changed", a, 1, 1},
        {"changed", b, 0, 1},  // equal value, other object
        {"changed", nullptr, 0, 1},
        {"other", a, 0, 0},
    };
    for (const Case& c : cases) {
        fromA = fromAnyone = 0;
        center->post(c.name, c.sender, {{"count", 3}});
        EXPECT_EQ(fromA, c.fromA) << c.name;
        EXPECT_EQ(fromAnyone, c.fromAnyone) << c.name;
    }
    // The cases hold copies of `a`. Unless they go first, a.reset() would not end the object and
    // the weak pointer would not expire.
    cases.clear();

    // The filter holds its sender weakly, and an ended sender matches nothing new.
    std::weak_ptr<int> weakA = a;
    a.reset();
    EXPECT_TRUE(weakA.expired());
    fromA = 0;
    center->post("changed", std::make_shared<int>(1), {{"count", 3}});
    EXPECT_EQ(fromA, 0);
}

TEST(NotificationCenterTest, DroppingTheTokenStopsDelivery) {
    auto center = NotificationCenter::create();
    auto queue = platform::DispatchQueue::serial("notification observer");
    // Atomic because the queued observer counts on the queue's thread while the test reads here.
    std::atomic<int> direct{0};
    std::atomic<int> queued{0};
    auto directToken = center->addObserver("n", nullptr, nullptr, [&](const Notification&) { ++direct; });
    auto queuedToken = center->addObserver("n", nullptr, queue, [&](const Notification&) { ++queued; });
    center->post("n");
    queue->sync([] {});
    EXPECT_EQ(direct.load(), 1);
    EXPECT_EQ(queued.load(), 1);

    // A delivery already queued when the token goes does not run.
    auto gate = platform::DispatchSemaphore::create(0);
    // Blocks the queue, so that the next post's delivery is still waiting when its token is
    // dropped.
    queue->async([gate] { gate->wait(); });
    center->post("n");
    directToken.cancel();
    { ObserverToken dropped = std::move(queuedToken); }
    gate->signal();
    center->post("n");
    queue->sync([] {});
    // The direct observer ran for the first two posts and was cancelled before the third. The
    // queued one ran for the first only: its second delivery found the flag cleared, and the third
    // post no longer found its registration.
    EXPECT_EQ(direct.load(), 2);
    EXPECT_EQ(queued.load(), 1);
}

TEST(NotificationCenterTest, ObserversChangingTheCentreDuringAPost) {
    auto center = NotificationCenter::create();
    int selfRemoving = 0;
    int addedDuringPost = 0;
    std::optional<ObserverToken> selfToken;
    std::optional<ObserverToken> addedToken;
    selfToken = center->addObserver("n", nullptr, nullptr, [&](const Notification&) {
        ++selfRemoving;
        // The observer removes itself while it runs. The snapshot in post() still holds the
        // registration, so this lambda and its captures last until the call returns.
        selfToken.reset();  // takes the centre's lock: would deadlock if the post held it
        addedToken =
            center->addObserver("n", nullptr, nullptr, [&](const Notification&) { ++addedDuringPost; });
    });
    center->post("n");
    EXPECT_EQ(selfRemoving, 1);
    // The new observer joined after the post had taken its snapshot, so it waits for the next
    // post. By then the first one is gone, which leaves both counts at 1.
    EXPECT_EQ(addedDuringPost, 0);
    center->post("n");
    EXPECT_EQ(selfRemoving, 1);
    EXPECT_EQ(addedDuringPost, 1);
}

TEST(NotificationCenterTest, QueuedDeliveryRunsAsynchronouslyOnTheGivenQueue) {
    auto center = NotificationCenter::defaultCenter();
    ASSERT_EQ(center, NotificationCenter::defaultCenter());

    // On a serial queue: the post returns while the queue is still busy.
    auto queue = platform::DispatchQueue::serial("notification observer");
    std::atomic<int> onQueue{0};
    // The token is declared after the counter and queue its observer captures by reference, so it
    // is dropped before they go. This matters here as the default centre outlives the test.
    auto serialToken = center->addObserver("queued", nullptr, queue, [&](const Notification&) {
        if (queue->isCurrent()) ++onQueue;
    });
    auto gate = platform::DispatchSemaphore::create(0);
    queue->async([gate] { gate->wait(); });
    center->post("queued");
    // Still zero, because the gate holds the only place where the observer may run.
    EXPECT_EQ(onQueue.load(), 0);
    gate->signal();
    queue->sync([] {});
    EXPECT_EQ(onQueue.load(), 1);

    // On the main queue, posted from a pool thread.
    std::atomic<int> onMain{0};
    auto mainToken =
        center->addObserver("main", nullptr, platform::DispatchQueue::main(), [&](const Notification&) {
            if (platform::MainLoop::isMainThread()) ++onMain;
        });
    platform::DispatchQueue::global()->async([center] { center->post("main"); });
    // The call comes through the main queue at some later moment, so the test waits for the count
    // instead of reading it once.
    EXPECT_TRUE(testbed::waitFor([&] { return onMain.load() == 1; }));
}

}  // namespace
