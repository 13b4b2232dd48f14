/*
 * Covers two registries of closures sorted by kind: Callbackable, which keeps a list per kind and
 * runs it in order, and Actionable, which keeps one closure per kind. Most tests of the first run
 * both with and without a queue, since the results must not differ. Several closures register
 * further ones while they run, which shows what a run in progress does with late arrivals.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "bedrune/Actionable.h"
#include "bedrune/Callbackable.h"
#include "platform/dispatch/DispatchQueue.h"

namespace bedrune {
namespace {

enum class Stage { connecting, connected, disconnected };

class Connection : public Callbackable<Stage> {
public:
    explicit Connection(std::shared_ptr<platform::DispatchQueue> queue = nullptr) : Callbackable(std::move(queue)) {}
    // What the registry holds for the kind: absent when it never had an entry.
    std::optional<std::size_t> entries(Stage kind) const {
        // Held in a local so that find() and end() refer to the same map.
        const auto all = callbacks().callbacks();
        const auto found = all.find(kind);
        if (found == all.end()) return std::nullopt;
        return found->second.size();
    }
};

class CallbackableTest : public ::testing::TestWithParam<bool> {
protected:
    // With and without a queue of its own.
    Connection connection{GetParam() ? platform::DispatchQueue::concurrent("connection-callbacks") : nullptr};
    std::vector<std::string> calls;
};

TEST_P(CallbackableTest, RunsInRegistrationOrderAndLeavesOtherKindsAlone) {
    connection.on(Stage::connected, [this] { calls.push_back("first"); });
    connection.on(Stage::disconnected, [this] { calls.push_back("other kind"); });
    connection.on(Stage::connected, [this] { calls.push_back("second"); });
    connection.callback(Stage::connected);
    // Nothing is registered for this kind, so the call adds nothing.
    connection.callback(Stage::connecting);
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"}));
    connection.callback(Stage::connected);
    // callback() keeps its closures: two closures in two runs make 4 calls.
    EXPECT_EQ(calls.size(), 4u);
}

TEST_P(CallbackableTest, ClearLeavesAnEmptyEntry) {
    connection.clear(Stage::connecting);
    // Clearing a kind that was never registered makes no entry, while clearing a used one leaves
    // an entry of size 0.
    EXPECT_EQ(connection.entries(Stage::connecting), std::nullopt);
    connection.on(Stage::connected, [this] { calls.push_back("cleared"); });
    connection.clear(Stage::connected);
    EXPECT_EQ(connection.entries(Stage::connected), 0u);
    connection.callback(Stage::connected);
    EXPECT_TRUE(calls.empty());
}

TEST_P(CallbackableTest, ClosureRegisteredDuringARunWaitsForTheNextOne) {
    // The closure calls on() from inside callback(), so a run must not hold anything that on()
    // waits for, nor walk a list that on() changes. The second run gives "outer" and "inner"; the
    // "inner" it registers itself would wait for a third.
    connection.on(Stage::connected, [this] {
        calls.push_back("outer");
        connection.on(Stage::connected, [this] { calls.push_back("inner"); });
    });
    connection.callback(Stage::connected);
    EXPECT_EQ(calls, (std::vector<std::string>{"outer"}));
    connection.callback(Stage::connected);
    EXPECT_EQ(calls, (std::vector<std::string>{"outer", "outer", "inner"}));
}

TEST_P(CallbackableTest, CallbackOnceKeepsWhatIsRegisteredMeanwhile) {
    connection.on(Stage::connected, [this] {
        calls.push_back("once");
        connection.on(Stage::connected, [this] { calls.push_back("registered meanwhile"); });
    });
    connection.callbackOnce(Stage::connected);
    EXPECT_EQ(calls, (std::vector<std::string>{"once"}));
    // The one entry is the closure added during the run. It survives only if the old closures are
    // taken out before they run; clearing the kind afterwards would drop it too.
    EXPECT_EQ(connection.entries(Stage::connected), 1u);
    connection.callbackOnce(Stage::connected);
    EXPECT_EQ(calls, (std::vector<std::string>{"once", "registered meanwhile"}));
    EXPECT_EQ(connection.entries(Stage::connected), 0u);
}

INSTANTIATE_TEST_SUITE_P(QueueOrNot, CallbackableTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "WithQueue" : "WithoutQueue"; });

TEST(CallbackableQueueTest, AClosureRegisteredFromAnotherThreadIsSeenByALaterCallback) {
    const auto queue = platform::DispatchQueue::serial("connection-callbacks");
    auto connection = std::make_shared<Connection>(queue);
    const auto elsewhere = platform::DispatchQueue::serial("elsewhere");
    int calls = 0;
    // sync() returns when the registration is done, so the callback below can't come before it.
    elsewhere->sync([&] { connection->on(Stage::connected, [&calls] { ++calls; }); });
    connection->callback(Stage::connected);
    // Read at once and without a lock, which relies on callback() returning only after its
    // closures have run.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(connection->queue(), queue);
}

enum class Action { open, close };

class Button : public Actionable<Action> {
public:
    void press(Action action) const {
        // The parameter hides the method of the same name, hence this->. A kind without a closure
        // gives an empty one, and the press does nothing.
        if (const auto run = this->action(action)) run();
    }
};

// A second on() for the same kind replaces the first closure, where Callbackable would add to its
// list.
TEST(ActionableTest, KeepsOneClosurePerKind) {
    Button button;
    std::vector<std::string> calls;
    button.on(Action::open, [&calls] { calls.push_back("first"); });
    button.on(Action::open, [&calls] { calls.push_back("second"); });
    button.press(Action::open);
    button.press(Action::close);
    EXPECT_EQ(calls, (std::vector<std::string>{"second"}));
    EXPECT_EQ(button.actions().size(), 1u);
}

}  // namespace
}  // namespace bedrune
