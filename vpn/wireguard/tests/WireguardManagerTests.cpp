/*
 * Drives WireguardManager against a fake helper client that records what it is sent and plays back
 * statuses and errors. The way out is setServer and setPreferences, then start, whose
 * configuration is read back from the client's recorded starts. The way back is a status or an
 * error reported through the client, seen in the observers, the stop's completion or the
 * recovery's counters. Tests on the fixture share one client, so they compare counts taken before
 * and after a step. The tests of refused starts and of the recover delegate build their own set of
 * objects.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "testbed/LogCapture.h"
#include "RecordingStatusObserver.h"
#include "WireguardTestSupport.h"
#include "grelwin/WireguardManager.h"
#include "helper_testing/FakeWireguardControl.h"
#include "platform/bundle/ScopedMainBundle.h"
#include "platform/dispatch/ScopedVirtualClock.h"
#include "testbed/TempDir.h"

namespace grelwin {
namespace {

using helper::testing::FakeWireguardControl;
using partola::VPNServerInfo;
using testbed::LogCapture;
using partola::testing::RecordingStatusObserver;
using tessary::VPNStatus;
using namespace std::chrono_literals;

// A resource folder of the test's own whose "wireguard-go" links to a program of its choice.
class ToolFolder {
public:
    // Without a target the folder stays empty, which is the case of a missing tool. A symbolic
    // link may point at a path that does not exist, and the dangling link is made that way.
    explicit ToolFolder(const std::optional<std::filesystem::path>& target) {
        if (target) std::filesystem::create_symlink(*target, folder_.path() / "wireguard-go");
    }

private:
    testbed::TempDir folder_;

public:
    // Stands below folder_ because it takes that folder's path and members are built in the order
    // of declaration.
    platform::ScopedMainBundle bundle{platform::Bundle::create({}, folder_.path())};
};

const std::filesystem::path kProgram = "/usr/bin/wireguard-go";

// Has every field a start needs, so a test can change one and know that the outcome comes from it.
// The two DNS lists differ so that a configuration shows which of them was used.
VPNServerInfo fullServer() {
    return {.dns = std::vector<std::string>{"10.64.0.1"},
            .dnsGuard = std::vector<std::string>{"10.64.0.53"},
            .endpoint = "198.51.100.4",
            .publicKey = "c2VydmVyLXB1YmxpYy1rZXktMzItYnl0ZXMtbG9uZyE=",
            .address = "10.64.12.7/32",
            .port = 51820};
}

class WireguardManagerTest : public ::testing::Test {
protected:
    // The manager already exists here: the member initializers run before the constructor's body.
    WireguardManagerTest() {
        manager->addObserver(observer);
    }

    // Managers made here share the fixture's client, notifier and probe, so an error reported by
    // the client reaches each one that is still observing it.
    std::shared_ptr<WireguardManager> makeManager(std::vector<pelorin::PrivateKey> keys) {
        return WireguardManager::create(control, std::make_shared<testing::FakeKeyProvider>(std::move(keys)),
                                        notifier, probe.probe);
    }

    // The clock comes first among the members, so it is virtual before the manager is created and
    // until after it is gone.
    platform::ScopedVirtualClock clock;
    LogCapture logs;
    ToolFolder tool{kProgram};
    testing::ScriptedProbe probe{true};
    testing::FakeInterfaceNotifier notifier;
    std::shared_ptr<FakeWireguardControl> control = FakeWireguardControl::create();
    pelorin::PrivateKey key = testing::newKey();
    // Has to follow control, notifier, probe and key, since makeManager() uses the first three and
    // is passed the last.
    std::shared_ptr<WireguardManager> manager = makeManager({key});
    std::shared_ptr<RecordingStatusObserver> observer = RecordingStatusObserver::create();
};

TEST_F(WireguardManagerTest, FullServerGivesOnePeerThatTakesAllTrafficOfBothFamilies) {
    manager->setServer(fullServer());
    ASSERT_TRUE(manager->start());
    const auto starts = control->starts.values();
    ASSERT_EQ(starts.size(), 1u);
    // The path sent is the program that the link in the bundle points to, not the link itself.
    EXPECT_EQ(starts[0].toolPath, kProgram.string());
    const auto& configuration = starts[0].configuration;
    EXPECT_EQ(configuration.privateKey, key.base64Key());
    EXPECT_EQ(configuration.address, "10.64.12.7/32");
    EXPECT_EQ(configuration.dns, std::vector<std::string>{"10.64.0.1"});
    // What the server does not supply is left out of the record, not sent as a zero.
    EXPECT_FALSE(configuration.listenPort);
    EXPECT_FALSE(configuration.fwMark);
    ASSERT_TRUE(configuration.peers);
    ASSERT_EQ(configuration.peers->size(), 1u);
    const auto& peer = configuration.peers->front();
    EXPECT_EQ(peer.publicKey, "c2VydmVyLXB1YmxpYy1rZXktMzItYnl0ZXMtbG9uZyE=");
    // The server's endpoint holds only the host; the manager joins it with the separate port.
    EXPECT_EQ(peer.endpoint, "198.51.100.4:51820");
    // The two ranges cover all of IPv4 and all of IPv6, so traffic of neither family goes round
    // the tunnel.
    EXPECT_EQ(peer.allowedIPs, (std::vector<std::string>{"0.0.0.0/0", "::/0"}));
    EXPECT_EQ(peer.persistentKeepAlive, 25);
    EXPECT_FALSE(peer.presharedKey);
    // The record the helper gets decodes there: nothing is left for the helper to refuse.
    EXPECT_TRUE(helper::protocol::decodeConfiguration(helper::protocol::encode(configuration)));
    // The private key is in the record sent to the helper but must not turn up in a log line.
    EXPECT_TRUE(logs.lines(key.base64Key()).empty());
}

TEST_F(WireguardManagerTest, RecordRowsFollowTheServer) {
    // `change` edits a copy of the full server, and the remaining fields are what the sent
    // configuration must then hold.
    struct Case {
        const char* name;
        void (*change)(VPNServerInfo&);
        bool guardDNS;
        std::vector<std::string> dns;
        std::string endpoint;
        std::string publicKey;
    };
    // The guard list replaces the ordinary one, and a missing guard list gives no DNS servers at
    // all, not the ordinary ones. An IPv6 literal needs brackets to keep its colons apart from the
    // port's, so 2001:db8::4 becomes [2001:db8::4]:51820, and brackets already there are not
    // doubled. A missing public key is sent as empty text and does not stop the start. Ports 1 and
    // 65535 are the ends of the accepted range.
    const Case cases[] = {
        {.name = "guard on", .change = [](VPNServerInfo&) {}, .guardDNS = true, .dns = {"10.64.0.53"},
         .endpoint = "198.51.100.4:51820", .publicKey = "c2VydmVyLXB1YmxpYy1rZXktMzItYnl0ZXMtbG9uZyE="},
        {.name = "guard on without a guard list", .change = [](VPNServerInfo& s) { s.dnsGuard.reset(); },
         .guardDNS = true, .dns = {}, .endpoint = "198.51.100.4:51820",
         .publicKey = "c2VydmVyLXB1YmxpYy1rZXktMzItYnl0ZXMtbG9uZyE="},
        {.name = "IPv6 literal", .change = [](VPNServerInfo& s) { s.endpoint = "2001:db8::4"; }, .guardDNS = false,
         .dns = {"10.64.0.1"}, .endpoint = "[2001:db8::4]:51820",
         .publicKey = "c2VydmVyLXB1YmxpYy1rZXktMzItYnl0ZXMtbG9uZyE="},
        {.name = "bracketed IPv6 literal", .change = [](VPNServerInfo& s) { s.endpoint = "[2001:db8::4]"; },
         .guardDNS = false, .dns = {"10.64.0.1"}, .endpoint = "[2001:db8::4]:51820",
         .publicKey = "c2VydmVyLXB1YmxpYy1rZXktMzItYnl0ZXMtbG9uZyE="},
        {.name = "host name", .change = [](VPNServerInfo& s) { s.endpoint = "wg.example.net"; }, .guardDNS = false,
         .dns = {"10.64.0.1"}, .endpoint = "wg.example.net:51820",
         .publicKey = "c2VydmVyLXB1YmxpYy1rZXktMzItYnl0ZXMtbG9uZyE="},
        {.name = "no public key", .change = [](VPNServerInfo& s) { s.publicKey.reset(); }, .guardDNS = false,
         .dns = {"10.64.0.1"}, .endpoint = "198.51.100.4:51820", .publicKey = ""},
        {.name = "lowest port", .change = [](VPNServerInfo& s) { s.port = 1; }, .guardDNS = false,
         .dns = {"10.64.0.1"}, .endpoint = "198.51.100.4:1", .publicKey = "c2VydmVyLXB1YmxpYy1rZXktMzItYnl0ZXMtbG9uZyE="},
        {.name = "highest port", .change = [](VPNServerInfo& s) { s.port = 65535; }, .guardDNS = false,
         .dns = {"10.64.0.1"}, .endpoint = "198.51.100.4:65535",
         .publicKey = "c2VydmVyLXB1YmxpYy1rZXktMzItYnl0ZXMtbG9uZyE="},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts again from the full server, so the change of one row does not reach the next.
        auto server = fullServer();
        c.change(server);
        manager->setServer(server);
        // Set for every row, because the manager keeps its preferences and the guard of the first
        // rows would otherwise stay on.
        manager->setPreferences(partola::VPNPreferences(c.guardDNS));
        const auto before = control->starts.count();
        ASSERT_TRUE(manager->start());
        ASSERT_EQ(control->starts.count(), before + 1);
        // Copied out of the list, so the checks below do not depend on how long the value returned
        // by values() lives.
        const auto configuration = control->starts.values().back().configuration;
        EXPECT_EQ(configuration.dns, c.dns);
        EXPECT_EQ(configuration.peers->front().endpoint, c.endpoint);
        EXPECT_EQ(configuration.peers->front().publicKey, c.publicKey);
    }
}

// The helper refuses a record without an endpoint or an address, and wg cannot read a port
// outside 1 to 65535: such a start fails here rather than report a tunnel that never comes.
TEST(WireguardManagerStart, FailsWithoutSendingAnythingWhenTheHelperCouldNotRunIt) {
    // An empty `server` or `tool` stands for one that was never set.
    struct Case {
        const char* name;
        std::optional<VPNServerInfo> server;
        std::optional<std::filesystem::path> tool;
    };
    // Turns a single edit into a whole server, so each row shows only the field that makes it
    // fail.
    auto with = [](void (*change)(VPNServerInfo&)) {
        auto server = fullServer();
        change(server);
        return server;
    };
    // Absent and empty text are refused alike. Ports 0 and 65536 lie just outside the range whose
    // ends, 1 and 65535, are accepted in the test above. In the last row the link itself is there,
    // so it is not enough to find its name in the folder.
    const Case cases[] = {
        {.name = "no endpoint", .server = with([](VPNServerInfo& s) { s.endpoint.reset(); }), .tool = kProgram},
        {.name = "empty endpoint", .server = with([](VPNServerInfo& s) { s.endpoint = ""; }), .tool = kProgram},
        {.name = "no address", .server = with([](VPNServerInfo& s) { s.address.reset(); }), .tool = kProgram},
        {.name = "empty address", .server = with([](VPNServerInfo& s) { s.address = ""; }), .tool = kProgram},
        {.name = "port 0", .server = with([](VPNServerInfo& s) { s.port = 0; }), .tool = kProgram},
        {.name = "port -1", .server = with([](VPNServerInfo& s) { s.port = -1; }), .tool = kProgram},
        {.name = "port 65536", .server = with([](VPNServerInfo& s) { s.port = 65536; }), .tool = kProgram},
        {.name = "no server", .server = std::nullopt, .tool = kProgram},
        {.name = "no tool", .server = fullServer(), .tool = std::nullopt},
        {.name = "dangling tool link", .server = fullServer(), .tool = "/nonexistent/wireguard-go"},
    };
    // Each row builds everything anew, since the tool folder differs by row and the log and the
    // observer must hold that row's output alone.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::ScopedVirtualClock clock;
        LogCapture logs;
        ToolFolder tool(c.tool);
        testing::ScriptedProbe probe(true);
        testing::FakeInterfaceNotifier notifier;
        const auto control = FakeWireguardControl::create();
        // With the client on connecting, the disconnected that the observer hears can only come
        // from the refused start.
        control->setVPNStatus(VPNStatus::connecting);
        const auto manager = WireguardManager::create(
            control, std::make_shared<testing::FakeKeyProvider>(std::vector{testing::newKey()}), notifier, probe.probe);
        const auto observer = RecordingStatusObserver::create();
        manager->addObserver(observer);
        manager->setServer(c.server);

        EXPECT_FALSE(manager->start());
        EXPECT_EQ(logs.lines("[WireguardManager]: Error creating configuration").size(), 1u);
        // The refusal is told once, with no connecting before it, so observers do not show an
        // attempt that was never made.
        EXPECT_EQ(observer->statuses.values(), std::vector<VPNStatus>{VPNStatus::disconnected});
        EXPECT_EQ(control->starts.count(), 0u);
    }
}

// The provider hands out k1 and then k2. A manager that kept the first key would send k1 twice,
// and a rotated key would not take effect until a new manager was made.
TEST_F(WireguardManagerTest, EveryStartReadsTheKeyAnew) {
    const auto k1 = testing::newKey();
    const auto k2 = testing::newKey();
    const auto rotating = makeManager({k1, k2});
    rotating->setServer(fullServer());
    ASSERT_TRUE(rotating->start());
    ASSERT_TRUE(rotating->start());
    const auto starts = control->starts.values();
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ(starts[0].configuration.privateKey, k1.base64Key());
    EXPECT_EQ(starts[1].configuration.privateKey, k2.base64Key());
}

// A completion waits for the helper only when the tunnel is connected or connecting. In the other
// two states it runs inside stop(), ahead of the disconnected told to observers. Without a
// completion, disconnected is told at once, even for a connected tunnel.
TEST_F(WireguardManagerTest, StopByStatusAndCompletion) {
    struct Case {
        VPNStatus status;
        bool withCompletion;
        // What the observers hear before the helper reports anything.
        std::vector<VPNStatus> heard;
        // Whether the completion waits for the helper's report of the stopped tunnel.
        bool waits;
    };
    const Case cases[] = {
        {.status = VPNStatus::connected, .withCompletion = false, .heard = {VPNStatus::disconnected}, .waits = false},
        {.status = VPNStatus::connected, .withCompletion = true, .heard = {VPNStatus::disconnecting}, .waits = true},
        {.status = VPNStatus::connecting, .withCompletion = true, .heard = {VPNStatus::disconnecting}, .waits = true},
        {.status = VPNStatus::reasserting, .withCompletion = true, .heard = {VPNStatus::disconnected}, .waits = false},
        {.status = VPNStatus::disconnected, .withCompletion = true, .heard = {VPNStatus::disconnected},
         .waits = false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(tessary::rawValue(c.status)) + (c.withCompletion ? " with completion" : ""));
        const auto statusObserver = RecordingStatusObserver::create();
        // Set before the row's observer is added, so the list of what it hears begins with the
        // stop.
        control->setVPNStatus(c.status);
        manager->addObserver(statusObserver);
        const auto stopsBefore = control->stops.count();
        int completions = 0;
        std::vector<VPNStatus> heardAtCompletion;
        std::function<void()> completion;
        if (c.withCompletion) {
            completion = [&] {
                // Keeps what the observer had heard when the completion ran, which is how the
                // order of the two is checked below.
                ++completions;
                heardAtCompletion = statusObserver->statuses.values();
            };
        }
        manager->stop(completion);
        // The stop goes to the helper in every row, even when the client already shows the tunnel
        // as disconnected.
        EXPECT_EQ(control->stops.count(), stopsBefore + 1);
        EXPECT_EQ(statusObserver->statuses.values(), c.heard);
        if (c.withCompletion) {
            EXPECT_EQ(completions, c.waits ? 0 : 1);
            if (!c.waits) {
                EXPECT_TRUE(heardAtCompletion.empty());  // the completion first, then disconnected
            }
        }
        // The first report of a stopped tunnel lets a waiting completion run; the second shows
        // that it does not run again.
        control->reportState(0);
        control->reportState(0);
        if (c.withCompletion) {
            EXPECT_EQ(completions, 1);
        }
        // Otherwise the observers of earlier rows would go on listening to the shared manager.
        manager->removeObserver(statusObserver.get());
    }
}

// A connect stops the tunnel that is down and starts the next one from the stop's completion: the
// stop's own disconnected would come after that start and show the new attempt as off.
TEST_F(WireguardManagerTest, AStopWhoseCompletionStartsTheNextTunnelTellsNoDisconnectedAfterIt) {
    manager->setServer(fullServer());
    const auto statusObserver = RecordingStatusObserver::create();
    manager->addObserver(statusObserver);
    bool started = false;
    // The client shows no running tunnel here, so the completion, and the start within it, run
    // before stop() returns. That is why `started` can be read on the next line.
    manager->stop([&] { started = manager->start(); });
    EXPECT_TRUE(started);
    EXPECT_EQ(control->starts.count(), 1u);
    const auto heard = statusObserver->statuses.values();
    // The table above expects disconnected after a completion that starts nothing; a start made
    // inside the completion has to suppress it.
    EXPECT_EQ(std::ranges::count(heard, VPNStatus::disconnected), 0);
    manager->removeObserver(statusObserver.get());
}

TEST_F(WireguardManagerTest, OnlyFatalErrorsReachTheCountersEachInTheCounterOfItsPhrase) {
    struct Case {
        std::string text;
        bool fatal;
        int handshake;
        int send;
    };
    // The same text counts only when it is fatal. The last row holds both phrases, so a single
    // error raises both counters by one.
    const Case cases[] = {
        {.text = "Failed to send handshake initiation: x", .fatal = false, .handshake = 0, .send = 0},
        {.text = "Failed to send handshake initiation: x", .fatal = true, .handshake = 1, .send = 0},
        {.text = "Failed to send handshake initiation / Failed to send data packet", .fatal = true, .handshake = 1,
         .send = 1},
    };
    // Only the back-end of each row listens, so its log line tells that its error was handled.
    control->removeObserver(static_cast<const helper::HelperWireguardLogObserver*>(manager.get()));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text + (c.fatal ? " (fatal)" : ""));
        // A new manager for each row brings counters that begin at zero.
        const auto fresh = makeManager({key});
        const auto& service = fresh->recoverService();
        // The first two rows share their text, so the wait below looks for one more line than
        // before, not just for a line with that text.
        const auto logged = logs.lines(c.text).size();
        control->reportError(c.text, c.fatal);
        // The error arrives on the global queue; its framed copy is logged after it.
        ASSERT_TRUE(testbed::waitFor([&] { return logs.lines(c.text).size() > logged; }));
        EXPECT_EQ(service->handshakeCounter().counter, c.handshake);
        EXPECT_EQ(service->sendPacketCounter().counter, c.send);
        // Stops this row's manager from handling, and logging, the error of the next row.
        control->removeObserver(static_cast<const helper::HelperWireguardLogObserver*>(fresh.get()));
    }
}

TEST_F(WireguardManagerTest, StatusComesFromTheHelperClient) {
    struct Case {
        VPNStatus status;
        bool connected, connecting, disconnected, busy;
    };
    // Reasserting counts as connecting. Busy covers connecting, reasserting and disconnecting, the
    // states in between. Invalid answers no to all four questions, so "not connected" must not be
    // read as disconnected.
    const Case cases[] = {
        {VPNStatus::connected, true, false, false, false},   {VPNStatus::connecting, false, true, false, true},
        {VPNStatus::reasserting, false, true, false, true},  {VPNStatus::disconnecting, false, false, false, true},
        {VPNStatus::disconnected, false, false, true, false}, {VPNStatus::invalid, false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(tessary::rawValue(c.status));
        control->setVPNStatus(c.status);
        EXPECT_EQ(manager->isConnected(), c.connected);
        EXPECT_EQ(manager->isConnecting(), c.connecting);
        EXPECT_EQ(manager->isDisconnected(), c.disconnected);
        EXPECT_EQ(manager->isBusy(), c.busy);
    }
    manager->indicateStatus();
    // Asking for the status makes the client refresh once; the reads in the loop above cause no
    // refresh.
    EXPECT_EQ(control->refreshes, 1);
}

TEST(WireguardManagerRecovery, TheRecoverDelegateIsTheRecoveryServicesAndInterfaceChangesReachIt) {
    testing::ScriptedWaiter waiter;
    // The probe sees no network and reports no change, so the action recorded below comes from the
    // interface change and not from the probe.
    testing::ScriptedProbe probe(false, testing::ScriptedProbe::Reports::nothing);
    testing::FakeInterfaceNotifier notifier;
    const auto manager = WireguardManager::create(
        FakeWireguardControl::create(), std::make_shared<testing::FakeKeyProvider>(std::vector{testing::newKey()}),
        notifier, probe.probe);
    const auto delegate = std::make_shared<testing::RecordingDelegate>();
    manager->setRecoverDelegate(delegate);
    EXPECT_EQ(manager->recoverService()->recoverDelegate(), delegate);
    // The user's start (which fails here for want of a server) makes the tunnel one to recover.
    manager->start();
    notifier.change();
    // The action is not expected by the time change() returns, so the test waits for it before
    // reading the list.
    ASSERT_TRUE(delegate->actions.waitForCount(1));
    // One change of interface gives one action, a reconnect.
    EXPECT_EQ(delegate->actions.values(), std::vector<partola::RecoverAction>{partola::RecoverAction::reconnect});
}

}  // namespace
}  // namespace grelwin
