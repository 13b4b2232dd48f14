#include <gtest/gtest.h>

#include <thread>

#include "partola/WantedTunnel.h"

namespace partola {
namespace {

// A recovery's own stop keeps the tunnel wanted; a stop from elsewhere while the recovery asks, or
// one after it asked, is the user's.
TEST(WantedTunnelTest, OnlyTheStopARecoveryCausesItselfKeepsTheTicket) {
    struct Case {
        const char* name;
        bool stopOnAskingThread;
        bool stopAfterAsking;
        bool holds;
    };
    for (const auto& c : {Case{"the recovery's own stop", true, false, true},
                          Case{"a stop from another thread meanwhile", false, false, false},
                          Case{"a stop after the recovery asked", false, true, false}}) {
        SCOPED_TRACE(c.name);
        WantedTunnel wanted;
        const auto ticket = wanted.start();
        const bool asked = wanted.stopForRecovery(ticket, [&] {
            if (c.stopOnAskingThread) {
                wanted.stop();
            } else if (!c.stopAfterAsking) {
                std::thread([&] { wanted.stop(); }).join();
            }
        });
        EXPECT_TRUE(asked);
        if (c.stopAfterAsking) wanted.stop();
        EXPECT_EQ(wanted.holds(ticket), c.holds);
    }
}

}  // namespace
}  // namespace partola
