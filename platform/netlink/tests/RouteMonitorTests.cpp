/*
 * Exercises the delivery of route changes to subscribers and the queries a monitor answers. The
 * list tests block a serial queue, publish while it is blocked, then release and drain it, so
 * merging and cancelling show without any timing. The monitor tests query the running system and
 * rely on little more than its loopback address.
 */
#include <gtest/gtest.h>
#include <linux/rtnetlink.h>

#include <algorithm>
#include <future>
#include <vector>

#include "RouteSubscriberList.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/netlink/RouteMonitor.h"
#include "testbed/Recorder.h"
#include "testbed/WaitFor.h"

namespace {

using platform::RouteChanges;

// Records the calls of one subscriber.
using Calls = testbed::Recorder<RouteChanges>;

// Holds a serial queue busy until released, so that changes pile up behind it.
struct HeldQueue {
    std::shared_ptr<platform::DispatchQueue> queue = platform::DispatchQueue::serial("netlink-test");
    std::promise<void> release;

    HeldQueue() {
        // share() turns the move-only future into a copyable one, so the lambda that captures it
        // can be copied too.
        queue->async([future = release.get_future().share()] { future.wait(); });
    }
    // Call this once per object: a second set_value() throws std::future_error.
    void let() { release.set_value(); }
    void drain() {
        // The empty block runs after everything queued earlier, so its return means those calls
        // are done. Call let() first, or this waits forever behind the held block.
        queue->sync([] {});
    }
};

TEST(RouteSubscriberListTest, ChangesWaitingForTheQueueMergeIntoOneCall) {
    auto list = std::make_shared<platform::detail::RouteSubscriberList>();
    HeldQueue held;
    Calls calls;
    list->add(held.queue, [&](const RouteChanges& changes) { calls.record(changes); });

    list->publish({true, false, false});
    list->publish({false, false, true});
    list->publish({});  // nothing changed: no call
    held.let();
    held.drain();
    // The flags are joined field by field: {true, false, false} and {false, false, true} arrive as
    // one {true, false, true}.
    ASSERT_EQ(calls.values(), (std::vector<RouteChanges>{{true, false, true}}));

    // The queue has caught up by now, so this change gets a call of its own and does not bring
    // back the flags already delivered.
    list->publish({false, true, false});
    held.drain();
    EXPECT_EQ(calls.values(), (std::vector<RouteChanges>{{true, false, true}, {false, true, false}}));
}

TEST(RouteSubscriberListTest, ACancelledSubscriptionMissesItsQueuedCall) {
    auto list = std::make_shared<platform::detail::RouteSubscriberList>();
    HeldQueue held;
    Calls kept;
    Calls cancelled;
    list->add(held.queue, [&](const RouteChanges& changes) { kept.record(changes); });
    platform::RouteSubscription subscription(
        list, list->add(held.queue, [&](const RouteChanges& changes) { cancelled.record(changes); }));
    ASSERT_TRUE(subscription.isActive());

    list->publish(RouteChanges::all());
    // The order matters: the call is already waiting when the subscription ends, and the queue is
    // released only afterwards.
    subscription.cancel();
    held.let();
    held.drain();
    EXPECT_FALSE(subscription.isActive());
    EXPECT_TRUE(cancelled.values().empty());
    EXPECT_EQ(kept.values().size(), 1u);
}

TEST(RouteMonitorTest, LoopbackQueriesInTheOwnNamespace) {
    auto monitor = platform::RouteMonitor::create();
    ASSERT_TRUE(monitor) << monitor.error().description();

    auto route = (*monitor)->routeTo(asio::ip::make_address("127.0.0.1"));
    ASSERT_TRUE(route) << route.error().description();
    // There are two layers to check: the outer result fails when the query does, the inner
    // optional is empty when there is no answer.
    ASSERT_TRUE(route->has_value());
    EXPECT_EQ((*route)->type, RTN_LOCAL);
    EXPECT_FALSE((*route)->gateway);

    auto loopback = (*monitor)->interface((*route)->interfaceIndex);
    ASSERT_TRUE(loopback && loopback->has_value());
    EXPECT_TRUE((*loopback)->isLoopback());
    EXPECT_FALSE((*loopback)->isWiredEthernet());

    auto addresses = (*monitor)->addresses();
    ASSERT_TRUE(addresses);
    EXPECT_TRUE(
        std::any_of(addresses->begin(), addresses->end(), [&](const platform::InterfaceAddress& address) {
            return address.address == asio::ip::make_address("127.0.0.1") &&
                   address.interfaceIndex == (*route)->interfaceIndex && address.prefixLength == 8;
        }));

    // An index without an interface is a successful query with an empty answer, not an error.
    for (int index : {0, -1, 1 << 30}) {
        auto none = (*monitor)->interface(index);
        ASSERT_TRUE(none) << index;
        EXPECT_FALSE(none->has_value()) << index;
    }
}

TEST(RouteMonitorTest, DroppingTheMonitorWithASubscriptionIsSafe) {
    auto monitor = platform::RouteMonitor::create();
    ASSERT_TRUE(monitor);
    auto subscription = (*monitor)->subscribe(platform::DispatchQueue::serial("netlink-test"), [](auto&) {});
    EXPECT_TRUE(subscription.isActive());
    // The arrow reaches through the result to the pointer it holds, so this drops the monitor
    // while the subscription lives on. The later cancel() then acts on an inactive subscription.
    monitor->reset();
    EXPECT_FALSE(subscription.isActive());
    subscription.cancel();
}

}  // namespace
