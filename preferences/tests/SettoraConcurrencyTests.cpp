/*
 * Checks what callers on several threads may rely on: a finished write is visible to a later read
 * on another thread, and equal writes racing each other count as one change. Both tests drive the
 * current location, whose setter compares and stores under the module's lock.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "SettoraTestSupport.h"
#include "platform/dispatch/DispatchQueue.h"

namespace {

using platform::DefaultsValue;
using settora::PreferenceKey;

TEST(SettoraConcurrencyTest, AWriteOnOneThreadIsReadOnAnotherRightAfter) {
    settora::testing::SettoraFixture fixture;
    auto module = fixture.make("11");
    for (int i = 0; i < 50; ++i) {
        const std::string location = "location " + std::to_string(i);
        std::thread writer([&] { module->setCurrentLocation(location); });
        writer.join();
        std::string seen;
        std::thread reader([&] { seen = module->currentLocation(); });
        reader.join();
        ASSERT_EQ(seen, location);
    }
}

// The first thread to get the lock stores "42"; the other seven then find an equal value and
// neither save nor notify.
TEST(SettoraConcurrencyTest, EightThreadsSettingOneNewValueStoreAndNotifyOnce) {
    settora::testing::SettoraFixture fixture;
    auto defaults = platform::UserDefaults::standard();
    auto savesQueue = platform::DispatchQueue::serial("settora saves");
    testbed::Recorder<bool> saves;
    auto token = defaults->addObserver("12", savesQueue, [&](const std::optional<DefaultsValue>&) { saves.record(true); });

    auto module = fixture.make("12");
    auto observer = std::make_shared<settora::testing::RecordingObserver>();
    module->addObserver(observer);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            // Each thread spins until all eight have arrived, so that the writes start close
            // together and really compete.
            ready.fetch_add(1);
            while (ready.load() < 8) std::this_thread::yield();
            module->setCurrentLocation("42");
        });
    }
    for (auto& thread : threads) thread.join();
    ASSERT_TRUE(fixture.release(module));
    // Releasing the module waits for its saves; this empty block then waits for the save notices
    // already queued, so the count is final.
    savesQueue->sync([] {});

    EXPECT_EQ(observer->notices.values(), (std::vector<std::vector<PreferenceKey>>{{PreferenceKey::currentLocation}}));
    EXPECT_EQ(saves.count(), 1u);
    EXPECT_EQ(fixture.saved("12")->at("currentLocation"), DefaultsValue("42"));
}

}  // namespace
