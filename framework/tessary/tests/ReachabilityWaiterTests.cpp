/*
 * Checks the polling loop of ReachabilityWaiter::wait, which checks up to a given number of times,
 * pauses between checks and ends at the first success. FakeNetwork supplies a probe made of two
 * functions, one for the check and one for the pause, so the tests need neither a network nor real
 * waiting. The parameterized cases pass the probe as an argument; the last test installs it as the
 * shared one and then puts the previous one back.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <vector>

#include "tessary/ReachabilityWaiter.h"

namespace {

using namespace std::chrono_literals;
using tessary::ReachabilityWaiter;

// Reachable from its n-th check on (never when n is 0); records its checks and pauses.
struct FakeNetwork {
    explicit FakeNetwork(int reachableFromCheck) : reachableFromCheck(reachableFromCheck) {}

    int reachableFromCheck;
    int checks = 0;
    std::vector<std::chrono::milliseconds> pauses;

    // Both functions capture this, so the FakeNetwork has to stay in place and outlive the probe.
    ReachabilityWaiter::Probe probe() {
        return {[this] {
                    ++checks;
                    // With 3, checks 1 and 2 fail and check 3 succeeds. The first condition keeps
                    // 0 from counting as reachable at once.
                    return reachableFromCheck > 0 && checks >= reachableFromCheck;
                },
                [this](std::chrono::milliseconds pause) { pauses.push_back(pause); }};
    }
};

struct WaitCase {
    const char* name;
    int times;
    int recheckInMs;
    int reachableFromCheck;
    int expectedChecks;
    std::vector<std::chrono::milliseconds> expectedPauses;
};

void PrintTo(const WaitCase& value, std::ostream* out) { *out << value.name; }

class ReachabilityWaiterTest : public testing::TestWithParam<WaitCase> {};

TEST_P(ReachabilityWaiterTest, ChecksUntilReachableWithoutPausingAfterTheLastCheck) {
    FakeNetwork network{GetParam().reachableFromCheck};
    ReachabilityWaiter::wait(GetParam().times, GetParam().recheckInMs, network.probe());
    EXPECT_EQ(network.checks, GetParam().expectedChecks);
    EXPECT_EQ(network.pauses, GetParam().expectedPauses);
}

// Five failed checks give four pauses, since no check follows the last one; success at check 3
// gives two pauses.
INSTANTIATE_TEST_SUITE_P(
    ReachabilityWaiter, ReachabilityWaiterTest,
    testing::Values(WaitCase{"ReachableAtOnce", 5, 200, 1, 1, {}},
                    WaitCase{"NeverReachable", 5, 200, 0, 5, {200ms, 200ms, 200ms, 200ms}},
                    WaitCase{"ReachableAtTheThirdCheck", 5, 200, 3, 3, {200ms, 200ms}}),
    [](const testing::TestParamInfo<WaitCase>& info) { return std::string(info.param.name); });

TEST(ReachabilityWaiter, WaitWithoutProbeUsesTheInstalledOne) {
    FakeNetwork network{0};
    const auto previous = ReachabilityWaiter::replaceProbe(network.probe());
    ReachabilityWaiter::wait(4, 500);
    // Has to happen before network goes out of scope, because the installed functions point into
    // it.
    ReachabilityWaiter::replaceProbe(previous);
    EXPECT_EQ(network.checks, 4);
    EXPECT_EQ(network.pauses, std::vector<std::chrono::milliseconds>(3, 500ms));
}

}  // namespace
