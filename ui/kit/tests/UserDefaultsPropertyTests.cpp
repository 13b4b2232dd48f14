/*
 * Tests a stored integer property: what it does with a value of the wrong type, and when, where
 * and in which order its subscribers hear of writes. Each test starts from reset defaults. Notices
 * of writes come through the dispatch queue given at creation, while subscribeAndCall reports the
 * current value directly.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "pantrel/UserDefaultsProperty.h"
#include "platform/dispatch/DispatchQueue.h"
#include "testbed/Recorder.h"
#include "testbed/ScopedHome.h"
#include "testbed_desktop/WaitForUi.h"

namespace {

using Property = pantrel::UserDefaultsProperty<std::int64_t>;

class StoredProperty : public ::testing::Test {
protected:
    void SetUp() override { platform::UserDefaults::resetForTesting(); }
    // Runs before the members are destroyed, so the defaults are reset while home_ still exists.
    void TearDown() override { platform::UserDefaults::resetForTesting(); }
    std::shared_ptr<platform::UserDefaults> defaults() { return platform::UserDefaults::suite("property-tests"); }
    testbed::ScopedHome home_;
    std::shared_ptr<platform::DispatchQueue> queue_ = platform::DispatchQueue::serial("property notices");
};

// Text cannot serve as the number, so creating the property replaces it with 5 in the store, not
// just in memory.
TEST_F(StoredProperty, NumberOverTextWritesDefault) {
    defaults()->set("count", "text");
    auto property = Property::create(std::string("count"), 5, queue_, defaults());
    EXPECT_EQ(defaults()->get<std::int64_t>("count"), 5);
    EXPECT_EQ(property->value(), 5);
}

TEST_F(StoredProperty, WritesGiveOrderedCallbacksOnTheQueue) {
    auto property = Property::create(std::string("count"), 0, queue_, defaults());
    // Each notice with whether it ran on the notify queue (never inside the write, on this thread).
    testbed::Recorder<std::pair<std::int64_t, bool>> heard;
    property->subscribe([&](std::int64_t value) { heard.record({value, queue_->isCurrent()}); });
    property->setValue(1);
    property->setValue(2);
    // The callbacks run on queue_, so the values are read only after both have arrived. The list
    // starts at 1, not 0: subscribing alone reports nothing.
    ASSERT_TRUE(heard.waitForCount(2));
    EXPECT_EQ(heard.values(), (std::vector<std::pair<std::int64_t, bool>>{{1, true}, {2, true}}));
}

TEST_F(StoredProperty, ReleasedBeforeItsNoticeCallsNothing) {
    auto main = platform::DispatchQueue::main();
    bool called = false;
    bool marker = false;
    {
        auto property = Property::create(std::string("count"), 0, main, defaults());
        property->subscribe([&](std::int64_t) { called = true; });
        property->setValue(3);
    }
    // The notice was queued on the main queue before the property went; a later block runs after it.
    main->async([&] { marker = true; });
    ASSERT_TRUE(testbed_desktop::waitForUi([&] { return marker; }));
    EXPECT_FALSE(called);
}

TEST_F(StoredProperty, SubscribeAndCallIsSynchronous) {
    auto property = Property::create(std::string("count"), 9, queue_, defaults());
    std::int64_t seen = -1;
    property->subscribeAndCall([&](std::int64_t value) { seen = value; });
    // Read without waiting: had the call not happened inside subscribeAndCall, -1 would still be
    // here.
    EXPECT_EQ(seen, 9);
}

}  // namespace
