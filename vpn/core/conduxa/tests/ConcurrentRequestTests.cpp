#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "ConduxaFixture.h"

namespace conduxa {
namespace {

using partola::VPNProtocol;
using tessary::VPNStatus;
using testing::ConduxaTest;
using testing::server;

std::string endpointOf(const std::string& region) { return region + ".example:51820"; }

// Starts and stops from several threads at once, every step answered on the calling thread: no
// stop completion is lost or run twice, and the module still starts cleanly afterwards.
TEST_F(ConduxaTest, StartsAndStopsFromSeveralThreadsLoseNoCompletionAndLeaveTheModuleUsable) {
    const auto wireguard = backend(VPNProtocol::wireguard);
    source->answerEach([](const std::string& region) { return server(region, "wg", {}, endpointOf(region)); });

    constexpr int kThreads = 4;
    constexpr int kRounds = 50;
    std::atomic<int> stopCompletions{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                module->start(VPNProtocol::wireguard, "r" + std::to_string(t) + "-" + std::to_string(round));
                module->stop([&] { ++stopCompletions; });
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(stopCompletions.load(), kThreads * kRounds);
    EXPECT_LE(wireguard->startedWith.count(), static_cast<std::size_t>(kThreads * kRounds));

    module->start(VPNProtocol::wireguard, "final");
    EXPECT_EQ(wireguard->status(), VPNStatus::connected);
    EXPECT_EQ(wireguard->startedWith.values().back().endpoint, endpointOf("final"));
    EXPECT_EQ(module->currentAddresses(), std::vector<std::string>{endpointOf("final")});
}

}  // namespace
}  // namespace conduxa
