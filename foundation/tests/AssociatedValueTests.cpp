/*
 * Tests values attached to objects from outside, and the monitor that synchronized() provides per
 * object. The first group checks that a value is made once for each object and key, is found
 * through a base pointer, goes with its object and keeps its type. The second checks that the
 * monitor can be entered again by its holder, is released on an exception and shuts out other
 * threads. Tests make their own carriers, so the shared side table does not carry values from one
 * to the next.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bedrune/AssociatedValue.h"
#include "bedrune/ObjectSideTable.h"
#include "platform/dispatch/DispatchSemaphore.h"

namespace {

using namespace std::chrono_literals;

struct Carrier {
    virtual ~Carrier() = default;
};
struct Part {
    int value = 0;
};
struct Derived : Carrier {};

// Keys are addresses their users own.
char kPartsKey = 0;
// Only the address counts, not the content: two separate variables always give two different keys.
char kNameKey = 0;

TEST(AssociatedValueTest, DefaultIsMadeOnceAndTheSameInstanceReturned) {
    auto carrier = std::make_shared<Carrier>();
    int made = 0;
    auto make = [&] {
        ++made;
        return std::make_shared<Part>();
    };
    const auto first = bedrune::associatedValue(carrier, &kPartsKey, make);
    const auto second = bedrune::associatedValue(carrier, &kPartsKey, make);
    EXPECT_EQ(made, 1);
    // Compares the pointers, so a second Part with an equal value would not pass.
    EXPECT_EQ(first, second);
}

TEST(AssociatedValueTest, ValuesAreKeptPerObjectAndKey) {
    auto one = std::make_shared<Carrier>();
    auto two = std::make_shared<Carrier>();
    bedrune::associatedValue(one, &kNameKey, [] { return std::string("one"); });
    bedrune::associatedValue(two, &kNameKey, [] { return std::string("two"); });
    // The makers return "other" so that a value made anew could not be mistaken for the stored
    // one.
    EXPECT_EQ(bedrune::associatedValue(one, &kNameKey, [] { return std::string("other"); }), "one");
    EXPECT_EQ(bedrune::associatedValue(two, &kNameKey, [] { return std::string("other"); }), "two");
    // An int is accepted under a key that other tests use for a Part, because this object has no
    // value there yet.
    EXPECT_EQ(bedrune::associatedValue(one, &kPartsKey, [] { return 7; }), 7);
}

TEST(AssociatedValueTest, AnyPointerToTheObjectFindsItsValue) {
    auto derived = std::make_shared<Derived>();
    std::shared_ptr<Carrier> base = derived;
    const auto viaDerived =
        bedrune::associatedValue(derived, &kPartsKey, [] { return std::make_shared<Part>(); });
    // This maker would give a different Part, so equal pointers show that it was not used.
    const auto viaBase = bedrune::associatedValue(base, &kPartsKey, [] { return std::make_shared<Part>(); });
    EXPECT_EQ(viaDerived, viaBase);
}

TEST(AssociatedValueTest, ValueGoesOnceItsObjectIsGone) {
    auto carrier = std::make_shared<Carrier>();
    // Only a weak reference is kept, so after this statement nothing in the test owns the Part;
    // that it has not expired shows the table holds it.
    std::weak_ptr<Part> part =
        bedrune::associatedValue(carrier, &kPartsKey, [] { return std::make_shared<Part>(); });
    ASSERT_FALSE(part.expired());
    // The table is shared by the whole process, so the test compares counts instead of expecting a
    // fixed number.
    const auto before = bedrune::ObjectSideTable::shared().count();
    carrier.reset();
    EXPECT_EQ(bedrune::ObjectSideTable::shared().count(), before - 1);
    EXPECT_TRUE(part.expired());
}

TEST(AssociatedValueConcurrencyTest, ThreadsAskingTogetherGetOneValueMadeOnce) {
    // A race may not show in one try, so each round starts again with a new carrier that has no
    // value.
    for (int round = 0; round < 20; ++round) {
        auto carrier = std::make_shared<Carrier>();
        std::atomic<int> made{0};
        std::vector<std::shared_ptr<Part>> seen(8);
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t) {
            // t is captured by value because the loop goes on changing it. Each thread writes only
            // its own element of seen, which needs no lock.
            threads.emplace_back([&, t] {
                seen[t] = bedrune::associatedValue(carrier, &kPartsKey, [&] {
                    ++made;
                    return std::make_shared<Part>();
                });
            });
        }
        // All threads are joined before the assertions, since a failed ASSERT returns at once and
        // destroying a joinable thread ends the program.
        for (auto& thread : threads) thread.join();
        ASSERT_EQ(made, 1);
        for (const auto& part : seen) ASSERT_EQ(part, seen.front());
    }
}

TEST(AssociatedValueDeathTest, AnotherTypeUnderTheKeyStops) {
    // The statement runs in a child process, so the stop doesn't end the test run. The address in
    // the message varies, hence the pattern.
    EXPECT_DEATH(
        {
            auto carrier = std::make_shared<Carrier>();
            bedrune::associatedValue(carrier, &kNameKey, [] { return std::string("name"); });
            bedrune::associatedValue(carrier, &kNameKey, [] { return 1; });
        },
        "Unexpected: different kind of value already exists for key '0x[0-9a-f]+': name");
}

TEST(SynchronizedTest, NestedOnOneObjectDoesNotBlockItself) {
    auto carrier = std::make_shared<Carrier>();
    // The inner call gives 42 and the outer adds 1. A monitor that its holder could not enter
    // again would hang here.
    const int result =
        bedrune::synchronized(carrier, [&] { return bedrune::synchronized(carrier, [] { return 42; }) + 1; });
    EXPECT_EQ(result, 43);
}

TEST(SynchronizedTest, FailingBlockPassesItsErrorOnAndLeavesTheMonitorFree) {
    auto carrier = std::make_shared<Carrier>();
    EXPECT_THROW(bedrune::synchronized(carrier, []() -> int { throw std::runtime_error("failed"); }),
                 std::runtime_error);
    auto entered = platform::DispatchSemaphore::create(0);
    // Another thread has to try: this one could enter again even if the monitor had stayed held,
    // as the nested test shows.
    std::thread other([&] { bedrune::synchronized(carrier, [&] { entered->signal(); }); });
    EXPECT_EQ(entered->wait(10s), platform::DispatchWaitResult::success);
    other.join();
}

TEST(SynchronizedConcurrencyTest, ExcludesOtherThreadsOnTheSameObject) {
    auto carrier = std::make_shared<Carrier>();
    // A plain int, so that updates lost to overlapping threads would leave the total below 4 times
    // 1000.
    int counter = 0;  // guarded only by the monitor
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 1000; ++i) bedrune::synchronized(carrier, [&] { ++counter; });
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(counter, 4000);
}

}  // namespace
