// The engine end to end: the container signs in against the fake backend, loads the user's
// modules and connects through the connection communicator and the real helper program in the
// test bed's client namespace, to the bed's WireGuard, OpenVPN and IKEv2 peers, and through the
// proxy to its far end.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>

#include "ApplicationControllerFakes.h"
#include "BedSuite.h"
#include "acctora/UserService.h"
#include "facetta/ApplicationPreferences.h"
#include "facetta/SettoraAccessors.h"
#include "placora/LocationDescriptions.h"
#include "placora/Placora.h"
#include "platform/bundle/ScopedMainBundle.h"
#include "platform/dispatch/MainLoop.h"
#include "platform_keychain_testing/KeyringTest.h"
#include "settora/Settora.h"
#include "tavrin/ApplicationController.h"
#include "tavrin/ConnectionCommunicatior.h"
#include "tavrin/EngineApplicationEngine.h"
#include "tavrin/EngineContainer.h"
#include "tavrin/KillSwitchCommunicator.h"
#include "tessary/ErrorsTracking.h"
#include "testbed/BedBackend.h"
#include "testbed/BedClient.h"
#include "testbed/FakeBackend.h"
#include "testbed/FakeTokenIssuer.h"
#include "testbed/HttpTestServer.h"
#include "testbed/IKEv2Responder.h"
#include "testbed/LogCapture.h"
#include "testbed/NetworkBed.h"
#include "testbed/ProxyFarEnd.h"
#include "testbed/Recorder.h"
#include "testbed/RunProgram.h"
#include "testbed/SharedSessionTrust.h"
#include "testbed/TempDir.h"
#include "testbed/TlsTestServer.h"
#include "testbed/WaitFor.h"

namespace tavrin {
namespace {

using namespace std::chrono_literals;
using testbed::NetworkBed;

constexpr auto kTunnelBound = 30s;
// The helper program's OpenVPN interface.
constexpr const char* kOpenVPNInterface = "tavtun0";
// Both OpenVPN transports, each with its own server of the bed.
constexpr struct {
    tessary::ConnectionProtocol protocol;
    const char* tunnelServer;
} kOpenVPNTransports[] = {{tessary::ConnectionProtocol::udp, NetworkBed::kOpenvpnServerAddress},
                          {tessary::ConnectionProtocol::tcp, NetworkBed::kOpenvpnTcpServerAddress}};

class QuietTracker : public tessary::ErrorsTracking {
public:
    void record(const platform::Error&, const std::optional<Data>&) override {}
    void addInfo(const std::string&, tessary::EventCategory, const std::optional<Data>&) override {}
};

class EngineBedTest
    : public helpertool::tunnels::testing::BedSuite<EngineBedTest, platform_keychain_testing::KeyringTest> {
public:
    static constexpr const char* kPrefix = "e27e";
    static NetworkBed::Options bedOptions() {
        return {.wireguardServer = true, .openvpnServer = true, .openvpnTcpServer = true};
    }

    static void SetUpTestSuite() { startSuite(bedOptions(), false); }
    static void TearDownTestSuite() {
        setUp_.helper.reset();
        responder_.reset();
        setUp_.bed.reset();
    }

protected:
    // One bed for the suite, with an IKEv2 responder that takes the backend's VPN credential when
    // asked; the helper program in its client namespace runs the system VPN service too, trusting
    // the responder's authority. `helperConfig` adds lines to the helper's configuration.
    static void startSuite(NetworkBed::Options options, bool withResponder,
                           const std::string& helperConfig = {}) {
        using helpertool::testing::HelperInstance;
        const auto& authority = testbed::sharedSessionAuthority();
        auto bed = NetworkBed::create(kPrefix, options);
        if (!bed) {
            setUpFailure_ = bed.error();
            return;
        }
        std::unique_ptr<testbed::IKEv2Responder> responder;
        if (withResponder) {
            auto started = testbed::IKEv2Responder::start(
                **bed, authority,
                {.addresses = {NetworkBed::kServerAddress},
                 .refusedAddresses = {},
                 .users = {{NetworkBed::kOpenvpnUsername, NetworkBed::kOpenvpnPassword}}});
            if (!started) {
                setUpFailure_ = started.error();
                return;
            }
            responder = std::move(*started);
        }
        const auto link = (*bed)->newWireguardInterface('h');
        const auto config = HelperInstance::defaultConfig() + "wireguard_go=/usr/bin/wireguard-go\n" +
                            "wireguard_interface=" + link + "\nopenvpn=/usr/sbin/openvpn\n" +
                            "charon=/usr/sbin/charon-systemd\nunshare=/usr/bin/unshare\n" +
                            "systemvpn_trust_anchors=" + authority.root().pemPath.string() + "\n" +
                            helperConfig;
        auto helper =
            HelperInstance::start(HelperInstance::options(config, std::nullopt, false, &(*bed)->client()));
        if (!helper) {
            setUpFailure_ = helper.error();
            return;
        }
        setUp_ = {.bed = std::move(*bed), .helper = std::move(*helper), .wireguardInterface = link};
        responder_ = std::move(responder);
        bed_ = setUp_.bed.get();
        helper_ = setUp_.helper.get();
        interface_ = link;
    }

protected:
    void SetUp() override {
        KeyringTest::SetUp();
        if (HasFatalFailure()) return;
        BedSuite::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(testbed::storeTheBedsWireguardKey(*bed_));
        // Every protocol's list, the resolvers named; WireGuard's sessions start on the bed's peer.
        using enum testbed::BedServerList::Protocol;
        testbed::answerWithTheBed(backend_, sessionServer_, *bed_,
                                  {.lists = {{udp, {}},
                                             {tcp, {}},
                                             {ipsec, {testbed::IKEv2Responder::kDNSServer}},
                                             {wg, {NetworkBed::kWireguardServerAddress}}}});
        ASSERT_NO_FATAL_FAILURE(makeContainer());
    }

    // The engine as the program builds it, over the bed; the public-address service the build's
    // unless named.
    void makeContainer(std::string publicAddressEndpoint = {}) {
        auto surroundings =
            testbed::bedSurroundings(backend_, {.helperSocket = helper_->socket(),
                                                .elevationRefusal = "no elevation in tests",
                                                .publicAddressEndpoint = std::move(publicAddressEndpoint)});
        auto made = EngineContainer::create({.userAgent = "engine-bed-tests",
                                             .exceptionTracker = std::make_shared<QuietTracker>(),
                                             .eventsTracker = nullptr},
                                            std::move(surroundings));
        ASSERT_TRUE(made.has_value()) << made.error().description();
        container_ = *made;
    }

    void TearDown() override {
        if (container_) {
            if (auto communicator = container_->connectionCommunicator()) {
                testbed::Recorder<bool> stopped;
                communicator->disconnect([&] { stopped.record(true); });
                EXPECT_TRUE(stopped.waitForCount(1, kTunnelBound));
            }
            EXPECT_TRUE(testbed::waitFor([&] { return !linkExists() && !linkExists(kOpenVPNInterface); },
                                         kTunnelBound));
            container_->invalidate();
            container_.reset();
        }
        KeyringTest::TearDown();
    }

    void connectWireGuard();
    // Waits until the server lists that name the bed's servers are in place.
    void awaitServerLists();
    // Stores the protocol as the preferences screen does; the communicator hears of it.
    void chooseProtocol(tessary::ConnectionProtocol protocol) {
        container_->settora()->update(
            [protocol](settora::Settora& settings) { facetta::setConnectionProtocol(settings, protocol); });
    }
    void connect(const char* link);
    void disconnect(const char* link);
    // The kill switch follows the connection, the local network not let through.
    void autoenableKillSwitch() {
        container_->settora()->update([](settora::Settora& settings) {
            settings.setShouldPassLAN(false);
            settings.setAutoenableKillSwitch(true);
        });
    }
    std::string killSwitchTable() const {
        return helper_->nft({"list", "table", "inet", "tavrin_killswitch"});
    }
    bool killSwitchIsOn() const { return !helper_->nft({"list", "tables"}).empty(); }
    // Once connected, the block lets through the bed's server alone, the connecting list gone.
    bool killSwitchNarrowedToTheServer() const {
        return testbed::waitFor([&] {
            const auto table = killSwitchTable();
            return table.find(NetworkBed::kServerAddress) != std::string::npos &&
                   table.find(std::string(KillSwitchCommunicator::kFixedAddresses.front())) ==
                       std::string::npos;
        });
    }
    // The positive control: without tunnel and block the capture sees every probe kind.
    void controlCapture() {
        const auto control = probe();
        for (const auto kind : testbed::kAllProbes) {
            ASSERT_GT(control.counts.perProbe.at(kind), 0)
                << "the control capture does not see " << testbed::probeName(kind) << "\n"
                << control.text;
        }
    }
    // No probe leaves the client outside the tunnel.
    void expectNoLeak(const char* when) {
        SCOPED_TRACE(when);
        expectNothingOutside(probe());
    }
    // The capture holds no probe, nor anything else the client sent, outside a tunnel.
    static void expectNothingOutside(const NetworkBed::Capture& capture) {
        for (const auto kind : testbed::kAllProbes) {
            EXPECT_EQ(capture.counts.perProbe.at(kind), 0) << testbed::probeName(kind) << " leaked\n"
                                                           << capture.text;
        }
        EXPECT_EQ(capture.counts.outsideTunnel, 0) << capture.text;
    }
    // What the client sent on its link while the bed's probes went out.
    NetworkBed::Capture probe() const {
        auto capture = bed_->captureProbes();
        EXPECT_TRUE(capture.has_value()) << capture.error();
        return capture ? std::move(*capture) : NetworkBed::Capture{};
    }

    void signInAndLoad() {
        const auto failure = testbed::signInAndLoad(*container_, 20s);
        ASSERT_FALSE(failure) << *failure;
    }

    std::string logText() const {
        std::string text;
        for (const auto& line : logs_.lines("")) text += line + "\n";
        for (const auto& request : backend_.requests()) text += request.method + " " + request.path + "\n";
        return text;
    }

    // Kills the helper's tunnel program (as recorded by the helper) and waits until its link went.
    void killTunnelProgram(const std::string& kind, const std::string& link) {
        const auto pid = std::stoi(helpertool::testing::readText(
            helper_->root() / "run/tavrin-helper/private/tunnels" / (kind + ".pid")));
        ASSERT_EQ(::kill(pid, SIGKILL), 0);
        ASSERT_TRUE(testbed::waitFor([&] { return !linkExists(link); }, kTunnelBound));
    }

    bool linkExists() const { return linkExists(interface_); }
    static bool linkExists(const std::string& link) {
        return bed_->client().ip({"link", "show", "dev", link}).has_value();
    }
    bool pings(const char* address) const {
        return bed_->run(bed_->client(), {"ping", "-c1", "-W2", address}).has_value();
    }

    testbed::LogCapture logs_;
    static inline std::unique_ptr<testbed::IKEv2Responder> responder_;
    testbed::TempDir resources_;
    // The bundle the program ships: the backend's pinned certificate, the WireGuard program and the
    // proxy core.
    platform::ScopedMainBundle bundle_{testbed::shippedBundleIn(resources_.path(), {.wireguardTool = true})};
    testbed::FakeBackend backend_{testbed::sharedSessionAuthority()};
    testbed::FakeTokenIssuer issuer_{backend_};
    testbed::TlsTestServer sessionServer_{testbed::sharedSessionAuthority()};
    std::shared_ptr<EngineContainer> container_;
};

void EngineBedTest::awaitServerLists() { ASSERT_TRUE(testbed::awaitServerLists(backend_, 10s)); }

// Connects with the stored protocol and waits until connected, the tunnel's link up (a link
// named).
void EngineBedTest::connect(const char* link) {
    auto communicator = container_->connectionCommunicator();
    ASSERT_NE(communicator, nullptr);
    communicator->connect();
    ASSERT_TRUE(testbed::waitFor(
        [&] { return communicator->connectionState() == tessary::ConnectionState::connected; }, kTunnelBound))
        << logText();
    if (link) {
        EXPECT_TRUE(linkExists(link));
    }
}

// Disconnects: the completion runs, the link (a link named) goes and the state says disconnected.
void EngineBedTest::disconnect(const char* link) {
    auto communicator = container_->connectionCommunicator();
    testbed::Recorder<bool> stopped;
    communicator->disconnect([&] { stopped.record(true); });
    ASSERT_TRUE(stopped.waitForCount(1, kTunnelBound));
    if (link) {
        EXPECT_TRUE(testbed::waitFor([&] { return !linkExists(link); }, kTunnelBound));
    }
    EXPECT_TRUE(testbed::waitFor(
        [&] { return communicator->connectionState() == tessary::ConnectionState::disconnected; },
        kTunnelBound));
}

// Signs in and loads unless loaded, then connects; the tunnel is up and carries traffic.
void EngineBedTest::connectWireGuard() {
    if (!container_->isLoaded()) {
        ASSERT_NO_FATAL_FAILURE(signInAndLoad());
    }
    ASSERT_NO_FATAL_FAILURE(awaitServerLists());
    ASSERT_NO_FATAL_FAILURE(connect(interface_.c_str()));
    EXPECT_TRUE(pings(NetworkBed::kWireguardServerAddress));
}

TEST_F(EngineBedTest, WireGuardConnectsAndDisconnectsThroughTheCommunicator) {
    ASSERT_NO_FATAL_FAILURE(connectWireGuard());
    disconnect(interface_.c_str());
}

// Both OpenVPN transports, each to its own server of the bed, with the credential the backend
// handed out at sign-in.
TEST_F(EngineBedTest, OpenVPNConnectsAndDisconnectsThroughTheCommunicatorOnUDPAndTCP) {
    ASSERT_NO_FATAL_FAILURE(signInAndLoad());
    ASSERT_NO_FATAL_FAILURE(awaitServerLists());
    for (const auto& row : kOpenVPNTransports) {
        SCOPED_TRACE(std::string(tessary::rawValue(row.protocol)));
        chooseProtocol(row.protocol);
        ASSERT_NO_FATAL_FAILURE(connect(kOpenVPNInterface));
        EXPECT_TRUE(pings(row.tunnelServer));
        ASSERT_NO_FATAL_FAILURE(disconnect(kOpenVPNInterface));
    }
}

// The proxy through the communicator: the local SOCKS port carries a page from the far end until
// a disconnect stops the core.
TEST_F(EngineBedTest, TheProxyCarriesAPageThroughTheCommunicator) {
    using Far = testbed::ProxyFarEnd;
    ASSERT_NO_FATAL_FAILURE(signInAndLoad());
    auto farEnd = Far::create("proxy-password", testbed::sharedSessionAuthority());
    ASSERT_TRUE(farEnd.has_value()) << farEnd.error();
    // The backend sends the password reversed by characters.
    backend_.setAnswer("POST", "/api/server/xi/", Far::serverAnswer("drowssap-yxorp"));
    // The page through the SOCKS port the module takes first.
    const auto fetch = [] {
        const auto url = "http://" + std::string(Far::kServerAddress) + ":" + std::to_string(Far::kPagePort) +
                         "/index.html";
        const auto result = testbed::runProgram(
            {"/usr/bin/curl", "-sS", "-m", "15", "--proxy", "socks5://127.0.0.1:1080", url});
        return result ? result->output : "curl: " + result.error();
    };
    chooseProtocol(tessary::ConnectionProtocol::sws);
    ASSERT_NO_FATAL_FAILURE(connect(nullptr));
    EXPECT_EQ(fetch(), Far::kPage);
    ASSERT_NO_FATAL_FAILURE(disconnect(nullptr));
    EXPECT_NE(fetch(), Far::kPage);
}

// A bed of its own for IKEv2, with the responder and no OpenVPN servers.
class EngineIKEv2BedTest : public EngineBedTest {
public:
    static void SetUpTestSuite() {
        startSuite({.wireguardServer = true, .openvpnServer = false, .openvpnTcpServer = false}, true);
    }
};

// IKEv2 through the helper program's system VPN service to the bed's responder: what stands behind
// the responder answers only through the tunnel.
TEST_F(EngineIKEv2BedTest, IKEv2ConnectsAndDisconnectsThroughTheCommunicator) {
    ASSERT_NO_FATAL_FAILURE(signInAndLoad());
    ASSERT_NO_FATAL_FAILURE(awaitServerLists());
    ASSERT_FALSE(pings(testbed::IKEv2Responder::kBehind));
    chooseProtocol(tessary::ConnectionProtocol::ipsec);
    ASSERT_NO_FATAL_FAILURE(connect(nullptr));
    EXPECT_TRUE(pings(testbed::IKEv2Responder::kBehind)) << responder_->log();
    ASSERT_NO_FATAL_FAILURE(disconnect(nullptr));
    EXPECT_FALSE(pings(testbed::IKEv2Responder::kBehind));
}

// With auto-enable on, IKEv2 connects through the block on this kernel: the block follows the IPsec
// back-end the helper's service uses (userspace ESP's device where the kernel has no ESP), the
// tunnel carries traffic, and nothing leaves outside it, IPv6 included, neither while connected
// nor once the IKE daemon died.
TEST_F(EngineIKEv2BedTest, WithTheKillSwitchOnIKEv2ConnectsAndLeaksNothing) {
    ASSERT_NO_FATAL_FAILURE(controlCapture());
    ASSERT_NO_FATAL_FAILURE(signInAndLoad());
    ASSERT_NO_FATAL_FAILURE(awaitServerLists());
    autoenableKillSwitch();
    chooseProtocol(tessary::ConnectionProtocol::ipsec);
    ASSERT_NO_FATAL_FAILURE(connect(nullptr));
    EXPECT_TRUE(killSwitchNarrowedToTheServer()) << killSwitchTable();
    EXPECT_TRUE(testbed::waitFor([&] { return pings(testbed::IKEv2Responder::kBehind); }, kTunnelBound))
        << killSwitchTable() << responder_->log();
    expectNoLeak("connected");

    // The helper's charon (in the client's namespace; the responder's is in the server's) killed:
    // its device goes with it, and the block stands.
    const auto pids = bed_->run(bed_->client(), {"ip", "netns", "pids", bed_->client().name()});
    ASSERT_TRUE(pids.has_value());
    std::optional<pid_t> charon;
    std::istringstream listed(*pids);
    for (pid_t pid = 0; listed >> pid;) {
        if (helpertool::testing::readText("/proc/" + std::to_string(pid) + "/comm") == "charon-systemd\n")
            charon = pid;
    }
    ASSERT_TRUE(charon.has_value()) << *pids;
    ASSERT_EQ(::kill(*charon, SIGKILL), 0);
    ASSERT_TRUE(
        testbed::waitFor([&] { return !std::filesystem::exists("/proc/" + std::to_string(*charon)); }));
    expectNoLeak("charon killed");
    EXPECT_TRUE(killSwitchIsOn());

    ASSERT_NO_FATAL_FAILURE(disconnect(nullptr));
    EXPECT_TRUE(testbed::waitFor([&] { return !killSwitchIsOn(); })) << killSwitchTable();
}

// A protocol chosen while connected reconnects on it: the WireGuard link is gone before the
// OpenVPN one comes, so that at no moment two tunnels are up.
TEST_F(EngineBedTest, AProtocolChangeWhileConnectedReconnectsWithOneTunnelAtATime) {
    ASSERT_NO_FATAL_FAILURE(connectWireGuard());
    auto monitor = bed_->startLinkMonitor(bed_->client(), "links");
    ASSERT_TRUE(monitor.has_value()) << monitor.error();
    auto communicator = container_->connectionCommunicator();

    chooseProtocol(tessary::ConnectionProtocol::udp);
    EXPECT_TRUE(testbed::waitFor(
        [&] {
            return linkExists(kOpenVPNInterface) && !linkExists() &&
                   communicator->connectionState() == tessary::ConnectionState::connected;
        },
        kTunnelBound))
        << logText();
    EXPECT_TRUE(pings(NetworkBed::kOpenvpnServerAddress));
    bed_->stopDaemon(*monitor);

    // `ip monitor link` prints "Deleted <n>: <name>: …" for a link that goes, "<n>: <name>: …"
    // for one that comes or changes.
    const auto events = bed_->daemonLog("links");
    const auto wireguardGone = events.find("Deleted ");
    const auto openvpnCame = events.find(std::string(": ") + kOpenVPNInterface + ":");
    ASSERT_NE(openvpnCame, std::string::npos) << events;
    ASSERT_NE(wireguardGone, std::string::npos) << events;
    EXPECT_NE(
        events.substr(wireguardGone, events.find('\n', wireguardGone) - wireguardGone).find(interface_ + ":"),
        std::string::npos)
        << events;
    EXPECT_LT(wireguardGone, openvpnCame) << events;
    ASSERT_NO_FATAL_FAILURE(disconnect(kOpenVPNInterface));
}

// With auto-enable on, the block lets only the current server through once connected; a killed
// tunnel program leaks nothing while the block stands, and a disconnect request lifts it.
TEST_F(EngineBedTest, TheKillSwitchFollowsTheConnectionAndHoldsWhenTheTunnelDies) {
    ASSERT_NO_FATAL_FAILURE(controlCapture());
    ASSERT_NO_FATAL_FAILURE(signInAndLoad());
    autoenableKillSwitch();
    ASSERT_NO_FATAL_FAILURE(connectWireGuard());
    EXPECT_TRUE(killSwitchNarrowedToTheServer()) << killSwitchTable();

    ASSERT_NO_FATAL_FAILURE(killTunnelProgram("wireguard-go", interface_));
    expectNoLeak("the tunnel program killed");
    EXPECT_TRUE(killSwitchIsOn());

    testbed::Recorder<bool> stopped;
    container_->connectionCommunicator()->disconnect([&] { stopped.record(true); });
    ASSERT_TRUE(stopped.waitForCount(1, kTunnelBound));
    EXPECT_TRUE(testbed::waitFor([&] { return !killSwitchIsOn(); })) << killSwitchTable();
}

// With auto-enable on, OpenVPN on both transports reaches a server that the catalogue's addresses
// do not list (the block lets the server a tunnel starts for through), narrows the block to it, and
// leaks nothing while connected nor once its program was killed.
TEST_F(EngineBedTest, WithTheKillSwitchOnOpenVPNReachesAServerTheCatalogueDoesNotListAndLeaksNothing) {
    ASSERT_NO_FATAL_FAILURE(controlCapture());
    backend_.setAnswer("POST", "/api/location/ip-addresses/",
                       testbed::FakeAnswer::json(testbed::FakeBackend::fixture("location-addresses"), 200));
    ASSERT_NO_FATAL_FAILURE(signInAndLoad());
    ASSERT_NO_FATAL_FAILURE(awaitServerLists());
    autoenableKillSwitch();
    for (const auto& row : kOpenVPNTransports) {
        SCOPED_TRACE(std::string(tessary::rawValue(row.protocol)));
        chooseProtocol(row.protocol);
        ASSERT_NO_FATAL_FAILURE(connect(kOpenVPNInterface));
        EXPECT_TRUE(pings(row.tunnelServer));
        EXPECT_TRUE(killSwitchNarrowedToTheServer()) << killSwitchTable();
        expectNoLeak("connected");
        ASSERT_NO_FATAL_FAILURE(killTunnelProgram("openvpn", kOpenVPNInterface));
        expectNoLeak("the tunnel program killed");
        EXPECT_TRUE(killSwitchIsOn());
        ASSERT_NO_FATAL_FAILURE(disconnect(nullptr));
        EXPECT_TRUE(testbed::waitFor([&] { return !killSwitchIsOn(); })) << killSwitchTable();
    }
}

// Signing out disconnects first, then ends the user's modules: no interface is left, and the
// whole-run services stay for the next user.
TEST_F(EngineBedTest, SignOutWhileConnectedLeavesNoTunnel) {
    const auto resolverBefore = helpertool::testing::readText(bed_->clientResolverFile());
    ASSERT_NO_FATAL_FAILURE(signInAndLoad());
    autoenableKillSwitch();
    ASSERT_NO_FATAL_FAILURE(connectWireGuard());
    ASSERT_TRUE(testbed::waitFor([&] { return killSwitchIsOn(); }));
    const auto helperClient = container_->helperCommunicator();

    testbed::Recorder<bool> stopped;
    container_->connectionCommunicator()->disconnect([&] { stopped.record(true); });
    ASSERT_TRUE(stopped.waitForCount(1, kTunnelBound));
    container_->userService()->invalidate();
    container_->invalidate();

    EXPECT_TRUE(testbed::waitFor([&] { return !linkExists(); }, kTunnelBound));
    EXPECT_FALSE(pings(NetworkBed::kWireguardServerAddress));
    EXPECT_TRUE(testbed::waitFor([&] { return !killSwitchIsOn(); })) << killSwitchTable();
    EXPECT_EQ(helpertool::testing::readText(bed_->clientResolverFile()), resolverBefore);
    EXPECT_EQ(container_->connectionCommunicator(), nullptr);
    EXPECT_EQ(container_->helperCommunicator(), helperClient);
}

// A bed whose helper gives a tunnel's start 5 s to come up, and whose WireGuard server never
// answers: its namespace drops every handshake.
class EngineSilentWireGuardBedTest : public EngineBedTest {
public:
    static constexpr int kStartBound = 5;
    static void SetUpTestSuite() {
        startSuite({.wireguardServer = true, .openvpnServer = false, .openvpnTcpServer = false}, false,
                   "tunnel_start_bound=" + std::to_string(kStartBound) + "\n");
    }

protected:
    void SetUp() override {
        EngineBedTest::SetUp();
        if (HasFatalFailure()) return;
        const auto dropped =
            bed_->run(bed_->server(), {"nft",
                                       "add table inet silent_peer { chain input { type "
                                       "filter hook input priority -10; udp dport " +
                                           std::to_string(NetworkBed::kWireguardPort) + " drop; }; }"});
        ASSERT_TRUE(dropped.has_value()) << dropped.error();
    }
};

// Each state with the attempt it belongs to, as the application controller hears them.
class AttemptStates : public tessary::ConnectionStateObserver {
public:
    void connectionStateObservee(tessary::ConnectionStateObservee&, tessary::ConnectionState) override {}
    void connectionAttemptStateDidChange(tessary::ConnectionStateObservee&, tessary::ConnectionState state,
                                         std::uint64_t attempt) override {
        states.record({state, attempt});
    }
    testbed::Recorder<std::pair<tessary::ConnectionState, std::uint64_t>> states;
};

// WireGuard towards a server that never answers: the attempt the connect began ends at the helper's
// bound, disconnected without having connected (what the window and the notification tell as the
// VPN being off), the helper's reason in the log; with the kill switch on, the block stays.
TEST_F(EngineSilentWireGuardBedTest, AStartThatGetsNoHandshakeEndsAtTheBoundAndSaysSo) {
    using tessary::ConnectionState;
    ASSERT_NO_FATAL_FAILURE(signInAndLoad());
    ASSERT_NO_FATAL_FAILURE(awaitServerLists());
    auto communicator = container_->connectionCommunicator();
    for (const bool killSwitch : {false, true}) {
        SCOPED_TRACE(killSwitch ? "the kill switch on" : "the kill switch off");
        if (killSwitch) autoenableKillSwitch();
        const auto observer = std::make_shared<AttemptStates>();
        communicator->addObserver(observer);
        const std::string reason = "the server did not answer within " + std::to_string(kStartBound) + " s";
        const auto failures = logs_.lines(reason).size();
        const auto started = std::chrono::steady_clock::now();
        communicator->connect();
        ASSERT_TRUE(testbed::waitFor(
            [&] {
                const auto states = observer->states.values();
                const auto told = [&](ConnectionState state, std::optional<std::uint64_t> attempt) {
                    return std::ranges::find_if(states, [&](const auto& each) {
                        return each.first == state && (!attempt || each.second == *attempt);
                    });
                };
                const auto connecting = told(ConnectionState::connecting, std::nullopt);
                return connecting != states.end() &&
                       told(ConnectionState::disconnected, connecting->second) != states.end();
            },
            kTunnelBound))
            << logText();
        EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::seconds(kStartBound));
        EXPECT_EQ(communicator->connectionState(), ConnectionState::disconnected);
        for (const auto& [state, attempt] : observer->states.values())
            EXPECT_NE(state, ConnectionState::connected);
        EXPECT_GT(logs_.lines(reason).size(), failures) << logText();
        EXPECT_FALSE(linkExists());
        EXPECT_EQ(killSwitchIsOn(), killSwitch) << killSwitchTable();
        communicator->removeObserver(observer.get());
    }
}

class StateRecorder : public tessary::ConnectionStateObserver {
public:
    void connectionStateObservee(tessary::ConnectionStateObservee&, tessary::ConnectionState state) override {
        states.record(state);
    }
    // Whether the state was told after the first `since`.
    bool heardSince(std::size_t since, tessary::ConnectionState state) const {
        const auto told = states.values();
        return std::find(told.begin() + static_cast<std::ptrdiff_t>(std::min(since, told.size())), told.end(),
                         state) != told.end();
    }
    testbed::Recorder<tessary::ConnectionState> states;
};

// A bed with every protocol's peer: WireGuard, OpenVPN over UDP and the IKEv2 responder.
class EngineChangeBedTest : public EngineBedTest {
public:
    static void SetUpTestSuite() {
        startSuite({.wireguardServer = true, .openvpnServer = true, .openvpnTcpServer = false}, true);
    }

protected:
    // Another location of the catalogue than the one stored, with a region.
    std::string anotherLocation() const {
        const auto places = container_->placora();
        const auto current = container_->settora()->currentLocation();
        for (const auto& address : places->addresses()) {
            const auto identifier = places->identifier(address.region);
            if (identifier && *identifier != current && places->region(*identifier)) return *identifier;
        }
        return {};
    }
};

// With the kill switch on, a change never lets traffic out: from the request until the new tunnel
// is up, through a chain of changes of protocol and location, none of the probes sent all along
// leaves the client outside a tunnel, and each change connects. The proxy lifts the block by
// design: leaving a VPN for it, nothing leaks until it does; leaving it for a VPN, the block is up
// before the VPN's attempt begins, and nothing leaks from then on.
TEST_F(EngineChangeBedTest, WithTheKillSwitchOnNothingLeavesOutsideATunnelAcrossAChange) {
    // The positive control: with nothing blocking, the capture sees every probe the prober sends.
    ASSERT_TRUE(bed_->startCapture().has_value());
    {
        testbed::ProbeStream prober(&bed_->client(), [] { return true; });
        ASSERT_TRUE(prober.rounds.waitForCount(3));
    }
    const auto control = bed_->stopCapture();
    ASSERT_TRUE(control.has_value()) << control.error();
    for (const auto kind : testbed::kAllProbes) {
        ASSERT_GT(control->counts.perProbe.at(kind), 0) << testbed::probeName(kind) << "\n" << control->text;
    }

    using Far = testbed::ProxyFarEnd;
    auto farEnd = Far::create("proxy-password", testbed::sharedSessionAuthority());
    ASSERT_TRUE(farEnd.has_value()) << farEnd.error();
    backend_.setAnswer("POST", "/api/server/xi/", Far::serverAnswer("drowssap-yxorp"));
    ASSERT_NO_FATAL_FAILURE(signInAndLoad());
    autoenableKillSwitch();
    ASSERT_NO_FATAL_FAILURE(connectWireGuard());
    ASSERT_TRUE(killSwitchNarrowedToTheServer()) << killSwitchTable();
    const auto communicator = container_->connectionCommunicator();
    const auto killSwitch = communicator->killSwitchCommunicator();
    const auto observer = std::make_shared<StateRecorder>();
    communicator->addObserver(observer);

    using tessary::ConnectionProtocol;
    using tessary::ConnectionState;
    std::size_t since = 0;
    const auto connectedAgain = [&] {
        return observer->heardSince(since, ConnectionState::connected) &&
               communicator->connectionState() == ConnectionState::connected;
    };
    const struct {
        const char* what;
        std::function<void()> change;
        // The change's connection is up.
        std::function<bool()> up;
        // Probing waits for this, when given.
        std::function<bool()> probeFrom;
        // Probing ends once this holds (asked before each probe), when given.
        std::function<bool()> probeUntil;
    } changes[] = {
        {"WireGuard to OpenVPN", [&] { chooseProtocol(ConnectionProtocol::udp); },
         [&] { return connectedAgain() && linkExists(kOpenVPNInterface) && !linkExists(); }, nullptr,
         nullptr},
        {"OpenVPN to IKEv2", [&] { chooseProtocol(ConnectionProtocol::ipsec); },
         [&] {
             return connectedAgain() && !linkExists(kOpenVPNInterface) &&
                    pings(testbed::IKEv2Responder::kBehind);
         },
         nullptr, nullptr},
        {"IKEv2 to WireGuard", [&] { chooseProtocol(ConnectionProtocol::wg); },
         [&] { return connectedAgain() && linkExists(); }, nullptr, nullptr},
        {"another location",
         [&] {
             const auto location = anotherLocation();
             ASSERT_FALSE(location.empty());
             // As the locations list does.
             container_->settora()->update([&](settora::Settora& settings) {
                 settings.setShouldUseOptimalLocation(false);
                 settings.setCurrentLocation(location);
             });
         },
         [&] { return connectedAgain() && linkExists(); }, nullptr, nullptr},
        // The proxy in use, the block is lifted, as the proxy path does.
        {"WireGuard to the proxy", [&] { chooseProtocol(ConnectionProtocol::sws); },
         [&] { return connectedAgain() && !linkExists() && !killSwitchIsOn(); }, nullptr,
         [&] { return !killSwitch->isCommunicatorEnabled(); }},
        {"the proxy to WireGuard", [&] { chooseProtocol(ConnectionProtocol::wg); },
         [&] { return connectedAgain() && linkExists(); },
         // The proxy stopping, and the block already up before the VPN's attempt is told.
         [&] {
             return observer->heardSince(since, ConnectionState::disconnecting) && killSwitchIsOn() &&
                    !observer->heardSince(since, ConnectionState::connecting);
         },
         nullptr},
    };
    for (const auto& row : changes) {
        SCOPED_TRACE(row.what);
        ASSERT_TRUE(bed_->startCapture().has_value());
        since = observer->states.count();
        std::atomic<bool> probing{!row.probeFrom};
        std::atomic<bool> ended{false};
        testbed::ProbeStream prober(&bed_->client(), [&] {
            if (!ended && row.probeUntil && row.probeUntil()) ended = true;
            return probing && !ended;
        });
        ASSERT_NO_FATAL_FAILURE(row.change());
        if (row.probeFrom) {
            ASSERT_TRUE(testbed::waitFor(row.probeFrom, kTunnelBound)) << killSwitchTable() << logText();
            probing = true;
        }
        ASSERT_TRUE(testbed::waitFor(row.up, kTunnelBound)) << logText();
        prober.stop();
        const auto capture = bed_->stopCapture();
        ASSERT_TRUE(capture.has_value()) << capture.error();
        EXPECT_GT(prober.rounds.count(), 0u);
        expectNothingOutside(*capture);
    }
    // On WireGuard the block stands again.
    EXPECT_TRUE(killSwitchIsOn());
    EXPECT_TRUE(pings(NetworkBed::kWireguardServerAddress));
    communicator->removeObserver(observer.get());
}

// The client started again while the helper's tunnel runs (after a crash, in a new login session):
// the controller counts that tunnel up and watches it, so that when it dies the person is told
// "VPN is off" and "Your IP" leaves the server's address for the person's own.
TEST_F(EngineBedTest, AClientStartedAgainOverARunningTunnelAnnouncesItsDrop) {
    ASSERT_NO_FATAL_FAILURE(connectWireGuard());
    // Gone without a disconnect, as a crashed client is; the helper's tunnel stays.
    container_->invalidate();
    container_.reset();
    ASSERT_TRUE(linkExists());

    // The address the internet host would see: the server's while the tunnel runs.
    testbed::HttpTestServer addressService;
    addressService.onUnmatched([this](const testbed::RecordedRequest&) {
        return testbed::TestResponse{.body = linkExists() ? NetworkBed::kServerAddress
                                                          : NetworkBed::kClientAddress};
    });
    ASSERT_NO_FATAL_FAILURE(makeContainer(addressService.url("/")));
    testing::Journal journal;
    const auto screens = std::make_shared<testing::RecordingScreens>(journal);
    const auto desktop = std::make_shared<testing::RecordingDesktop>(journal);
    const auto analytics = std::make_shared<testing::RecordingAnalytics>();
    facetta::ApplicationPreferences().setIsOnboardingPresented(true);
    const auto controller =
        ApplicationController::create({.engine = EngineApplicationEngine::create(container_),
                                       .screens = screens,
                                       .desktop = desktop,
                                       .analytics = analytics,
                                       .makeLocationLookup = {},
                                       .buildNumber = "1",
                                       .updater = nullptr});
    const auto shown = [&](const std::string& entry) {
        return testbed::waitFor(
            [&] {
                platform::MainLoop::drain();
                return std::ranges::find(journal, entry) != journal.end();
            },
            kTunnelBound);
    };
    controller->start();
    ASSERT_TRUE(shown("screens.update connected")) << logText();
    ASSERT_TRUE(shown(std::string("screens.setupIP ") + NetworkBed::kServerAddress)) << logText();
    container_->settora()->setShouldShowNotifications(true);

    journal.clear();
    ASSERT_NO_FATAL_FAILURE(killTunnelProgram("wireguard-go", interface_));
    EXPECT_TRUE(shown(std::string("screens.setupIP ") + NetworkBed::kClientAddress)) << logText();
    EXPECT_TRUE(testbed::waitFor(
        [&] {
            platform::MainLoop::drain();
            return !desktop->notifications.empty();
        },
        kTunnelBound))
        << logText();
    EXPECT_EQ(desktop->notifications, (std::vector<std::pair<bool, bool>>{{false, false}}));
}

}  // namespace
}  // namespace tavrin
