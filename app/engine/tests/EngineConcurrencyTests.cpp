/*
 * Stress tests that call shared communicators from several threads at once and then check the
 * state they settle in. The order of the calls differs from run to run, so a check made while
 * threads run accepts more than one outcome, and the exact expectations wait until the threads are
 * joined. Where work may continue after the join, the test polls with a bound instead of asserting
 * at once.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ConnectionCommunicatiorFixture.h"
#include "haltren/KillSwitchModule.h"
#include "helper_testing/FakeKillSwitchControl.h"
#include "platform/dispatch/ScopedVirtualClock.h"
#include "settora/Settora.h"
#include "tavrin/AvailabilityCommunicator.h"
#include "tavrin/KillSwitchCommunicator.h"
#include "testbed/LogCapture.h"
#include "testbed/WaitFor.h"

namespace tavrin {
namespace {

class ApprovingValidator : public KillSwitchCommunicatorDelegate {
public:
    // Completes on the calling thread before returning, so validation adds no wait of its own.
    void validateHelper(std::function<void(bool)> completion) override { completion(true); }
};

// Events from the status queue, switches between proxy and VPN from the connect path, the delegate
// replaced and the last list read, all at once: the communicator's fields stay consistent.
TEST(EngineConcurrencyTest, KillSwitchCommunicatorFieldsHoldUnderEventsFromSeveralThreads) {
    testbed::LogCapture home;
    platform::ScopedVirtualClock clock;
    auto settings = settora::Settora::create({.identifier = "77"});
    settings->setAutoenableKillSwitch(true);
    settings->setConnectionProtocolString("wg");
    const auto control = helper::testing::FakeKillSwitchControl::create();
    const auto module = haltren::KillSwitchModule::create();
    module->setKillSwitchControl(control);
    auto communicator = KillSwitchCommunicator::configured([&](KillSwitchCommunicator::Context& context) {
        context.killSwitchModule = module;
        context.settora = settings;
        // Both handlers return the same single address, so the checks below hold whichever list
        // the communicator takes.
        context.allServersHandler = [] { return std::vector<std::string>{"198.51.100.1"}; };
        context.currentServersHandler = [] { return std::vector<std::string>{"198.51.100.1"}; };
        context.resolveHost = [](const std::string&) { return std::optional<std::string>(); };
    });

    constexpr int kRounds = 200;
    // Start gate: threads are created one after another, and without it the first could finish its
    // rounds before the last exists.
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        while (!go) std::this_thread::yield();
        for (int i = 0; i < kRounds; ++i)
            communicator->handle(i % 2 ? ConnectionEvent::connected : ConnectionEvent::vpnStartStage);
    });
    threads.emplace_back([&] {
        while (!go) std::this_thread::yield();
        // The last round has i = 199, which is odd, so this loop leaves the communicator disabled.
        // That is why it is enabled again after the join.
        for (int i = 0; i < kRounds; ++i) communicator->setIsCommunicatorEnabled(i % 2 == 0);
    });
    threads.emplace_back([&] {
        while (!go) std::this_thread::yield();
        // This thread holds the owning pointer and the communicator is handed only a weak one, so
        // the delegate can expire when the loop ends, while other threads are still sending
        // events.
        const auto validator = std::make_shared<ApprovingValidator>();
        for (int i = 0; i < kRounds; ++i) {
            communicator->setDelegate(i % 2 ? std::weak_ptr<KillSwitchCommunicatorDelegate>(validator)
                                            : std::weak_ptr<KillSwitchCommunicatorDelegate>());
            const auto servers = communicator->lastServers();
            EXPECT_TRUE(servers.empty() || servers.front() == "198.51.100.1");
        }
    });
    go = true;
    for (auto& thread : threads) thread.join();
    // With the threads joined, the outcome no longer depends on timing: one connected event on an
    // enabled communicator must leave exactly the configured list.
    communicator->setIsCommunicatorEnabled(true);
    communicator->handle(ConnectionEvent::connected);
    EXPECT_EQ(communicator->lastServers(), std::vector<std::string>{"198.51.100.1"});

    module->invalidate();
    communicator.reset();
    // The weak pointer does not keep the settings alive, so it expires once the last owner lets
    // go. The test drops its own references first, then polls, since another owner may release its
    // reference slightly later.
    std::weak_ptr<settora::Settora> saving = settings;
    settings.reset();
    ASSERT_TRUE(testbed::waitFor([&] { return saving.expired(); }));
}

class CountingObserver : public AvailabilityCommunicatorObserver, public APIAvailabilityObserver {
public:
    void applicationStateDidChange(tessary::ApplicationState) override { ++heard; }
    std::atomic<int> heard{0};
};

class PostingSource : public bedrune::Observable<acctora::SessionServiceObserver> {};

// Sources replaced on one thread while another reads them: each replacement leaves the previous
// source, so afterwards exactly one is registered.
TEST(EngineConcurrencyTest, AvailabilitySourcesReplacedWhileRead) {
    const auto communicator = AvailabilityCommunicator::create();
    // Two sources are used in turn, so each call replaces a different object. The registrations of
    // both are summed: a stale one left on the first source would give 2, a lost one 0.
    const std::vector<std::shared_ptr<PostingSource>> sources = {std::make_shared<PostingSource>(),
                                                                 std::make_shared<PostingSource>()};
    std::atomic<bool> done{false};
    std::thread reader([&] {
        while (!done) (void)communicator->sessionService();
    });
    for (int i = 0; i < 200; ++i) communicator->setSessionService(sources[i % 2]);
    done = true;
    reader.join();
    std::size_t registered = 0;
    for (const auto& source : sources) registered += source->observerSet().allObjects().size();
    EXPECT_EQ(registered, 1u);
}

class CommunicatorConcurrencyTest : public testing::ConnectionCommunicatiorTest {};

// Statuses from two threads, connect presses, settings writes and autoconnect at once: nothing
// races, and afterwards a connect still brings the tunnel up.
TEST_F(CommunicatorConcurrencyTest, StatusesPressesAndSettingsWritesAtOnce) {
    settings->setIsAutoconnectEnabled(true);
    constexpr int kRounds = 30;
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    const auto spin = [&go] {
        while (!go) std::this_thread::yield();
    };
    threads.emplace_back([&] {
        spin();
        for (int i = 0; i < kRounds; ++i) {
            // Ends on connected, as the last round is i = 29.
            communicator->vpnStatusDidChange(i % 2 ? tessary::VPNStatus::connected
                                                   : tessary::VPNStatus::connecting);
        }
    });
    threads.emplace_back([&] {
        spin();
        for (int i = 0; i < kRounds; ++i) communicator->proxyStatusDidChange(tessary::ProxyStatus::stopped);
    });
    threads.emplace_back([&] {
        spin();
        for (int i = 0; i < kRounds; ++i) communicator->connect();
    });
    threads.emplace_back([&] {
        spin();
        for (int i = 0; i < kRounds; ++i) settings->setConnectionProtocolString(i % 2 ? "wg" : "udp");
    });
    threads.emplace_back([&] {
        spin();
        for (int i = 0; i < kRounds; ++i) communicator->validateAutoconnect();
    });
    go = true;
    for (auto& thread : threads) thread.join();
    // Needs no polling: the thread that validated has been joined.
    EXPECT_TRUE(communicator->autoconnectValidated());

    // Background steps of the storm still carry their protocols. A connect begun from here on reads
    // the stored one; each begun before is settled once it reached an engine or was dropped.
    settings->setConnectionProtocolString("wg");
    // Counts log lines that mark the end of a connect request, whichever way it ended. The wait
    // below compares for equality, so it relies on each request logging exactly one of these
    // endings: with 31 "Prepare connect" lines, it finishes when the five counts add up to 31.
    const auto settled = [&] {
        std::size_t count = 0;
        for (const char* end : {"vpnConnectBlock", "proxyConnectBlock", "Connect request overtaken",
                                "Reconnect not requested", "Helper declined"}) {
            count += lines(end);
        }
        return count;
    };
    // Both sides are counted again on each poll, so a request that starts late raises the target
    // too.
    EXPECT_TRUE(testbed::waitFor([&] { return settled() == lines("Prepare connect"); }, testing::kEventBound))
        << settled() << " of " << lines("Prepare connect") << " connect requests settled";
    // Pressed only after the earlier requests have settled, so none of them can overtake this one.
    // The stored protocol is "wg", hence the check on the wireguard backend.
    communicator->connect();
    EXPECT_TRUE(testbed::waitFor(
        [&] {
            return backends.at(partola::VPNProtocol::wireguard)->status() == tessary::VPNStatus::connected;
        },
        testing::kEventBound))
        << [&] {
               std::string tail;
               const auto all = logs.lines("");
               // Starts at most 80 entries from the end: 100 entries start at 20, 50 start at 0.
               // The size is compared first because the unsigned subtraction would wrap on a
               // shorter log. The lambda runs only when the expectation fails.
               for (std::size_t i = all.size() > 80 ? all.size() - 80 : 0; i < all.size(); ++i)
                   tail += all[i] + "\n";
               return tail;
           }();
}

}  // namespace
}  // namespace tavrin
