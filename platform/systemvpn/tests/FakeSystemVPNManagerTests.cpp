/*
 * Checks the in-memory manager itself, since other tests lean on its behaviour. The first test
 * runs saves, loads and a removal through the fake's queue and compares store, memory and call
 * record; the others cover scripted tunnel starts and status notifications. Completions arrive on
 * another thread, so the first test waits on a recorder before it looks at results.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dispatch/DispatchQueue.h"
#include "platform/error/Error.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform_systemvpn_testing/FakeSystemVPNManager.h"
#include "testbed/Recorder.h"

namespace {

using platform_systemvpn_testing::FakeSystemVPNManager;
using Call = FakeSystemVPNManager::Call;

// Each completion's error (or none) and whether it ran on the fake's queue.
struct Completed {
    std::optional<platform::Error> error;
    bool onFakeQueue;
};

// The recorder is held by reference and must outlive the completion; the test waits for the full
// count before it ends. The queue is held by shared_ptr, so the callback can ask whether it is
// running on it.
FakeSystemVPNManager::Completion recordInto(testbed::Recorder<Completed>& recorder,
                                            const std::shared_ptr<FakeSystemVPNManager>& manager) {
    return [&recorder, queue = manager->completionQueue()](std::optional<platform::Error> error) {
        recorder.record({std::move(error), queue->isCurrent()});
    };
}

// Makes five calls and waits at counts 1, 3 and 5. Only the second save is scripted to fail, so
// the store holds `first` until the removal.
TEST(FakeSystemVPNManagerTest, SaveStoresLoadRestoresRemoveForgetsAndScriptedFailuresChangeNothing) {
    const auto manager = FakeSystemVPNManager::create();
    testbed::Recorder<Completed> completed;
    const auto first = platform::IKEv2Protocol::create();
    const auto second = platform::IKEv2Protocol::create();

    manager->setProtocolConfiguration(first);
    manager->setEnabled(true);
    manager->saveToPreferences(recordInto(completed, manager));
    // The save copies memory when its block runs, so the protocol may be replaced only after this
    // wait.
    ASSERT_TRUE(completed.waitForCount(1));

    manager->setProtocolConfiguration(second);
    manager->script(Call::save, platform::Error("Fake", 1, "refused"));
    manager->saveToPreferences(recordInto(completed, manager));
    // Queued without waiting for the refused save: the queue is serial, so the load runs after it.
    // It brings back `first`, which replaces the `second` set in memory above.
    manager->loadFromPreferences(recordInto(completed, manager));
    ASSERT_TRUE(completed.waitForCount(3));
    EXPECT_EQ(manager->protocolConfiguration(), first);  // the refused save stored nothing

    manager->removeFromPreferences(recordInto(completed, manager));
    // Safe to set without a wait, as a removal touches the store and not the memory, and the load
    // is not queued yet.
    manager->setProtocolConfiguration(second);
    manager->loadFromPreferences(recordInto(completed, manager));
    ASSERT_TRUE(completed.waitForCount(5));
    EXPECT_EQ(manager->protocolConfiguration(), second);  // nothing stored: memory stays
    EXPECT_FALSE(manager->stored().has_value());

    const auto results = completed.values();
    ASSERT_EQ(results.size(), 5u);
    for (std::size_t index = 0; index < results.size(); ++index) {
        EXPECT_TRUE(results[index].onFakeQueue) << index;
        // Index 1 is the refused save; the other four completions carry no error.
        EXPECT_EQ(results[index].error.has_value(), index == 1) << index;
    }
    // The refused save counts as a call but leaves no entry in saved(), hence two saves here and
    // one below.
    EXPECT_EQ(manager->calls(), (std::vector{Call::save, Call::save, Call::load, Call::remove, Call::load}));
    ASSERT_EQ(manager->saved().size(), 1u);
    EXPECT_EQ(manager->saved()[0].protocolConfiguration, first);
    EXPECT_TRUE(manager->saved()[0].isEnabled);
}

TEST(FakeSystemVPNManagerTest, TunnelStartsAreRecordedAndAnswerAsScripted) {
    // The connection is copied out as a shared_ptr because the manager is a temporary that is gone
    // after this statement.
    const auto connection = FakeSystemVPNManager::create()->fakeConnection();
    connection->scriptStart(platform::Error("Fake", 2, "refused"));
    const auto refused = connection->startVPNTunnel({.username = "alice", .password = "one"});
    // The one scripted result was used by the first start, so this one gets the default success.
    // Both are recorded, the refused one at index 0.
    const auto taken = connection->startVPNTunnel({.username = "alice", .password = "two"});
    connection->stopVPNTunnel();
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().description(), "refused");
    EXPECT_TRUE(taken.has_value());
    ASSERT_EQ(connection->starts().size(), 2u);
    EXPECT_EQ(connection->starts()[1].password, "two");
    EXPECT_EQ(connection->stopCount(), 1u);
}

TEST(FakeSystemVPNManagerTest, StatusChangesArePostedWithTheConnectionAsSender) {
    const auto manager = FakeSystemVPNManager::create();
    std::vector<std::string> seen;
    // The observer has no queue, so it runs on the posting thread and `seen` can be read without
    // waiting. It is registered for this manager's connection as sender.
    auto token = platform::NotificationCenter::defaultCenter()->addObserver(
        std::string(platform::kSystemVPNStatusDidChangeNotification), manager->connection(), nullptr,
        [&seen, connection = manager->connection()](const platform::Notification&) {
            seen.push_back(description(connection->status()));
        });

    // Three changes, one entry: setStatus posts nothing, changeStatus posts "connected", and the
    // last post comes from another manager's connection, which the sender filter leaves out.
    manager->fakeConnection()->setStatus(platform::SystemVPNStatus::connecting);
    manager->fakeConnection()->changeStatus(platform::SystemVPNStatus::connected);
    FakeSystemVPNManager::create()->fakeConnection()->changeStatus(platform::SystemVPNStatus::disconnected);

    EXPECT_EQ(seen, std::vector<std::string>{"connected"});
}

}  // namespace
