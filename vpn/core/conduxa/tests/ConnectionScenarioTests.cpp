/*
 * Plays whole connection attempts through the module: start, stop, restart, recovery, failures and
 * requests that overtake each other. A start loads a configuration, fires the start stage and then
 * runs the back-end; the tests step in at different points of that path and compare the statuses,
 * back-end calls, requests and breadcrumbs that result. Where a source answers at once, the whole
 * attempt is over when start returns, so the checks follow directly. Tests about overtaking leave
 * requests unanswered or hold back the back-end's stop, then release them in a chosen order.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ConduxaFixture.h"

namespace conduxa {
namespace {

using partola::VPNProtocol;
using tessary::VPNStatus;
using testing::BackendScript;
using testing::ConduxaTest;
using testing::server;

using Statuses = std::vector<VPNStatus>;
const Statuses kConnect{VPNStatus::connecting, VPNStatus::connected};
const Statuses kDisconnect{VPNStatus::disconnecting, VPNStatus::disconnected};

// Gives the index of the first line containing the needle, or lines.size() if there is none. A
// missing line therefore sorts after each one found, so an order check needs a separate check that
// the later line exists.
std::size_t position(const std::vector<std::string>& lines, const std::string& needle) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].find(needle) != std::string::npos) return i;
    }
    return lines.size();
}

TEST_F(ConduxaTest, StartWireGuardFromDisconnected) {
    const auto wireguard = backend(VPNProtocol::wireguard);
    source->answerAlways(server("de", "wg", {"10.0.0.1"}, "198.51.100.7:51820"));
    // The start values are the opposite of what is expected, 1 and 0, so both checks below fail if
    // the stage never fires.
    std::size_t breadcrumbsAtStage = 0, startsAtStage = 1;
    module->on(Conduxa::Stage::start, [&] {
        breadcrumbsAtStage = records.breadcrumbCount("Start Connection");
        startsAtStage = wireguard->startedWith.count();
    });

    module->start(VPNProtocol::wireguard, "de");

    EXPECT_EQ(sequence(), kConnect);
    const auto lines = log.lines("[Conduxa]");
    EXPECT_LT(position(lines, "Loaded for de wireguard"), position(lines, "Start Connection"));
    // Without this, a missing Start Connection line would count as coming last and pass the check
    // above.
    EXPECT_LT(position(lines, "Start Connection"), lines.size());
    const std::vector<testing::Breadcrumb> expected{
        {"Start Connection", tessary::EventCategory::vpn, tessary::ErrorsTracking::Data{{"region", "de"}, {"protocol", "wg"}}}};
    EXPECT_EQ(records.breadcrumbs().values()[0], expected[0]);
    EXPECT_EQ(breadcrumbsAtStage, 1u);
    // At the start stage the breadcrumb is already written but the back-end has not been started,
    // which fixes the order of the three.
    EXPECT_EQ(startsAtStage, 0u);
    // The other back-ends are told to stop once, with the protocol about to run as the exception.
    EXPECT_EQ(managers->stopped.values(), std::vector{VPNProtocol::wireguard});
    EXPECT_EQ(records.events().values(), std::vector{tessary::EngineEvent::connectionSuccess("de")});
    EXPECT_EQ(records.breadcrumbCount("VPN Connected"), 1u);
    ASSERT_EQ(source->requests().size(), 1u);
    EXPECT_EQ(std::get<gorvath::WireGuardProtocol>(source->requests()[0].protocol).publicKey, "PUBLIC-KEY");
}

TEST_F(ConduxaTest, StopWhileConnectedEndsTheWireGuardSessionOnce) {
    const auto wireguard = backend(VPNProtocol::wireguard);
    source->answerAlways(server("de", "wg"));
    module->start(VPNProtocol::wireguard, "de");
    // Added after the connection is up, so this observer's list holds just the statuses of the
    // stop.
    const auto stopping = partola::testing::RecordingStatusObserver::create();
    module->addObserver(stopping);
    std::vector<std::string> order;
    module->on(Conduxa::Stage::stop, [&] { order.push_back("stop stage, backend calls " + std::to_string(wireguard->calls.count())); });

    module->stop([&] { order.push_back("completion after " + wireguard->calls.values().back()); });

    EXPECT_EQ(sequence(*stopping), kDisconnect);
    // The single back-end call at the stop stage is the earlier start, so the stage fires before
    // the back-end is asked to stop. The caller's completion comes after the back-end's own.
    EXPECT_EQ(order, (std::vector<std::string>{"stop stage, backend calls 1", "completion after stop completion"}));
    EXPECT_EQ(source->wireguardStops.count(), 1u);
    // A second disconnect report without a new start ends nothing more.
    wireguard->report(VPNStatus::disconnected);
    EXPECT_EQ(source->wireguardStops.count(), 1u);
}

TEST_F(ConduxaTest, StartWhileConnectedWaitsForTheOldBackendToStop) {
    const auto udp = backend(VPNProtocol::udp);
    source->answerAlways(server("de", "udp"));
    module->start(VPNProtocol::udp, "de");
    const auto second = partola::testing::RecordingStatusObserver::create();
    module->addObserver(second);
    std::size_t requestsAtStopCompletion = 99;
    udp->setScript({.failure = std::nullopt});
    // Marks where the first start's calls end, so the comparison below covers the second start
    // alone.
    const auto stops = udp->calls.count();

    module->start(VPNProtocol::udp, "fr");
    // Read after start has returned: one request for de and one for fr make 2.
    requestsAtStopCompletion = source->requests().size();

    EXPECT_EQ(sequence(*second), (Statuses{VPNStatus::disconnecting, VPNStatus::disconnected, VPNStatus::connecting, VPNStatus::connected}));
    const auto calls = udp->calls.values();
    // The old run must finish stopping before the new one starts, even though both use the same
    // back-end.
    EXPECT_EQ(std::vector<std::string>(calls.begin() + static_cast<long>(stops), calls.end()),
              (std::vector<std::string>{"stop", "stop completion", "start"}));
    EXPECT_EQ(requestsAtStopCompletion, 2u);
    EXPECT_EQ(source->requests()[1].region, "fr");
}

TEST_F(ConduxaTest, RecoveryRestartsTheLoadedServerAndDisconnectStops) {
    const auto wireguard = backend(VPNProtocol::wireguard);
    source->answerAlways(server("nl", "wg"));
    module->start(VPNProtocol::wireguard, "nl");
    // Starting makes the module the back-end's recovery delegate, which is how the back-end asks
    // for a reconnect.
    ASSERT_EQ(wireguard->recoverDelegate(), module);
    const auto recovering = partola::testing::RecordingStatusObserver::create();
    module->addObserver(recovering);

    // Reconnect takes region and protocol from the loaded server and goes through a full stop and
    // start, hence four statuses and a second request for nl.
    wireguard->recoverDelegate()->vpnRecoverable(*wireguard, partola::RecoverAction::reconnect);
    EXPECT_EQ(sequence(*recovering), (Statuses{VPNStatus::disconnecting, VPNStatus::disconnected, VPNStatus::connecting, VPNStatus::connected}));
    ASSERT_EQ(source->requests().size(), 2u);
    EXPECT_EQ(source->requests()[1].region, "nl");
    EXPECT_TRUE(std::holds_alternative<gorvath::WireGuardProtocol>(source->requests()[1].protocol));

    const auto disconnecting = partola::testing::RecordingStatusObserver::create();
    module->addObserver(disconnecting);
    int stopStages = 0;
    module->on(Conduxa::Stage::stop, [&] { ++stopStages; });
    module->vpnRecoverable(*wireguard, partola::RecoverAction::disconnect);
    EXPECT_EQ(sequence(*disconnecting), kDisconnect);
    // A recovery that disconnects fires the stop stage just as a call to stop does.
    EXPECT_EQ(stopStages, 1);
}

TEST_F(ConduxaTest, RecoveryWithoutALoadedServerOrWithAnUnknownProtocolDoesNothing) {
    const auto wireguard = backend(VPNProtocol::wireguard);
    // Nothing has been loaded yet, so there is no region to connect to.
    module->vpnRecoverable(*wireguard, partola::RecoverAction::connect);
    // The server names its protocol "wireguard", where the other tests use "wg". The start itself
    // works, but the reconnect cannot map that text to a protocol, so the request count stays at
    // 1.
    source->answerAlways(server("nl", "wireguard"));
    module->start(VPNProtocol::wireguard, "nl");
    module->vpnRecoverable(*wireguard, partola::RecoverAction::reconnect);
    EXPECT_EQ(source->requests().size(), 1u);
}

TEST_F(ConduxaTest, ConfigurationFailureShowsTheBackendsStatusAndStartsNothing) {
    const auto udp = backend(VPNProtocol::udp);
    source->answerAlways(std::unexpected(std::vector{platform::Error("d", 1, "first"), platform::Error("d", 2, "second")}));
    int startStages = 0;
    module->on(Conduxa::Stage::start, [&] { ++startStages; });

    module->start(VPNProtocol::udp, "de");

    // After the failed load the status falls back to the back-end's own, which is disconnected as
    // it never ran.
    EXPECT_EQ(sequence(), (Statuses{VPNStatus::connecting, VPNStatus::disconnected}));
    EXPECT_EQ(log.lines("Oh no: ").size(), 1u);
    EXPECT_EQ(reportedErrors.values(), (std::vector<std::string>{"first", "second"}));
    // Two errors are reported to the handler, but the failed attempt leaves one breadcrumb.
    EXPECT_EQ(records.breadcrumbCount("Server Not Loaded"), 1u);
    EXPECT_EQ(records.breadcrumbCount("Start Connection"), 0u);
    EXPECT_EQ(startStages, 0);
    EXPECT_EQ(udp->startedWith.count(), 0u);
}

TEST_F(ConduxaTest, NoBackendForTheProtocol) {
    source->answerAlways(server("de", "tcp"));
    module->start(VPNProtocol::tcp, "de");
    EXPECT_EQ(sequence(), (Statuses{VPNStatus::connecting, VPNStatus::disconnected}));
    EXPECT_EQ(log.lines("MANAGER IS EMPTY").size(), 1u);
}

TEST_F(ConduxaTest, BackendRefusesToStart) {
    // A refusal is a false result from start with no status report behind it, so the observers
    // stay at connecting.
    backend(VPNProtocol::udp, {.startResult = false, .failure = std::nullopt});
    source->answerAlways(server("de", "udp"));
    module->start(VPNProtocol::udp, "de");
    EXPECT_EQ(sequence(), Statuses{VPNStatus::connecting});
    EXPECT_EQ(records.breadcrumbCount("Start Failed"), 1u);
    EXPECT_EQ(log.lines("Run Failed").size(), 1u);
    EXPECT_EQ(module->runner()->status(), VPNStatus::connecting);
}

TEST_F(ConduxaTest, BackendFailsAfterStart) {
    // The back-end accepts the start, reports connecting and then fails. Its connecting repeats
    // the one from the start and is not shown twice.
    backend(VPNProtocol::udp, {.onStart = {VPNStatus::connecting}, .failure = "TLS handshake failed"});
    source->answerAlways(server("de", "udp"));
    module->start(VPNProtocol::udp, "de");
    EXPECT_EQ(sequence(), (Statuses{VPNStatus::connecting, VPNStatus::disconnected}));
    // The failure event pairs the region with the back-end's own error text.
    EXPECT_EQ(records.events().values(), std::vector{tessary::EngineEvent::connectionFailure("de", "TLS handshake failed")});
}

TEST_F(ConduxaTest, UnreachableNetworkIsCheckedFiveTimesThenTheStartGoesOnOnTheCallersThread) {
    backend(VPNProtocol::ikev2);
    reachability.reachable = false;
    source->answerAlways(server("de", "ipsec"));
    module->start(VPNProtocol::ikev2, "de");
    EXPECT_EQ(sequence(), kConnect);
    // Compares five recorded thread ids with the caller's, so it checks the number of attempts and
    // the thread together.
    EXPECT_EQ(reachability.checks.values(), std::vector<std::thread::id>(5, std::this_thread::get_id()));
    ASSERT_EQ(source->requests().size(), 1u);
    EXPECT_TRUE(std::holds_alternative<gorvath::IPSecProtocol>(source->requests()[0].protocol));
    const auto crumbs = records.breadcrumbs().values();
    // The breadcrumb names the protocol "ipsec", not ikev2 as in the call to start.
    EXPECT_EQ(crumbs[0].data->at("protocol"), "ipsec");
}

// Two starts, A then B, with A's configuration arriving last: B's start stands.
// A session the server did not end stays open there: each failed end is logged.
TEST_F(ConduxaTest, AFailedEndOfTheWireGuardSessionIsLogged) {
    const auto wireguard = backend(VPNProtocol::wireguard);
    // Makes each attempt to end a session at the source fail with this error.
    source->failStops(platform::Error("NSURLErrorDomain", -1001, "The request timed out."));
    // Ended by the back-end's disconnect after a stop while connected.
    source->answerAlways(server("de", "wg"));
    module->start(VPNProtocol::wireguard, "de");
    // A stop without a completion is allowed.
    module->stop(nullptr);
    ASSERT_EQ(source->wireguardStops.count(), 1u);
    EXPECT_EQ(log.lines("[Conduxa]: Stop WireGuard server failed").size(), 1u);
    // Ended because a stop overtook the load that opened it.
    source->answerEach({});
    module->start(VPNProtocol::wireguard, "fr");
    module->stop(nullptr);
    // Answers the newest request after the stop has already gone through. The server has opened a
    // session by then, so it has to be ended although no back-end ran.
    source->answer(source->requests().size() - 1, server("fr", "wg"));
    ASSERT_EQ(source->wireguardStops.count(), 2u);
    const auto lines = log.lines("[Conduxa]: Stop WireGuard server failed");
    // The log is not cleared between the two halves, so the second failure brings the count to 2.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[1].find("The request timed out."), std::string::npos);
}

TEST_F(ConduxaTest, LateConfigurationOfAnOvertakenStartTouchesNothing) {
    const auto wireguard = backend(VPNProtocol::wireguard);
    module->start(VPNProtocol::wireguard, "de");
    module->start(VPNProtocol::wireguard, "fr");
    ASSERT_EQ(source->requests().size(), 2u);
    // The answers arrive in reverse order: fr, the newer start, first and de last.
    source->answer(1, server("fr", "wg", {}, "203.0.113.2:51820"));
    source->answer(0, server("de", "wg", {}, "198.51.100.7:51820"));

    // Each start is an attempt of its own, and says so even while the status stays connecting.
    EXPECT_EQ(sequence(), (Statuses{VPNStatus::connecting, VPNStatus::connecting, VPNStatus::connected}));
    ASSERT_EQ(wireguard->startedWith.count(), 1u);
    EXPECT_EQ(wireguard->startedWith.values()[0].endpoint, "203.0.113.2:51820");
    // The late answer for de must not replace the addresses of the running connection.
    EXPECT_EQ(module->currentAddresses(), std::vector<std::string>{"203.0.113.2:51820"});
    // The overtaken load is still logged, even though nothing else comes of it.
    EXPECT_EQ(log.lines("Loaded for de wireguard").size(), 1u);
}

TEST_F(ConduxaTest, StopBeforeTheConfigurationArrivesStartsNothingAndEndsTheOpenedSession) {
    const auto wireguard = backend(VPNProtocol::wireguard);
    module->start(VPNProtocol::wireguard, "de");
    bool stopped = false;
    module->stop([&] { stopped = true; });
    // The stop completes without waiting for the configuration that is still on its way.
    EXPECT_TRUE(stopped);
    source->answer(0, server("de", "wg"));

    EXPECT_EQ(sequence(), (Statuses{VPNStatus::connecting, VPNStatus::disconnected}));
    EXPECT_EQ(wireguard->startedWith.count(), 0u);
    // The answer that arrives after the stop means a session is open on the server, so it is ended
    // once.
    EXPECT_EQ(source->wireguardStops.count(), 1u);
    // An overtaken load is not a failed one, so it leaves no failure breadcrumb.
    EXPECT_EQ(records.breadcrumbCount("Server Not Loaded"), 0u);
}

// The old back-end stops slowly while two starts come in: only the later one goes on.
TEST_F(ConduxaTest, OvertakenStartDoesNothingAfterTheOldBackendStopped) {
    const auto udp = backend(VPNProtocol::udp);
    source->answerAlways(server("de", "udp"));
    module->start(VPNProtocol::udp, "de");
    // Held stops keep both following starts waiting for the old run to end, so the one for nl
    // overtakes the one for fr before either loads anything.
    udp->setScript({.failure = std::nullopt, .holdStops = true});
    module->start(VPNProtocol::udp, "fr");
    module->start(VPNProtocol::udp, "nl");
    udp->releaseStops();

    const auto requests = source->requests();
    // The two requests are de and nl; fr was dropped before it asked for a configuration.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].region, "nl");
    EXPECT_EQ(udp->startedWith.count(), 2u);
}

// A request made after a start's last check but before its back-end runs (here from the start
// stage, which runs in that gap) waits for the back-end's start and then stops what it started.
struct HandOverCase {
    // Becomes part of the test's name, so it must be unique and made of letters, digits or
    // underscores.
    const char* name;
    bool restart;
    // How often the back-end is started in the whole test, counting the start that is interrupted.
    std::size_t starts;
    VPNStatus last;
};

// ConduxaTest already derives from the gtest base class, so the parameter comes from the interface
// alone; TestWithParam would bring in that base a second time.
class HandOverTest : public ConduxaTest, public ::testing::WithParamInterface<HandOverCase> {};

TEST_P(HandOverTest, ARequestDuringTheHandOverStopsWhatThatStartRan) {
    const auto& row = GetParam();
    const auto wireguard = backend(VPNProtocol::wireguard);
    source->answerAlways(server("de", "wg", {}, "198.51.100.7:51820"));
    bool intervened = false;
    bool stopCompleted = false;
    module->on(Conduxa::Stage::start, [&] {
        // The restart fires this same stage again. Without the guard each start would launch
        // another one from here.
        if (std::exchange(intervened, true)) return;
        if (row.restart) {
            // Changed before the nested start, so the two runs can be told apart by their
            // endpoints.
            source->answerAlways(server("fr", "wg", {}, "203.0.113.2:51820"));
            module->start(VPNProtocol::wireguard, "fr");
        } else {
            module->stop([&] { stopCompleted = true; });
        }
    });
    module->start(VPNProtocol::wireguard, "de");

    // The interrupted start still reaches the back-end: one start in the stop case, and two in the
    // restart case, where a second follows.
    ASSERT_EQ(wireguard->startedWith.count(), row.starts);
    // In the stop case the back-end's stop has to come after the start it cancels; the reverse
    // order would leave it running.
    EXPECT_EQ(wireguard->calls.values().back(), row.restart ? "start" : "stop completion");
    EXPECT_EQ(wireguard->status(), row.last);
    EXPECT_EQ(sequence().back(), row.last);
    if (row.restart) {
        EXPECT_EQ(wireguard->startedWith.values().back().endpoint, "203.0.113.2:51820");
        EXPECT_EQ(module->currentAddresses(), std::vector<std::string>{"203.0.113.2:51820"});
    } else {
        EXPECT_TRUE(stopCompleted);
    }
}

INSTANTIATE_TEST_SUITE_P(Requests, HandOverTest,
                         ::testing::Values(HandOverCase{"stop", false, 1, VPNStatus::disconnected},
                                           HandOverCase{"start", true, 2, VPNStatus::connected}),
                         [](const auto& info) { return std::string(info.param.name); });

// No back-end is registered, so there is nothing to wait for: the stage and the completion both
// run before stop returns.
TEST_F(ConduxaTest, StopWithoutABackendFiresTheStageAndCompletesOnTheCallersThread) {
    std::vector<std::string> order;
    module->on(Conduxa::Stage::stop, [&] { order.push_back("stop stage"); });
    std::thread::id completedOn;
    module->stop([&] {
        order.push_back("completion");
        completedOn = std::this_thread::get_id();
    });
    EXPECT_EQ(order, (std::vector<std::string>{"stop stage", "completion"}));
    EXPECT_EQ(completedOn, std::this_thread::get_id());
}

}  // namespace
}  // namespace conduxa
