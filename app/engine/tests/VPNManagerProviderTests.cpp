/*
 * Checks that the provider hands out the right back end for each protocol, that stopping managers
 * clears the WireGuard recovery delegate only when it should, and that the DNS injector passes its
 * request on. The fixture builds a fresh provider for each test over fake helper controls, a fake
 * system VPN manager and a generated WireGuard key, so no tunnel is raised. The DNS control is
 * kept apart because one test reads back what it recorded.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "WireguardTestSupport.h"
#include "grelwin/WireguardManager.h"
#include "helper/HelperControls.h"
#include "helper_testing/FakeOpenVPNControl.h"
#include "helper_testing/FakeWireguardControl.h"
#include "nevari/IKEv2Manager.h"
#include "platform_systemvpn_testing/FakeSystemVPNManager.h"
#include "tarnel/OpenVPNManager.h"
#include "tavrin/HelperDNSInjector.h"
#include "tavrin/VPNManagerProvider.h"
#include "testbed/Recorder.h"

namespace tavrin {
namespace {

using partola::VPNProtocol;

struct Injection {
    std::string server;
    std::vector<std::string> dnsAddresses;
};

class RecordingDNSInjection : public helper::DNSInjectionControl {
public:
    void inject(const std::string& server, const std::vector<std::string>& dnsAddresses,
                std::function<void(bool)> completion) override {
        injections.record({server, dnsAddresses});
        // Answers before returning, so a test can check the result right after the call without
        // waiting.
        completion(true);
    }
    testbed::Recorder<Injection> injections;
};

class VPNManagerProviderTest : public ::testing::Test {
protected:
    // Must stay declared before the provider, whose initializer takes it and `dns`: members are
    // built in order and destroyed in reverse.
    grelwin::testing::FakeInterfaceNotifier notifier;
    std::shared_ptr<RecordingDNSInjection> dns = std::make_shared<RecordingDNSInjection>();
    std::shared_ptr<VPNManagerProvider> provider = VPNManagerProvider::create(
        {.openVPN = helper::testing::FakeOpenVPNControl::create(),
         .wireguard = helper::testing::FakeWireguardControl::create(),
         .dnsInjection = dns},
        notifier,
        std::make_shared<grelwin::testing::FakeKeyProvider>(std::vector{grelwin::testing::newKey()}), nullptr,
        {.manager = platform_systemvpn_testing::FakeSystemVPNManager::create()});
};

TEST_F(VPNManagerProviderTest, EachProtocolHasOneBackEndAndOpenVPNServesBothTransports) {
    const auto openvpn = provider->manager(VPNProtocol::udp);
    EXPECT_EQ(provider->manager(VPNProtocol::tcp), openvpn);
    EXPECT_EQ(provider->manager(VPNProtocol::udp), openvpn);
    using Backend = std::shared_ptr<partola::VPNBackend>;
    // Both sides are pointers to the common back-end type, so equality here means the very same
    // object, not an equal one.
    EXPECT_EQ(openvpn, Backend(provider->openVPNManager()));
    EXPECT_EQ(provider->manager(VPNProtocol::ikev2), Backend(provider->ikev2Manager()));
    EXPECT_EQ(provider->manager(VPNProtocol::wireguard), Backend(provider->wireguardManager()));
}

TEST_F(VPNManagerProviderTest, OnlyAnotherProtocolTakesTheWireGuardRecoveryDelegateAway) {
    const auto delegate = std::make_shared<grelwin::testing::RecordingDelegate>();
    for (const auto protocol : platform::allCases<VPNProtocol>()) {
        SCOPED_TRACE(std::string(partola::rawValue(protocol)));
        // Set again in each round, because stopping for another protocol in the round before has
        // taken it away.
        provider->wireguardManager()->setRecoverDelegate(delegate);
        provider->stopManagers(protocol);
        const bool kept = provider->wireguardManager()->recoverDelegate() == delegate;
        // For udp the delegate must be gone, so false is compared with false; only the wireguard
        // round expects true.
        EXPECT_EQ(kept, protocol == VPNProtocol::wireguard);
    }
}

TEST_F(VPNManagerProviderTest, TheIKEv2DNSInjectionReachesTheHelperUnchanged) {
    HelperDNSInjector injector(dns);
    bool applied = false;
    injector.inject("vpn.bed.test", {"10.8.0.1", "10.8.0.2"}, [&applied](bool ok) { applied = ok; });
    EXPECT_TRUE(applied);
    const auto injections = dns->injections.values();
    // Ends the test here if nothing was recorded, before the first element is read.
    ASSERT_EQ(injections.size(), 1u);
    EXPECT_EQ(injections[0].server, "vpn.bed.test");
    EXPECT_EQ(injections[0].dnsAddresses, (std::vector<std::string>{"10.8.0.1", "10.8.0.2"}));
}

}  // namespace
}  // namespace tavrin
