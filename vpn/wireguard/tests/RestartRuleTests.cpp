// The rule of partola/WantedTunnel.h, over the connection core and the three real back-ends: after
// the user's stop (or a change of protocol), nothing any back-end does by itself starts a tunnel.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "CaptiveProbe.h"
#include "ConduxaFixture.h"
#include "ProtocolBackendProvider.h"
#include "WireguardTestSupport.h"
#include "conduxa/Conduxa.h"
#include "grelwin/WireguardManager.h"
#include "helper_testing/FakeOpenVPNControl.h"
#include "helper_testing/FakeWireguardControl.h"
#include "nevari/IKEv2Manager.h"
#include "platform/bundle/ScopedMainBundle.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/ScopedVirtualClock.h"
#include "platform/power/PowerEventSource.h"
#include "platform_systemvpn_testing/FakeSystemVPNManager.h"
#include "tarnel/OpenVPNManager.h"
#include "testbed/LogCapture.h"
#include "testbed/TempDir.h"
#include "testbed/WaitFor.h"

namespace conduxa {
namespace {

using namespace std::chrono_literals;
using partola::VPNProtocol;
using tessary::VPNStatus;
using SystemStatus = platform::SystemVPNStatus;

// Carries the phrase that WireGuard's recovery counts as a failed handshake, so
// handshakeFailures() can drive that counter to its limit.
const std::string kHandshakeText =
    "peer(abcd) - Failed to send handshake initiation: write: operation not permitted";
// An OpenVPN log line of the kind that addressErrors() repeats until the back-end gives up on the
// tunnel and reconnects.
const std::string kAddressText =
    "write UDPv4: Cannot assign requested address (Can't assign requested address)";

// Holds a serial queue at a block of its own until opened (at the latest when it goes).
class QueueGate {
public:
    // The block parks the queue's own thread on the condition variable. Whatever is queued behind
    // it on a serial queue stays pending until open(), which lets a case put the user's stop ahead
    // of work that is already queued.
    explicit QueueGate(const std::shared_ptr<platform::DispatchQueue>& queue) {
        queue->async([this] {
            std::unique_lock lock(mutex_);
            // The predicate covers a gate opened before the block got to run, when no notification
            // would follow, as well as spurious wake-ups.
            opened_.wait(lock, [this] { return open_; });
        });
    }
    ~QueueGate() { open(); }
    // settle() asks this before it waits for the queue, since a wait behind a shut gate would not
    // end.
    bool isOpen() {
        std::lock_guard lock(mutex_);
        return open_;
    }
    void open() {
        {
            // The flag changes under the mutex so that the waiting block cannot read it as false
            // and then go to sleep after the notification has passed.
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        opened_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
};

// The core over the real back-ends: WireGuard and OpenVPN on recording helper clients, IKEv2 on a
// fake system VPN manager; every wait for the network answers at once, and time is virtual.
struct RestartRuleTest : ::testing::Test {
    // The back-ends come first, then the provider's map, then the core that is given the provider.
    // The server source gets its answers before the core exists, so the first request is served
    // like the later ones.
    RestartRuleTest() {
        // WireGuard's start fails unless the main bundle's resource folder holds a usable
        // wireguard-go; the folder here is tools_, through the bundle member.
        std::filesystem::create_symlink("/usr/bin/wireguard-go", tools_.path() / "wireguard-go");
        // Set before the manager is created, so that IKEv2 begins from a tunnel known to be down.
        system->fakeConnection()->setStatus(SystemStatus::disconnected);
        ikev2 = nevari::IKEv2Manager::create(
            nullptr, "group.test", {.manager = system, .reachability = ikeProbe, .powerEvents = power});
        const auto key = grelwin::testing::newKey();
        wireguard = grelwin::WireguardManager::create(
            wireguardControl, std::make_shared<grelwin::testing::FakeKeyProvider>(std::vector{key}), notifier,
            wireguardProbe.probe);
        openvpn = tarnel::OpenVPNManager::create(openVPNControl);
        // OpenVPN is entered under udp alone, so the cases name that protocol and not tcp.
        provider->backends = {
            {VPNProtocol::ikev2, ikev2}, {VPNProtocol::wireguard, wireguard}, {VPNProtocol::udp, openvpn}};
        // Each request for a server is answered as it comes. One case turns this off to hold a
        // reconnect at the moment it loads its server.
        source->answerEach([](const std::string& region) { return record(region); });
        module = Conduxa::configured([this](Conduxa::Context& context) {
            context.gorvathProvider = source;
            context.networkErrorHandler = tessary::NetworkErrorHandler::create();
            context.managerProvider = provider;
            context.publicKeyProvider = std::make_shared<testing::FixedPublicKey>();
        });
        settle();  // the probes' first readings
    }
    ~RestartRuleTest() override {
        // Opens a gate that is still shut, so the held queue can move on before the back-ends are
        // let go.
        gate.reset();
        // One-shots that never fired hold the core, which holds the provider.
        provider->backends.clear();
    }

    // The region of each protocol's server is its protocol text.
    static gorvath::VPNServer record(const std::string& region) {
        // One record serves whichever back-end asks: a user, password and config beside the public
        // key, address and port that a WireGuard configuration is built from.
        auto server = testing::server(region, region, {"192.0.2.1", "192.0.2.2"}, "198.51.100.4");
        server.username = "user";
        server.password = "pass";
        server.config = "client\nremote 198.51.100.4 1194";
        server.publicKey = "c2VydmVyLXB1YmxpYy1rZXktMzItYnl0ZXMtbG9uZyE=";
        server.address = "10.64.12.7/32";
        server.port = 51820;
        return server;
    }
    static std::string region(VPNProtocol protocol) { return std::string(partola::rawValue(protocol)); }

    // Tunnel starts that reached the helper (or the system VPN service).
    std::size_t starts(VPNProtocol protocol) const {
        // The counts run on through the whole table and are not reset between cases, so callers
        // compare a count with one taken earlier. The two OpenVPN protocols share one helper
        // client and so one count.
        switch (protocol) {
            case VPNProtocol::ikev2:
                return system->fakeConnection()->starts().size();
            case VPNProtocol::wireguard:
                return wireguardControl->starts.count();
            case VPNProtocol::udp:
            case VPNProtocol::tcp:
                return openVPNControl->starts.count();
        }
        // Reached only by a value outside the enumerators above.
        return 0;
    }

    // The tunnel reports a status, as the helper or the system VPN service would.
    void report(VPNProtocol protocol, VPNStatus status) {
        switch (protocol) {
            case VPNProtocol::ikev2:
                // The system service is given three states only: a status other than connected or
                // connecting, disconnecting included, arrives as disconnected. The helper clients
                // below get the status unchanged.
                system->fakeConnection()->changeStatus(
                    status == VPNStatus::connected    ? SystemStatus::connected
                    : status == VPNStatus::connecting ? SystemStatus::connecting
                                                      : SystemStatus::disconnected);
                break;
            case VPNProtocol::wireguard:
                wireguardControl->setVPNStatus(status);
                break;
            case VPNProtocol::udp:
            case VPNProtocol::tcp:
                openVPNControl->setVPNStatus(status);
                break;
        }
        // The back-end and the core have had their turn to react before the caller goes on, so
        // consecutive reports are handled one by one.
        settle();
    }

    // The user's start, up to the tunnel's start request.
    void startUser(VPNProtocol protocol) {
        // Taken before the start, because earlier cases have left starts in the count: with 3
        // recorded so far, the wait below ends at 4.
        const auto before = starts(protocol);
        module->start(protocol, region(protocol));
        // The start request is reached over several queues, so each poll settles them again. A
        // failure here returns from this helper alone, and the table's loop looks for it with
        // HasFatalFailure().
        ASSERT_TRUE(testbed::waitFor([&] {
            settle();
            return starts(protocol) > before;
        }));
    }
    void connectUser(VPNProtocol protocol) {
        startUser(protocol);
        report(protocol, VPNStatus::connecting);
        report(protocol, VPNStatus::connected);
    }

    // What a back-end acts on by itself.
    void handshakeFailures() {
        // Exactly as many errors as the recovery's limit. They are passed as fatal because errors
        // that are not fatal leave the counters alone.
        for (int i = 0; i < grelwin::WireguardRecoverService::kHandshakeLimit; ++i)
            wireguard->handleVPNError(kHandshakeText, true);
        settle();
    }
    void addressErrors() {
        // The limit is for a run of such lines, which is why the table's loop feeds a different
        // line between cases.
        for (int i = 0; i < tarnel::OpenVPNManager::kAddressErrorLimit; ++i) openvpn->handleLog(kAddressText);
        settle();
    }
    // WireGuard and IKEv2 watch the network through separate probes, so both have to be told of
    // the loss.
    void networkLost() {
        wireguardProbe.change(false);
        ikeProbe->whenUnreachable()(ikeProbe);
        // The recovery has to see the loss before time moves: its grace period is measured on the
        // virtual clock, and an advance made earlier would not count towards it.
        settle();
        // Moves time by the whole grace period, so the loss counts as lasting and WireGuard takes
        // its tunnel down without a real wait.
        clock.advance(grelwin::WireguardRecoverService::kUnreachableGrace);
        settle();
    }
    void networkBack() {
        wireguardProbe.change(true);
        ikeProbe->whenReachable()(ikeProbe);
        settle();
    }
    // What WireGuard's recovery acts on: its errors, and its probe's loss and return.
    void wireguardTriggers() {
        handshakeFailures();
        // Only WireGuard's probe changes here. The IKEv2 probe is left alone because IKEv2 may be
        // the tunnel that took over, and that one is free to recover.
        wireguardProbe.change(false);
        settle();
        clock.advance(grelwin::WireguardRecoverService::kUnreachableGrace);
        settle();
        wireguardProbe.change(true);
        settle();
    }

    // Lets the main queue, the recovery's queue, the global queue and the system manager's
    // completions run what is pending.
    void settle() {
        // A block on one queue may post to another, so one pass is not enough; three let such a
        // chain run through.
        for (int round = 0; round < 3; ++round) {
            // The condition is never true, so this is no check but a wait of the full 20 ms, 60 ms
            // over the three rounds, in which the main queue can run.
            testbed::waitFor([] { return false; }, 20ms);
            // The reason is dropped: the call is made because answering it goes through the
            // recovery's queue, behind what was already waiting there.
            if (wireguard) static_cast<void>(wireguard->recoverService()->recoverReason());
            // Skipped while a gate is shut. The sync would wait behind the gate's block, and the
            // test's thread, the one that opens the gate, would be stuck in it.
            if (!gate || gate->isOpen()) system->completionQueue()->sync([] {});
        }
    }

    // Declared first, so virtual time is in force before the back-ends below are created and stays
    // so until they are gone.
    platform::ScopedVirtualClock clock;
    testbed::LogCapture log;
    testing::ScriptedReachability network;
    testbed::TempDir tools_;
    // Takes the path of tools_ and so has to stay below it, since members are built in the order
    // of declaration.
    platform::ScopedMainBundle bundle{platform::Bundle::create({}, tools_.path())};
    std::shared_ptr<platform_systemvpn_testing::FakeSystemVPNManager> system =
        platform_systemvpn_testing::FakeSystemVPNManager::create();
    std::shared_ptr<bedrune::FakeReachabilityFlagsSource> ikeFlags =
        bedrune::FakeReachabilityFlagsSource::create(bedrune::reachability_flags::reachable);
    // Built from ikeFlags above. networkLost() and networkBack() call its handlers directly and do
    // not change the flags.
    std::shared_ptr<bedrune::Reachability> ikeProbe = nevari::testing::captiveProbe(ikeFlags);
    std::shared_ptr<platform::PowerEventSource> power = platform::PowerEventSource::create();
    grelwin::testing::ScriptedProbe wireguardProbe{true};
    grelwin::testing::FakeInterfaceNotifier notifier;
    std::shared_ptr<helper::testing::FakeWireguardControl> wireguardControl =
        helper::testing::FakeWireguardControl::create();
    std::shared_ptr<helper::testing::FakeOpenVPNControl> openVPNControl =
        helper::testing::FakeOpenVPNControl::create();
    // The three back-ends stay null until the constructor's body creates them, after the fakes
    // they are given.
    std::shared_ptr<nevari::IKEv2Manager> ikev2;
    std::shared_ptr<grelwin::WireguardManager> wireguard;
    std::shared_ptr<tarnel::OpenVPNManager> openvpn;
    std::shared_ptr<testing::ProtocolBackendProvider> provider =
        std::make_shared<testing::ProtocolBackendProvider>();
    std::shared_ptr<testing::ScriptedServerSource> source = std::make_shared<testing::ScriptedServerSource>();
    std::shared_ptr<Conduxa> module;
    // Holds the system manager's completions: a connect sequence waits behind it.
    std::unique_ptr<QueueGate> gate;
    // The configuration request left unanswered.
    std::size_t pending = 0;
};

// Each case brings a tunnel of `stopped` to a moment, ends it (the user's stop, or the user's start
// of `then`), and lets things happen that would bring a tunnel back. No start of `stopped` reaches
// the helper afterwards; `then` was started once and is left alone.
TEST_F(RestartRuleTest, AfterTheUsersStopNoBackendStartsATunnel) {
    using Step = std::function<void(RestartRuleTest&)>;
    // `before` runs while the tunnel is wanted and `after` once the user has ended it. The steps
    // take the fixture as an argument, so the table can be written before any case runs.
    struct Case {
        const char* name;
        VPNProtocol stopped;
        Step before;
        Step after;
        // Without a value the case ends with the user's stop; with one, the start of that protocol
        // ends the old tunnel.
        std::optional<VPNProtocol> then = std::nullopt;
    };
    // Sets off the triggers of all three back-ends, whichever was stopped. This suits only the
    // cases that leave no tunnel wanted, where a start by any of them would break the rule.
    const auto everything = [](RestartRuleTest& t) {
        t.handshakeFailures();
        t.addressErrors();
        t.networkLost();
        t.networkBack();
    };
    const Case cases[] = {
        {.name = "IKEv2 stopped while its prepare step is queued",
         .stopped = VPNProtocol::ikev2,
         .before =
             [](RestartRuleTest& t) {
                 // The gate goes in ahead of the start, so the prepare step queues up behind it
                 // and is still pending when the stop comes.
                 t.gate = std::make_unique<QueueGate>(t.system->completionQueue());
                 // Calls the core directly because startUser() would wait for a start request that
                 // cannot come while the gate is shut.
                 t.module->start(VPNProtocol::ikev2, region(VPNProtocol::ikev2));
             },
         .after =
             [](RestartRuleTest& t) {
                 t.gate->open();
                 t.settle();
                 // The step that ran late must not replace the reason left by the user's stop.
                 EXPECT_EQ(t.ikev2->disconnectReason(), nevari::DisconnectReason::stopped);
             }},
        {.name = "IKEv2 stopped while connected",
         .stopped = VPNProtocol::ikev2,
         .before = [](RestartRuleTest& t) { t.connectUser(VPNProtocol::ikev2); },
         .after =
             [&](RestartRuleTest& t) {
                 // The end of the tunnel is reported only after the stop; taken for a drop, it
                 // would set off a reconnect.
                 t.report(VPNProtocol::ikev2, VPNStatus::disconnected);
                 everything(t);
             }},
        {.name = "IKEv2 stopped while reconnecting after a drop",
         .stopped = VPNProtocol::ikev2,
         .before =
             [](RestartRuleTest& t) {
                 t.connectUser(VPNProtocol::ikev2);
                 t.gate = std::make_unique<QueueGate>(t.system->completionQueue());
                 // A drop that nobody asked for makes IKEv2 reconnect. The gate is already shut,
                 // so that reconnect is still queued when the user stops.
                 t.system->fakeConnection()->changeStatus(SystemStatus::disconnected);
             },
         .after =
             [](RestartRuleTest& t) {
                 t.gate->open();
                 t.settle();
             }},
        {.name = "IKEv2 stopped while the network is gone",
         .stopped = VPNProtocol::ikev2,
         .before =
             [](RestartRuleTest& t) {
                 t.connectUser(VPNProtocol::ikev2);
                 t.networkLost();
             },
         .after = [](RestartRuleTest& t) { t.networkBack(); }},
        {.name = "IKEv2: network lost and back after the stop",
         .stopped = VPNProtocol::ikev2,
         .before = [](RestartRuleTest& t) { t.connectUser(VPNProtocol::ikev2); },
         .after =
             [](RestartRuleTest& t) {
                 // Unlike the case before, the network goes after the stop, so no recovery is
                 // under way when the stop comes.
                 t.networkLost();
                 t.networkBack();
             }},
        {.name = "WireGuard stopped while connecting",
         .stopped = VPNProtocol::wireguard,
         .before =
             [](RestartRuleTest& t) {
                 t.startUser(VPNProtocol::wireguard);
                 t.report(VPNProtocol::wireguard, VPNStatus::connecting);
             },
         .after = everything},
        {.name = "WireGuard stopped while connected",
         .stopped = VPNProtocol::wireguard,
         .before = [](RestartRuleTest& t) { t.connectUser(VPNProtocol::wireguard); },
         .after = everything},
        {.name = "WireGuard stopped while its reconnect loads the server",
         .stopped = VPNProtocol::wireguard,
         .before =
             [](RestartRuleTest& t) {
                 t.connectUser(VPNProtocol::wireguard);
                 // From here requests stay unanswered, so the reconnect can be held while it waits
                 // for its server.
                 t.source->answerEach(nullptr);
                 // The number of requests so far is also the index of the next one: after 4
                 // requests, the reconnect's own is at index 4 and the size becomes 5.
                 t.pending = t.source->requests().size();
                 t.handshakeFailures();
                 // The reconnect first stops its tunnel and waits for this report; only then does
                 // it ask for the server.
                 t.report(VPNProtocol::wireguard, VPNStatus::disconnected);
                 ASSERT_EQ(t.source->requests().size(), t.pending + 1);
             },
         .after =
             [](RestartRuleTest& t) {
                 // The answer comes after the user's stop, so the reconnect gets a usable server
                 // at a time when it may no longer start one.
                 t.source->answer(t.pending, record(region(VPNProtocol::wireguard)));
                 t.settle();
             }},
        {.name = "WireGuard stopped after the lost network took it down",
         .stopped = VPNProtocol::wireguard,
         .before =
             [](RestartRuleTest& t) {
                 t.connectUser(VPNProtocol::wireguard);
                 t.networkLost();
             },
         .after = [](RestartRuleTest& t) { t.networkBack(); }},
        {.name = "WireGuard: network lost and back after the stop",
         .stopped = VPNProtocol::wireguard,
         .before = [](RestartRuleTest& t) { t.connectUser(VPNProtocol::wireguard); },
         .after =
             [](RestartRuleTest& t) {
                 t.networkLost();
                 t.networkBack();
             }},
        {.name = "OpenVPN stopped while connecting",
         .stopped = VPNProtocol::udp,
         .before =
             [](RestartRuleTest& t) {
                 t.startUser(VPNProtocol::udp);
                 t.report(VPNProtocol::udp, VPNStatus::connecting);
             },
         .after = everything},
        {.name = "OpenVPN stopped while connected",
         .stopped = VPNProtocol::udp,
         .before = [](RestartRuleTest& t) { t.connectUser(VPNProtocol::udp); },
         .after = everything},
        {.name = "OpenVPN stopped while its reconnect waits for the helper",
         .stopped = VPNProtocol::udp,
         .before =
             [](RestartRuleTest& t) {
                 t.connectUser(VPNProtocol::udp);
                 t.addressErrors();
                 // Shows that the back-end has asked for the stop and is waiting for the helper.
                 // The awaited report comes in the after step, behind the user's stop.
                 ASSERT_EQ(t.openVPNControl->vpnStatus(), VPNStatus::disconnecting);
             },
         .after = [](RestartRuleTest& t) { t.report(VPNProtocol::udp, VPNStatus::disconnected); }},
        {.name = "OpenVPN: network lost and back after the stop",
         .stopped = VPNProtocol::udp,
         .before = [](RestartRuleTest& t) { t.connectUser(VPNProtocol::udp); },
         .after =
             [](RestartRuleTest& t) {
                 t.networkLost();
                 t.networkBack();
             }},
        // After a change of protocol only the old back-end's own triggers: the new one may recover.
        {.name = "WireGuard, then IKEv2",
         .stopped = VPNProtocol::wireguard,
         .before = [](RestartRuleTest& t) { t.connectUser(VPNProtocol::wireguard); },
         .after = [](RestartRuleTest& t) { t.wireguardTriggers(); },
         .then = VPNProtocol::ikev2},
        {.name = "WireGuard, then OpenVPN",
         .stopped = VPNProtocol::wireguard,
         .before = [](RestartRuleTest& t) { t.connectUser(VPNProtocol::wireguard); },
         .after = [](RestartRuleTest& t) { t.wireguardTriggers(); },
         .then = VPNProtocol::udp},
        {.name = "OpenVPN, then WireGuard",
         .stopped = VPNProtocol::udp,
         .before = [](RestartRuleTest& t) { t.connectUser(VPNProtocol::udp); },
         .after = [](RestartRuleTest& t) { t.addressErrors(); },
         .then = VPNProtocol::wireguard},
    };
    // All cases share one fixture, so the lines below undo what the case before left behind.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from every tunnel down and stopped by the user.
        module->stop(nullptr);
        for (const auto protocol : {VPNProtocol::ikev2, VPNProtocol::wireguard, VPNProtocol::udp}) {
            report(protocol, VPNStatus::disconnected);
        }
        networkBack();
        openvpn->handleLog("a line that ends any run of address errors");
        // Brings back the automatic answers, which the case with the held reconnect switches off.
        source->answerEach([](const std::string& region) { return record(region); });

        c.before(*this);
        // A failed ASSERT inside a step returns from that step alone; without this check the case
        // would go on from a moment it never reached.
        if (HasFatalFailure()) return;
        // Counted after the before step, so the starts needed to reach the moment are not held
        // against the back-end.
        const auto before = starts(c.stopped);
        std::optional<std::size_t> thenBefore;
        if (c.then) {
            // The old tunnel's stop waits for its helper's report.
            thenBefore = starts(*c.then);
            module->start(*c.then, region(*c.then));
            // Without this report the core would go on waiting for the old tunnel's end and the
            // new start would not be sent.
            report(c.stopped, VPNStatus::disconnected);
            ASSERT_TRUE(testbed::waitFor([&] {
                settle();
                return starts(*c.then) > *thenBefore;
            }));
            // The new tunnel is fully up before the old back-end's triggers come, so a disturbance
            // of it would show as a second start.
            report(*c.then, VPNStatus::connecting);
            report(*c.then, VPNStatus::connected);
        } else {
            module->stop(nullptr);
        }
        settle();
        c.after(*this);
        settle();
        // An equal count means that no start of the ended protocol got through, neither from work
        // already under way nor from the later triggers.
        EXPECT_EQ(starts(c.stopped), before);
        if (c.then) {
            // The one start is the user's own; a higher count would mean that the new tunnel had
            // been restarted.
            EXPECT_EQ(starts(*c.then), *thenBefore + 1);
        }
        // Releases the queue and empties the pointer, so that settle() waits for the system
        // manager's completions again in the next case.
        gate.reset();
    }
}

}  // namespace
}  // namespace conduxa
