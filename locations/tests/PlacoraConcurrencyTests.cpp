/*
 * Calls the module and the favorites storage from several threads at once and checks results that
 * do not depend on which thread comes first: a single quality reload is started, and no marking is
 * lost. Both tests use one helper that releases its threads together and returns once they have
 * ended, so the checks after it run without them.
 */
#include <gtest/gtest.h>

#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "placora/FavoritesStorage.h"
#include "placora/Placora.h"
#include "placora_testing/PlacoraFakes.h"
#include "platform/dispatch/ScopedVirtualClock.h"
#include "platform_icmp_testing/FakeIcmpEchoClients.h"

namespace placora {
namespace {

constexpr int kThreads = 8;

// Runs `body(thread)` on kThreads threads released together.
template <class Body>
void onThreadsAtOnce(Body body) {
    // Declared before the threads, so it is destroyed after them: the vector's end joins each
    // jthread while the latch and the body are still there.
    std::latch start(kThreads);
    std::vector<std::jthread> threads;
    for (int thread = 0; thread < kThreads; ++thread) {
        // The thread's number is copied because the loop goes on changing its own variable.
        threads.emplace_back([&, thread] {
            // Blocks until kThreads threads have arrived. With fewer threads than the latch
            // counts, they would wait for ever.
            start.arrive_and_wait();
            body(thread);
        });
    }
}

TEST(PlacoraConcurrencyTest, ReloadsCalledFromEightThreadsAtOnceStartOneBatch) {
    platform::ScopedVirtualClock clock;
    platform_icmp_testing::FakeIcmpEchoClients clients;
    auto provider = std::make_shared<placora::testing::FakeLocationsProvider>();
    provider->setRegions({placora::testing::region("A", "a"), placora::testing::region("B", "b")});
    provider->setAddresses(std::vector<parlon::LocationAddress>{{"a", "a.example"}, {"b", "b.example"}});
    // Many rounds, because a race that lets two through does not show every time.
    for (int round = 0; round < 100; ++round) {
        SCOPED_TRACE(round);
        // The provider and the clients serve all the rounds and their counts keep growing, so a
        // round compares with the values at its own start.
        const int readsBefore = provider->catalogueReads;
        // Made anew for each round: a module refuses a second reload within ten minutes, and the
        // clock does not move here.
        auto placora = Placora::create({provider, std::make_shared<placora::testing::FakeLocationAccess>(),
                                        std::make_shared<placora::testing::NoFavorites>()},
                                       {.pingClients = clients.factory()});
        const auto sentBefore = clients.sent().count();

        onThreadsAtOnce([&](int) { placora->reloadQualities(); });

        // Seven of the eight calls must have returned without reading the catalogue.
        ASSERT_EQ(provider->catalogueReads - readsBefore, 1);
        // One ping for each of the two regions.
        ASSERT_TRUE(clients.sent().waitForCount(sentBefore + 2));
        placora->invalidate();
    }
}

// No Secret Service here: the storage keeps the value in memory, which is enough to show that
// no marking is lost.
TEST(FavoritesConcurrencyTest, EightThreadsMarkingDistinctRegionsLeaveEveryOneMarked) {
    FavoritesStorage favorites;
    constexpr int kPerThread = 40;
    onThreadsAtOnce([&](int thread) {
        for (int index = 0; index < kPerThread; ++index) {
            // The thread's number goes into the identifier, so no two threads mark the same
            // region: "3.17" comes from thread 3 alone. In all 8 times 40, or 320, regions are
            // marked.
            favorites.markRegions(true, {std::to_string(thread) + "." + std::to_string(index)});
        }
    });
    int missing = 0;
    for (int thread = 0; thread < kThreads; ++thread) {
        for (int index = 0; index < kPerThread; ++index) {
            if (!favorites.isFavoriteRegion(std::to_string(thread) + "." + std::to_string(index))) ++missing;
        }
    }
    EXPECT_EQ(missing, 0);
}

}  // namespace
}  // namespace placora
