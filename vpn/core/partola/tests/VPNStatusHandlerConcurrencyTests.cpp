#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "partola/VPNStatusHandler.h"
#include "platform_systemvpn_testing/FakeSystemVPNManager.h"
#include "testbed/Recorder.h"

namespace partola {
namespace {

using platform::SystemVPNStatus;
using platform_systemvpn_testing::FakeSystemVPNManager;

// Closures registered while another thread reports their status: every one runs exactly once,
// none is dropped between a report's reading of the list and its clearing.
TEST(VPNStatusHandlerConcurrencyTest, EveryOneShotRegisteredDuringReportsRunsExactlyOnce) {
    constexpr std::size_t kRegistrations = 1000;
    const auto manager = FakeSystemVPNManager::create();
    const auto handler = VPNStatusHandler::create();
    handler->setManager(manager);
    handler->startHandling();
    testbed::Recorder<std::size_t> ran;
    std::atomic<bool> stop{false};

    // Reports go on until every closure has run (or the wait below gives up).
    std::thread reporter([&] {
        while (!stop.load()) manager->fakeConnection()->changeStatus(SystemVPNStatus::connected);
    });
    for (std::size_t index = 0; index < kRegistrations; ++index) {
        handler->on(tessary::VPNStatus::connected, [&ran, index] { ran.record(index); });
    }
    const bool allRan = ran.waitForCount(kRegistrations, std::chrono::seconds(20));
    stop = true;
    reporter.join();
    manager->fakeConnection()->changeStatus(SystemVPNStatus::connected);

    EXPECT_TRUE(allRan);
    std::vector<int> runs(kRegistrations, 0);
    for (const std::size_t index : ran.values()) ++runs[index];
    for (std::size_t index = 0; index < kRegistrations; ++index) {
        ASSERT_EQ(runs[index], 1) << index;
    }
}

}  // namespace
}  // namespace partola
