/*
 * Each test plays the system VPN service by hand against an `IKEv2Manager` built on a fake system
 * manager. The usual path is to set a server, call `start`, wait for the fake connection to record
 * the tunnel start, then feed in statuses with `report` and look at what was saved, logged,
 * injected or told to the observer. The wait has to come first, as the start reaches the
 * connection asynchronously and a status reported too early would not belong to that attempt.
 * `setStatus`, by contrast, changes the status without a notice and only prepares a starting
 * position.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "IKEv2Fixture.h"
#include "tessary/Environment.h"

namespace nevari {
namespace {

using testing::IKEv2ManagerTest;
using Status = platform::SystemVPNStatus;

TEST_F(IKEv2ManagerTest, StartConfiguresTheFirstAddressAndHandsTheCredentialsOnlyToTheTunnelStart) {
    manager->setServer(server({"localhost", "192.0.2.2"}));
    EXPECT_TRUE(manager->start());
    ASSERT_TRUE(waitForStarts(1));

    const auto starts = connection()->starts();
    EXPECT_EQ(starts[0].username, "user-1");
    EXPECT_EQ(starts[0].password, "secret pass");
    const auto configuration = system->protocolConfiguration();
    ASSERT_TRUE(configuration);
    // The configured name is kept as the identity expected of the server, while the address saved
    // is the resolved one: "localhost" gives 127.0.0.1.
    EXPECT_EQ(configuration->remoteIdentifier, "localhost");
    EXPECT_EQ(configuration->serverAddress, "127.0.0.1");
    EXPECT_EQ(configuration->localIdentifier, "user-1");
    EXPECT_TRUE(configuration->useExtendedAuthentication);
    // The stored configuration holds no password, so the credentials given with the tunnel start
    // are the only way it gets there.
    EXPECT_FALSE(configuration->passwordReference);
    EXPECT_TRUE(system->isEnabled());
    EXPECT_FALSE(system->isOnDemandEnabled());
    EXPECT_EQ(system->localizedDescription(), tessary::Environment::applicationName());
    // Nothing has failed yet: `start` sets this reason in advance, so that a later drop nobody
    // asked for already carries it.
    EXPECT_EQ(manager->disconnectReason(), DisconnectReason::connectionFailed);
    for (const auto& line : log.lines("IKEv2Manager")) EXPECT_EQ(line.find("secret pass"), std::string::npos) << line;
}

TEST_F(IKEv2ManagerTest, StartWhileUpOrComingUpOnlyTellsTheStatusAgain) {
    manager->setServer(server({"192.0.2.1"}));
    for (const auto status : {Status::connecting, Status::reasserting, Status::connected}) {
        SCOPED_TRACE(platform::description(status));
        connection()->setStatus(status);
        // Counted after the status was set, so the one extra entry expected below can only come
        // from `start`.
        const auto heard = observer->statuses.count();
        EXPECT_FALSE(manager->start());
        settle();
        // The calls add up over the three rounds, so an empty list means that no round loaded or
        // saved a configuration.
        EXPECT_TRUE(system->calls().empty());
        ASSERT_EQ(observer->statuses.count(), heard + 1);
        EXPECT_EQ(observer->statuses.values().back(), partola::vpnStatus(status));
    }
}

TEST_F(IKEv2ManagerTest, StopWhileDownStillStopsTheTunnelAndCompletesAtOnce) {
    connection()->setStatus(Status::disconnected);
    bool completed = false;
    manager->stop([&] { completed = true; });
    // Checked without waiting: with the tunnel already down no further disconnected notice would
    // come to run the completion, so it must run inside `stop`.
    EXPECT_TRUE(completed);
    EXPECT_EQ(connection()->stopCount(), 1u);
    EXPECT_EQ(manager->disconnectReason(), DisconnectReason::stopped);
}

TEST_F(IKEv2ManagerTest, StopWhileConnectedCompletesOnDisconnectedAndDoesNotReconnect) {
    manager->setServer(server({"192.0.2.1", "192.0.2.2"}));
    manager->start();
    ASSERT_TRUE(waitForStarts(1));
    report(Status::connected);

    bool completed = false;
    manager->stop([&] { completed = true; });
    EXPECT_EQ(connection()->stopCount(), 1u);
    // While the tunnel is up the completion is held back until the service reports disconnected;
    // `stop` returning does not mean that the tunnel is down.
    EXPECT_FALSE(completed);
    report(Status::disconnected);
    EXPECT_TRUE(completed);
    // A second address is still unused, so it is the requested stop, and not a used-up list, that
    // holds back another start.
    EXPECT_TRUE(startsStayAt(1));
    EXPECT_EQ(log.lines("DISCONNECT REASON: stopped").size(), 1u);
}

TEST_F(IKEv2ManagerTest, EachDropMovesOnToTheNextAddress) {
    manager->setServer(server({"192.0.2.1", "192.0.2.2", "192.0.2.3"}));
    manager->start();
    ASSERT_TRUE(waitForStarts(1));
    report(Status::connected);
    report(Status::disconnected);  // a drop after it was up
    ASSERT_TRUE(waitForStarts(2));
    report(Status::disconnected);  // the second address never came up
    ASSERT_TRUE(waitForStarts(3));
    // Each attempt saves its own configuration before its tunnel start, so three starts leave
    // three saved addresses in list order.
    EXPECT_EQ(savedAddresses(), (std::vector<std::string>{"192.0.2.1", "192.0.2.2", "192.0.2.3"}));
}

// The service tells a connection that was invalid as disconnected once it knows a stored
// configuration: after the first save of a connect sequence, or the first load of a process. That
// notice ends no attempt, neither here nor for the observers, who would take it for the end of
// the start under way; an attempt that fails afterwards still moves on to the next address.
TEST_F(IKEv2ManagerTest, ADisconnectedStatusThatFollowsInvalidEndsNoAttempt) {
    manager->setServer(server({"192.0.2.1", "192.0.2.2"}));
    manager->start();
    ASSERT_TRUE(waitForStarts(1));
    const auto heard = observer->statuses.count();
    // The fake connection was still invalid up to here, which makes this the notice to be ignored
    // rather than the end of the attempt.
    report(Status::disconnected);
    EXPECT_TRUE(startsStayAt(1));
    EXPECT_EQ(savedAddresses(), std::vector<std::string>{"192.0.2.1"});
    EXPECT_EQ(manager->disconnectReason(), DisconnectReason::connectionFailed);
    EXPECT_EQ(observer->heardSince(heard), std::vector<tessary::VPNStatus>{}) << observer->line();

    // Going through connecting means that the next disconnected no longer follows invalid, so it
    // counts as a failed attempt and moves on to 192.0.2.2.
    report(Status::connecting);
    report(Status::disconnected);
    ASSERT_TRUE(waitForStarts(2));
    EXPECT_EQ(savedAddresses().back(), "192.0.2.2");
    // The ignored notice is missing here: of the three statuses reported since `heard`, only the
    // last two reached the observer.
    EXPECT_EQ(observer->heardSince(heard),
              (std::vector{tessary::VPNStatus::connecting, tessary::VPNStatus::disconnected}));
}

// With the list used up the attempt ends: the failure is announced and the tunnel is not started
// again with the address it already holds.
TEST_F(IKEv2ManagerTest, NoAddressLeftEndsTheAttemptWithoutAnotherTunnelStart) {
    manager->setServer(server({"192.0.2.1"}));
    manager->start();
    ASSERT_TRUE(waitForStarts(1));
    report(Status::connected);
    const auto heard = observer->statuses.count();
    report(Status::disconnected);
    ASSERT_TRUE(testbed::waitFor([&] { return !log.lines("Error Configure: IKEV2").empty(); }));

    EXPECT_TRUE(startsStayAt(1));
    // Giving up puts the reason back to stopped although nobody called `stop`, so it no longer
    // reads as a connection under way.
    EXPECT_EQ(manager->disconnectReason(), DisconnectReason::stopped);
    EXPECT_EQ(savedAddresses().back(), "192.0.2.1");
    EXPECT_GE(observer->statuses.count(), heard + 2);  // the drop, then the failure's announcement
}

TEST_F(IKEv2ManagerTest, ARefusedTunnelStartIsLoggedAndToldToTheFailureHandler) {
    connection()->scriptStart(platform::Error("NEVPNErrorDomain", 1, "The VPN configuration is invalid."));
    manager->setServer(server({"192.0.2.1"}));
    manager->start();
    ASSERT_TRUE(failures.waitForCount(1));
    // The handler gets only the message of the error, without its domain or code.
    EXPECT_EQ(failures.values()[0], "The VPN configuration is invalid.");
    EXPECT_EQ(log.lines("Failed to start tunnel ").size(), 1u);
}

TEST_F(IKEv2ManagerTest, GuardDNSInjectsTheGuardListThenTheServersList) {
    // An injection needs the preference and both lists; an empty `injected` marks the rows where
    // one of the three is absent. In the first row g1, g2 and d1 must arrive in exactly that
    // order.
    struct Case {
        const char* name;
        bool guardDNS;
        std::optional<std::vector<std::string>> dnsGuard;
        std::optional<std::vector<std::string>> dns;
        std::optional<std::vector<std::string>> injected;
    } cases[] = {
        {"both lists", true, std::vector<std::string>{"g1", "g2"}, std::vector<std::string>{"d1"},
         std::vector<std::string>{"g1", "g2", "d1"}},
        {"no guard list", true, std::nullopt, std::vector<std::string>{"d1"}, std::nullopt},
        {"no server list", true, std::vector<std::string>{"g1"}, std::nullopt, std::nullopt},
        {"preference off", false, std::vector<std::string>{"g1"}, std::vector<std::string>{"d1"}, std::nullopt},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        auto info = server({"192.0.2.1"});
        info.dnsGuard = row.dnsGuard;
        info.dns = row.dns;
        manager->setServer(info);
        manager->setPreferences(partola::VPNPreferences{row.guardDNS});
        // The rows share one manager, connection and injector, so each row compares with the
        // counts it found instead of fixed numbers.
        const auto before = injector->injected.count();
        const auto starts = connection()->starts().size();
        // The row before left the connection up, and `start` on a tunnel that is up only tells the
        // status again, so no new start would ever come.
        connection()->setStatus(Status::disconnected);
        manager->start();
        ASSERT_TRUE(waitForStarts(starts + 1));
        report(Status::connected);
        if (row.injected) {
            ASSERT_EQ(injector->injected.count(), before + 1);
            EXPECT_EQ(injector->injected.values().back().first, "192.0.2.1");
            EXPECT_EQ(injector->injected.values().back().second, *row.injected);
        } else {
            EXPECT_EQ(injector->injected.count(), before);
        }
    }
    // Only the first of the four rows injects, hence a single success line for the whole loop.
    EXPECT_EQ(log.lines("DNS INJECT SUCCESSFUL").size(), 1u);
}

TEST(IKEv2ManagerWithoutInjectorTest, ConnectedWithGuardDNSInjectsNothing) {
    testbed::LogCapture log;
    const auto system = platform_systemvpn_testing::FakeSystemVPNManager::create();
    const auto manager = IKEv2Manager::create(nullptr, "group.test", {.manager = system});
    auto info = testing::IKEv2ManagerTest::server({"192.0.2.1"});
    info.dnsGuard = std::vector<std::string>{"g1"};
    info.dns = std::vector<std::string>{"d1"};
    manager->setServer(info);
    manager->setPreferences(partola::VPNPreferences{true});
    // The manager was never started: the connected status alone leads to the point where DNS would
    // be injected, here with a null injector.
    system->fakeConnection()->changeStatus(platform::SystemVPNStatus::connected);
    EXPECT_TRUE(log.lines("DNS INJECT").empty());
    // Proves that the manager heard the change; without this line the empty injection log above
    // could just mean that no status arrived.
    EXPECT_EQ(log.lines("STATUS IKEv2: connected").size(), 1u);
}

}  // namespace
}  // namespace nevari
