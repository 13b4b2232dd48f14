/*
 * Checks the module's smaller promises one at a time: when addresses are shown, which status
 * changes reach observers, what invalidate cuts off, and what a start passes to the back-end. Many
 * of these tests call setup and then let the scripted back-end report statuses by hand, so no
 * start is involved. The last two need no fixture: they cover the parsing of stage names and a
 * configuration with a field left out.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ConduxaFixture.h"

namespace conduxa {
namespace {

using partola::VPNProtocol;
using tessary::VPNStatus;
using testing::ConduxaTest;
using testing::server;

TEST_F(ConduxaTest, CurrentAddressesOnlyWhileConnected) {
    const auto wireguard = backend(VPNProtocol::wireguard);
    module->setup(VPNProtocol::wireguard);
    EXPECT_EQ(module->currentAddresses(), std::nullopt);  // disconnected
    wireguard->report(VPNStatus::connecting);
    EXPECT_EQ(module->currentAddresses(), std::nullopt);
    wireguard->report(VPNStatus::connected);
    // Connected with no server loaded gives an empty list, whereas the other statuses above give
    // nullopt.
    EXPECT_EQ(module->currentAddresses(), std::vector<std::string>{});

    source->answerAlways(server("de", "wg", {"10.0.0.1", "10.0.0.2"}, "198.51.100.7:51820"));
    module->start(VPNProtocol::wireguard, "de");
    EXPECT_EQ(module->currentAddresses(), (std::vector<std::string>{"10.0.0.1", "10.0.0.2", "198.51.100.7:51820"}));
}

TEST_F(ConduxaTest, SetupWithoutABackendReportsDisconnectedOnlyWhenItChanges) {
    module->setup(VPNProtocol::tcp);
    // With no tcp back-end the status is disconnected, which it already was, so nothing is
    // recorded.
    EXPECT_EQ(observer->statuses.count(), 0u);

    const auto udp = backend(VPNProtocol::udp);
    module->setup(VPNProtocol::udp);
    udp->report(VPNStatus::connected);
    // The same setup now drops the status from connected to disconnected, and that change is
    // recorded once.
    module->setup(VPNProtocol::tcp);
    EXPECT_EQ(sequence(), (std::vector{VPNStatus::connected, VPNStatus::disconnected}));
}

TEST_F(ConduxaTest, AfterInvalidateBackendReportsNoLongerReachTheObservers) {
    const auto ikev2 = backend(VPNProtocol::ikev2);
    module->setup(VPNProtocol::ikev2);
    ikev2->report(VPNStatus::connecting);
    module->invalidate();
    ikev2->report(VPNStatus::connected);
    EXPECT_EQ(sequence(), std::vector{VPNStatus::connecting});
}

TEST_F(ConduxaTest, GuardDNSPreferenceReachesTheBackendAtTheNextRun) {
    const auto udp = backend(VPNProtocol::udp);
    source->answerAlways(server("de", "udp"));
    module->setShouldEnableGuardDNS(true);
    EXPECT_TRUE(module->shouldEnableGuardDNS());
    module->start(VPNProtocol::udp, "de");
    EXPECT_TRUE(udp->preferences().shouldEnableGuardDNS);
}

TEST(ConduxaStageTest, OnlyTheExactTextsMakeAStage) {
    EXPECT_EQ(platform::fromRaw<Conduxa::Stage>("start"), Conduxa::Stage::start);
    EXPECT_EQ(platform::fromRaw<Conduxa::Stage>("stop"), Conduxa::Stage::stop);
    EXPECT_EQ(platform::fromRaw<Conduxa::Stage>("Start"), std::nullopt);
}

// The statement runs in a child process, so the abort does not end the test run. The pattern must
// match its error output, which has to name the field left out.
TEST(ConduxaContextDeathTest, AMissingFieldMakesNoModule) {
    EXPECT_DEATH(Conduxa::configured([](Conduxa::Context& context) {
                     context.gorvathProvider = std::make_shared<testing::ScriptedServerSource>();
                     context.networkErrorHandler = tessary::NetworkErrorHandler::create();
                     context.publicKeyProvider = std::make_shared<testing::FixedPublicKey>();
                 }),
                 "managerProvider");
}

}  // namespace
}  // namespace conduxa
