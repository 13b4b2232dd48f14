/*
 * Counts texts on one recovery service from eight threads at once, first staying below the send
 * limit and then crossing it, to show that no count is lost and that a crossed limit asks for a
 * single reconnect.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "WireguardTestSupport.h"
#include "grelwin/WireguardRecoverService.h"
#include "platform/dispatch/ScopedVirtualClock.h"

namespace grelwin {
namespace {

using partola::RecoverAction;
using testing::RecordingDelegate;
using testing::ScriptedProbe;
using testing::ScriptedWaiter;

const std::string kRecoverySendText = "peer(abcd) - Failed to send data packet: write udp: network is unreachable";

// Texts arrive on the global queue's threads; the service counts them one at a time.
TEST(WireguardRecoverServiceConcurrency, CountingFromEightThreadsIsExactAndALimitFiresOnce) {
    // The clock is never advanced, so all failures share one instant and none can age out of the
    // window.
    platform::ScopedVirtualClock clock;
    ScriptedWaiter waiter;
    ScriptedProbe probe(false, ScriptedProbe::Reports::nothing);
    const auto delegate = std::make_shared<RecordingDelegate>();
    const auto service = WireguardRecoverService::create(probe.probe, testing::startedTunnel());
    service->setRecoverDelegate(delegate);
    auto fromEightThreads = [&](auto body) {
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t) threads.emplace_back([&, t] { body(t); });
        for (auto& thread : threads) thread.join();
        // Reading a counter waits for the service's queue, so the texts of the joined threads are
        // counted before the caller asserts.
        static_cast<void>(service->sendPacketCounter());
    };
    fromEightThreads([&](int) {
        service->count(kRecoverySendText);
        for (int i = 0; i < 50; ++i) service->count("peer(abcd) - Received handshake response");
    });
    EXPECT_EQ(service->sendPacketCounter().counter, 8);
    EXPECT_EQ(delegate->actions.count(), 0u);

    fromEightThreads([&](int t) {
        for (int i = 0; i < 50; ++i) service->count("peer(abcd) - Sending keepalive packet");
        // Threads 0 and 1 add one failure each: 8 + 2 = 10 reaches the limit, while the keepalive
        // texts add nothing.
        if (t < 2) service->count(kRecoverySendText);
    });
    ASSERT_TRUE(delegate->actions.waitForCount(1));
    static_cast<void>(service->recoverReason());
    EXPECT_EQ(delegate->actions.values(), std::vector<RecoverAction>{RecoverAction::reconnect});
    EXPECT_EQ(service->sendPacketCounter().counter, 0);
}

}  // namespace
}  // namespace grelwin
