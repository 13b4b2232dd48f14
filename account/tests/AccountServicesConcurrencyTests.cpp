/*
 * Checks that simultaneous deviceAlive calls on one service lead to a single backend call,
 * repeating the race with a fresh service and backend in each round.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "AccountTestSupport.h"
#include "FakeAccountBackend.h"
#include "acctora/DeviceInformationService.h"

namespace {

TEST(DeviceInformationServiceConcurrencyTest, EightCallersAtOnceSendOneAlive) {
    acctora::testing::LoggedHome home;
    for (int round = 0; round < 20; ++round) {
        auto backend = std::make_shared<acctora::testing::FakeAccountBackend>();
        acctora::DeviceInformationService service(backend, backend);
        std::atomic<int> ready{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t) {
            threads.emplace_back([&] {
                // Each thread announces itself and spins until all eight have started, so the
                // calls overlap as closely as possible instead of running one after another.
                ready.fetch_add(1);
                while (ready.load() < 8) std::this_thread::yield();
                service.deviceAlive();
            });
        }
        for (auto& thread : threads) thread.join();
        ASSERT_EQ(backend->calls().size(), 1u) << round;
    }
}

}  // namespace
