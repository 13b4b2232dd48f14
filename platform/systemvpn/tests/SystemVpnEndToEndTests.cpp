// The system VPN manager end to end: the client library in the test process, the helper program
// (hosting the service and its charon) in the bed's client namespace, and a strongSwan responder
// in the server namespace.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "SystemVpnHelperRun.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/systemvpn/SystemVPNClient.h"
#include "testbed/IKEv2Responder.h"
#include "testbed/NetworkBed.h"
#include "testbed/Recorder.h"
#include "testbed/RunProgram.h"
#include "testbed/StagingFolder.h"
#include "testbed/TestCertificateAuthority.h"

namespace {

using platform::SystemVPNStatus;
using platform::systemvpn::testing::HelperRun;
using platform::systemvpn::testing::readText;
using testbed::IKEv2Responder;
using testbed::NetworkBed;

constexpr const char* kUser = "alice";
constexpr const char* kPassword = "right pass";
// The odd ending makes the text unlikely to occur in a log by chance, as the test searches the
// logs for it.
constexpr const char* kWrongPassword = "wrong pass 7f3c";
// The limit for one call of reaches, not for a whole test.
constexpr auto kTunnelBound = std::chrono::seconds(45);

class SystemVpnEndToEndTest : public testing::Test {
protected:
    // Brings up the bed, the responder, the helper and the client manager in that order, as each
    // needs the ones before it. A failed ASSERT leaves only this method, so the tests check
    // HasFailure right after calling it.
    void startAll(IKEv2Responder::Options options) {
        auto made = NetworkBed::create("e13v", {.wireguardServer = false, .openvpnServer = false});
        ASSERT_TRUE(made.has_value()) << made.error();
        bed = std::move(*made);
        // Tests pass an empty user list to get the one standard account.
        if (options.users.empty()) options.users = {{kUser, kPassword}};
        auto responderMade = IKEv2Responder::start(*bed, authority, std::move(options));
        ASSERT_TRUE(responderMade.has_value()) << responderMade.error();
        responder = std::move(*responderMade);
        // The helper trusts the root that the responder's certificate authority uses; without it
        // the server could not be authenticated.
        helper.emplace(*bed, authority.root().pemPath);
        // A constructor cannot return an error, so failures recorded while the helper starts are
        // picked up here.
        ASSERT_FALSE(HasFailure());
        manager = platform::SystemVPNClientManager::create(helper->socket());
        // Registered before any configuration is saved, so the recorder holds the status history
        // from the first change on.
        token = platform::NotificationCenter::defaultCenter()->addObserver(
            std::string(platform::kSystemVPNStatusDidChangeNotification), manager->connection(), nullptr,
            [this](const platform::Notification&) { statuses.record(manager->connection()->status()); });
    }

    void TearDown() override {
        // The observer goes first because its callback uses the manager and the recorder. The
        // helper and the responder run inside the bed's namespaces, so the bed goes last.
        token.reset();
        helper.reset();
        responder.reset();
        bed.reset();
    }

    // Stores an enabled configuration for the server address.
    void configure(const std::string& server) {
        const auto protocol = platform::IKEv2Protocol::create();
        protocol->serverAddress = server;
        // The server is expected to identify itself by the address it is reached at, so a test
        // that changes the address changes both fields.
        protocol->remoteIdentifier = server;
        protocol->localIdentifier = kUser;
        protocol->username = kUser;
        protocol->useExtendedAuthentication = true;
        manager->setProtocolConfiguration(protocol);
        manager->setEnabled(true);
        testbed::Recorder<std::optional<platform::Error>> saved;
        manager->saveToPreferences([&saved](std::optional<platform::Error> error) { saved.record(std::move(error)); });
        // Waits until the service has stored the configuration, since a start right afterwards
        // relies on it.
        ASSERT_TRUE(saved.waitForCount(1));
        ASSERT_FALSE(saved.values()[0].has_value()) << saved.values()[0]->description();
    }

    // Waits until the connection reports `status` after the statuses already taken; takes the
    // statuses up to it.
    bool reaches(SystemVPNStatus status) {
        const auto deadline = std::chrono::steady_clock::now() + kTunnelBound;
        while (std::chrono::steady_clock::now() < deadline) {
            const auto values = statuses.values();
            // Goes on from `taken`, so a status counts once. With disconnected, connecting,
            // connected recorded, reaches(connected) leaves `taken` at 3, and a later
            // reaches(disconnected) needs a fourth entry and is not satisfied by the first.
            // Statuses that do not match are passed over for good.
            for (; taken < values.size(); ++taken) {
                if (values[taken] == status) {
                    ++taken;
                    return true;
                }
            }
            // Waits for one more entry, but at most half a second, so that the deadline is looked
            // at again. The result is not needed because the loop reads the list anew.
            statuses.waitForCount(taken + 1, std::chrono::milliseconds(500));
        }
        return false;
    }

    bool pingsThroughTunnel() const {
        // One packet with a three second limit, to an address behind the responder. It answers
        // only through the tunnel, which the tests confirm by pinging before the start or after
        // the stop.
        return bed->run(bed->client(), {"ping", "-c", "1", "-W", "3", IKEv2Responder::kBehind}).has_value();
    }

    testbed::TestCertificateAuthority authority;
    std::unique_ptr<NetworkBed> bed;
    std::unique_ptr<IKEv2Responder> responder;
    std::optional<HelperRun> helper;
    std::shared_ptr<platform::SystemVPNClientManager> manager;
    testbed::Recorder<SystemVPNStatus> statuses;
    std::size_t taken = 0;
    // Declared last, so it is also destroyed first should TearDown not have reset it.
    std::optional<platform::ObserverToken> token;
};

// The full life of a tunnel: state is noted before the start, checked while connected, and
// compared with the first state after the stop.
TEST_F(SystemVpnEndToEndTest, ConnectsThroughTheResponderAndStopsLeavingNothingBehind) {
    startAll({.addresses = {NetworkBed::kServerAddress}, .refusedAddresses = {}, .users = {}});
    ASSERT_FALSE(HasFailure());
    configure(NetworkBed::kServerAddress);
    const auto resolverBefore = readText(bed->clientResolverFile());
    // The ping has to fail beforehand, or its success later would prove nothing about the tunnel.
    ASSERT_FALSE(pingsThroughTunnel());

    // Success here means that the start was accepted; whether the tunnel comes up is seen only in
    // the statuses that follow.
    const auto started = manager->connection()->startVPNTunnel({.username = kUser, .password = kPassword});
    ASSERT_TRUE(started.has_value()) << started.error().description();
    ASSERT_TRUE(reaches(SystemVPNStatus::connected)) << helper->everyLog();
    const auto seen = statuses.values();
    // The save in configure gave disconnected and the start gave connecting, so these two come
    // before connected.
    EXPECT_EQ(std::vector(seen.begin(), seen.begin() + 2),
              (std::vector{SystemVPNStatus::disconnected, SystemVPNStatus::connecting}));

    EXPECT_TRUE(pingsThroughTunnel());
    // Which ESP path this machine gave, for the test's output.
    std::cout << "[ ipsec    ] " << helper->ipsecBackendLine() << "\n";
    // The responder hands out a DNS server with the tunnel, and the client's resolver file must
    // name it.
    EXPECT_NE(readText(bed->clientResolverFile()).find(std::string("nameserver ") + IKEv2Responder::kDNSServer),
              std::string::npos);
    // The responder itself stays outside the tunnel.
    const auto route = bed->run(bed->client(), {"ip", "route", "get", NetworkBed::kServerAddress});
    ASSERT_TRUE(route.has_value());
    // The route to the server must keep using the client's ordinary interface c0. If it went into
    // the tunnel, the encrypted packets would be sent into the tunnel they carry.
    EXPECT_NE(route->find("dev c0"), std::string::npos) << *route;
    // Only this user's password is loaded while the tunnel is up; after the stop the list must be
    // empty again.
    EXPECT_EQ(helper->loadedSecrets().size(), 1u);

    manager->connection()->stopVPNTunnel();
    ASSERT_TRUE(reaches(SystemVPNStatus::disconnected)) << helper->everyLog();
    EXPECT_EQ(readText(bed->clientResolverFile()), resolverBefore);
    EXPECT_FALSE(pingsThroughTunnel());
    // Table 220 is where strongSwan installs its routes by default. Empty output shows that none
    // was left behind.
    EXPECT_EQ(bed->run(bed->client(), {"ip", "route", "show", "table", "220"}), std::string());
    EXPECT_TRUE(helper->loadedSecrets().empty());
    EXPECT_EQ(responder->establishedCount(), 1);
    // Searched after the whole run, so that the start, the connected phase and the stop are all
    // covered.
    EXPECT_EQ(helper->everyLog().find(kPassword), std::string::npos);
    // Stopped here and not left to TearDown, so that the result of stopping is checked too.
    EXPECT_TRUE(helper->stop());
}

// The daemon is killed from outside while connected. The helper has to notice, restore the
// resolver and be able to start a fresh daemon.
TEST_F(SystemVpnEndToEndTest, ACharonThatDiesEndsTheTunnelAndTheNextStartRunsANewOne) {
    startAll({.addresses = {NetworkBed::kServerAddress}, .refusedAddresses = {}, .users = {}});
    ASSERT_FALSE(HasFailure());
    configure(NetworkBed::kServerAddress);
    const auto resolverBefore = readText(bed->clientResolverFile());
    ASSERT_TRUE(manager->connection()->startVPNTunnel({.username = kUser, .password = kPassword}).has_value());
    ASSERT_TRUE(reaches(SystemVPNStatus::connected)) << helper->everyLog();

    // The helper's charon, a grandchild of the test, crashes.
    const auto log = readText(helper->logFile());
    // Searches from the end, to get the latest start if the log has several.
    const auto at = log.rfind("charon started, pid ");
    ASSERT_NE(at, std::string::npos) << log;
    // The text after the prefix starts with the number, and stoi stops at the first character that
    // is no digit: "charon started, pid 4321" followed by a line break gives 4321.
    const pid_t charon = std::stoi(log.substr(at + std::strlen("charon started, pid ")));
    // SIGKILL cannot be caught, so charon has no chance to clean up and what is restored below is
    // the helper's work.
    ASSERT_EQ(::kill(charon, SIGKILL), 0);
    ASSERT_TRUE(reaches(SystemVPNStatus::disconnected)) << helper->everyLog();
    EXPECT_EQ(readText(bed->clientResolverFile()), resolverBefore);

    // The configuration is not saved again: the stored one outlives the daemon, and only the
    // credentials are passed anew.
    ASSERT_TRUE(manager->connection()->startVPNTunnel({.username = kUser, .password = kPassword}).has_value());
    ASSERT_TRUE(reaches(SystemVPNStatus::connected)) << helper->everyLog();
    // Shows that the second tunnel carries traffic and is not merely reported as connected.
    EXPECT_TRUE(pingsThroughTunnel());
    manager->connection()->stopVPNTunnel();
    ASSERT_TRUE(reaches(SystemVPNStatus::disconnected));
}

TEST_F(SystemVpnEndToEndTest, AWrongPasswordEndsDisconnectedAfterOneAttempt) {
    startAll({.addresses = {NetworkBed::kServerAddress}, .refusedAddresses = {}, .users = {}});
    ASSERT_FALSE(HasFailure());
    configure(NetworkBed::kServerAddress);
    const auto started = manager->connection()->startVPNTunnel({.username = kUser, .password = kWrongPassword});
    // A wrong password does not refuse the start. It comes to light in the exchange with the
    // responder and shows as a later status.
    ASSERT_TRUE(started.has_value()) << started.error().description();
    // Moves past the disconnected that the save in configure caused; without this step the next
    // wait would be met by that old entry.
    ASSERT_TRUE(reaches(SystemVPNStatus::connecting));
    ASSERT_TRUE(reaches(SystemVPNStatus::disconnected)) << helper->everyLog();
    // One attempt only: a refused password must not be tried again by itself.
    EXPECT_EQ(responder->attemptCount(), 1) << responder->log();
    EXPECT_EQ(responder->establishedCount(), 0);
    EXPECT_TRUE(helper->loadedSecrets().empty());
    EXPECT_EQ(helper->everyLog().find(kWrongPassword), std::string::npos);
}

// The address rotation of the IKEv2 back-end, as the service sees it: a refused address ends in
// disconnected, the next one connects; a responder that drops the SA ends the tunnel, and the
// next address connects again.
TEST_F(SystemVpnEndToEndTest, ARefusedAddressThenTheNextAndADroppedTunnel) {
    startAll({.addresses = {NetworkBed::kServerAddress, IKEv2Responder::kSecondAddress},
              .refusedAddresses = {IKEv2Responder::kThirdAddress},
              .users = {}});
    ASSERT_FALSE(HasFailure());
    const auto connectTo = [&](const char* address) {
        configure(address);
        // Skips what was recorded so far, so that the end of an earlier tunnel is not taken for
        // the result of this start.
        taken = statuses.count();
        const auto started = manager->connection()->startVPNTunnel({.username = kUser, .password = kPassword});
        EXPECT_TRUE(started.has_value()) << started.error().description();
    };

    connectTo(IKEv2Responder::kThirdAddress);
    // The refusal arrives as a status and not as an error of the start, which connectTo expects to
    // succeed.
    ASSERT_TRUE(reaches(SystemVPNStatus::disconnected)) << helper->everyLog();
    EXPECT_EQ(responder->establishedCount(), 0);

    connectTo(NetworkBed::kServerAddress);
    ASSERT_TRUE(reaches(SystemVPNStatus::connected)) << helper->everyLog();
    // The tunnel is ended from the server's side; no stop is called, so the client has to follow
    // the responder's lead.
    responder->terminateAll();
    ASSERT_TRUE(reaches(SystemVPNStatus::disconnected)) << helper->everyLog();
    // A tunnel the server ends must clear the password just as a stop by the client does.
    EXPECT_TRUE(helper->loadedSecrets().empty());

    connectTo(IKEv2Responder::kSecondAddress);
    ASSERT_TRUE(reaches(SystemVPNStatus::connected)) << helper->everyLog();
    EXPECT_TRUE(pingsThroughTunnel());
    responder->terminateAll();
    ASSERT_TRUE(reaches(SystemVPNStatus::disconnected)) << helper->everyLog();
    // Two of the three addresses led to a tunnel; the refused one is not counted.
    EXPECT_EQ(responder->establishedCount(), 2);
}

// The tunnel carries IPv4 only, so IPv6 would go out beside it unless held back. The same probe is
// sent with the tunnel up and after it has ended.
TEST_F(SystemVpnEndToEndTest, IPv6StaysInsideWhileOnlyIPv4IsTunnelled) {
    startAll({.addresses = {NetworkBed::kServerAddress}, .refusedAddresses = {}, .users = {}});
    ASSERT_FALSE(HasFailure());
    configure(NetworkBed::kServerAddress);
    const auto echo6Seen = [&] {
        EXPECT_TRUE(bed->startCapture().has_value());
        bed->sendProbes({testbed::Probe::echo6});
        const auto capture = bed->stopCapture();
        EXPECT_TRUE(capture.has_value());
        // A failed capture gives -1, which meets neither the check for 0 nor the one for more than
        // 0, so it cannot pass for "nothing seen".
        if (!capture) return -1;
        const auto found = capture->counts.perProbe.find(testbed::Probe::echo6);
        // A probe that was not seen has no entry in the map, which counts as 0.
        return found == capture->counts.perProbe.end() ? 0 : found->second;
    };

    ASSERT_TRUE(manager->connection()->startVPNTunnel({.username = kUser, .password = kPassword}).has_value());
    ASSERT_TRUE(reaches(SystemVPNStatus::connected)) << helper->everyLog();
    // The zero has meaning only with the check after the stop, where the same probe must be seen.
    EXPECT_EQ(echo6Seen(), 0);
    manager->connection()->stopVPNTunnel();
    ASSERT_TRUE(reaches(SystemVPNStatus::disconnected));
    EXPECT_GT(echo6Seen(), 0);  // the positive control
}

// The DNS the client sets for its server once the tunnel is up (the DNS guard's) is the tunnel's:
// it goes when the tunnel ends, as the responder's own servers do.
TEST_F(SystemVpnEndToEndTest, DNSSetForTheServerGoesWithTheTunnel) {
    startAll({.addresses = {NetworkBed::kServerAddress}, .refusedAddresses = {}, .users = {}});
    ASSERT_FALSE(HasFailure());
    configure(NetworkBed::kServerAddress);
    const auto resolverBefore = readText(bed->clientResolverFile());
    ASSERT_TRUE(
        manager->connection()->startVPNTunnel({.username = kUser, .password = kPassword}).has_value());
    ASSERT_TRUE(reaches(SystemVPNStatus::connected)) << helper->everyLog();
    // Calls the helper over its own socket, not the VPN service's. The arguments are a JSON array
    // of the server address and a list with one DNS address.
    const auto injected = testbed::runProgram(
        {TAVRIN_HELPERTOOL_PROBE, (helper->root() / "run/tavrin-helper/helper.sock").string(),
         "injectDNSForServer:dnsAddresses:withCompletion:",
         std::string(R"([")") + NetworkBed::kServerAddress + R"(",["198.51.100.53"]])"});
    ASSERT_TRUE(injected.has_value()) << injected.error();
    ASSERT_EQ(injected->output, "reply true\n");
    // The whole file is compared: the injected server replaces the one the responder gave and is
    // not added to it.
    EXPECT_EQ(readText(bed->clientResolverFile()), "nameserver 198.51.100.53\n");
    manager->connection()->stopVPNTunnel();
    ASSERT_TRUE(reaches(SystemVPNStatus::disconnected)) << helper->everyLog();
    // The state from before the start must return, neither the injected server nor the
    // responder's.
    EXPECT_EQ(readText(bed->clientResolverFile()), resolverBefore);
}

// A server reached over IPv6: the guard that holds IPv6 back still lets the tunnel's own key
// exchange and ESP reach it, so the tunnel carries traffic once it is up.
TEST_F(SystemVpnEndToEndTest, AServerReachedOverIPv6KeepsItsTunnelUnderTheIPv6Guard) {
    startAll({.addresses = {NetworkBed::kServerAddress6}, .refusedAddresses = {}, .users = {}});
    ASSERT_FALSE(HasFailure());
    configure(NetworkBed::kServerAddress6);
    ASSERT_TRUE(
        manager->connection()->startVPNTunnel({.username = kUser, .password = kPassword}).has_value());
    ASSERT_TRUE(reaches(SystemVPNStatus::connected)) << helper->everyLog();
    const auto tables = bed->run(bed->client(), {"nft", "list", "tables"});
    ASSERT_TRUE(tables.has_value()) << tables.error();
    // Confirms that the guard's table is in place, so the ping below succeeds with the guard
    // active and not because it is missing.
    EXPECT_NE(tables->find("tavrin_ipv6guard"), std::string::npos) << *tables;
    EXPECT_TRUE(pingsThroughTunnel()) << helper->everyLog();
    manager->connection()->stopVPNTunnel();
    ASSERT_TRUE(reaches(SystemVPNStatus::disconnected));
}

// The same program and request are run under two user ids, so the id is the only thing that can
// explain the different outcome.
TEST_F(SystemVpnEndToEndTest, APeerOfAnotherUidIsClosedWithoutAnAnswer) {
    startAll({.addresses = {NetworkBed::kServerAddress}, .refusedAddresses = {}, .users = {}});
    ASSERT_FALSE(HasFailure());
    // The probe where both uids can run it, whatever the build tree's parents allow.
    const testbed::StagingFolder stage;
    const auto probe = stage.stageProgram(TAVRIN_HELPERTOOL_PROBE);
    const auto callAs = [&](const std::string& uid) {
        // Changes user and group and drops the supplementary groups, so no right of the test's own
        // user carries over. This needs a test that runs with the privilege to change ids.
        std::vector<std::string> command{"setpriv", "--reuid", uid, "--regid", uid, "--clear-groups", "--"};
        command.insert(command.end(), probe.command.begin(), probe.command.end());
        command.insert(command.end(), {helper->socket().string(), "status", "[]"});
        return testbed::runProgram(command);
    };
    // The probe itself runs to the end and prints that the connection was closed, so the refusal
    // is read from its output and not from a failed run.
    const auto answer = callAs("12345");
    ASSERT_TRUE(answer.has_value()) << answer.error();
    EXPECT_EQ(answer->output, "closed\n");
    // The allowed uid is answered.
    const auto allowed = callAs("65534");
    ASSERT_TRUE(allowed.has_value());
    // A search that may match only at position 0, in effect a test for the prefix; the content of
    // the answer is left open.
    EXPECT_EQ(allowed->output.rfind("reply ", 0), 0u) << allowed->output;
}

// Another IKE daemon holds the IKE ports in the client namespace: the start is refused with an
// error that names the port, the ports stay with their owner, and nothing leaves for the responder.
TEST_F(SystemVpnEndToEndTest, IKEPortsHeldByAnotherDaemonStayWithItAndTheStartIsRefused) {
    startAll({.addresses = {NetworkBed::kServerAddress}, .refusedAddresses = {}, .users = {}});
    ASSERT_FALSE(HasFailure());
    // Bound as an IKE daemon binds them: both ports, both families.
    const auto owner = bed->startDaemon(
        bed->client(), "ike-ports",
        {"/usr/bin/python3", "-c",
         "import socket, signal\n"
         "held = []\n"
         "for family, anywhere in ((socket.AF_INET, '0.0.0.0'), (socket.AF_INET6, '::')):\n"
         "    for port in (500, 4500):\n"
         "        s = socket.socket(family, socket.SOCK_DGRAM)\n"
         "        if family == socket.AF_INET6: s.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 1)\n"
         "        s.bind((anywhere, port))\n"
         "        held.append(s)\n"
         "print('holding', flush=True)\n"
         "signal.pause()\n"});
    // The program holds four UDP sockets, ports 500 and 4500 for IPv4 and IPv6. The IPv6 ones are
    // set to IPv6 only, since a socket for both families would clash with the IPv4 one on the same
    // port.
    ASSERT_TRUE(owner.has_value()) << owner.error();
    // The line is printed after the last bind, so once it appears all four ports are taken and the
    // start cannot get in first.
    ASSERT_TRUE(bed->awaitLog(*owner, "ike-ports", "holding").has_value()) << bed->daemonLog("ike-ports");
    configure(NetworkBed::kServerAddress);

    const auto started = manager->connection()->startVPNTunnel({.username = kUser, .password = kPassword});
    // Here the start itself fails, unlike with a wrong password: the ports are checked before the
    // tunnel is attempted.
    ASSERT_FALSE(started.has_value()) << helper->everyLog();
    EXPECT_NE(started.error().description().find("UDP port 500 is held by another program"), std::string::npos)
        << started.error().description();
    EXPECT_EQ(manager->connection()->status(), SystemVPNStatus::disconnected);
    const auto heard = statuses.values();
    // The history is searched as well as the current status, as a brief connecting would have
    // passed by the time of the check above.
    EXPECT_EQ(std::count(heard.begin(), heard.end(), SystemVPNStatus::connecting), 0);
    EXPECT_EQ(responder->attemptCount(), 0) << responder->log();
    // No charon ran, so no secret went anywhere.
    EXPECT_EQ(helper->everyLog().find("charon started"), std::string::npos);
    // Every socket on an IKE port in the namespace is still the owner's.
    const auto sockets = bed->run(bed->client(), {"ss", "-H", "-uanp"});
    ASSERT_TRUE(sockets.has_value()) << sockets.error();
    std::istringstream lines(*sockets);
    int held = 0;
    for (std::string line; std::getline(lines, line);) {
        // The space after the number ends the port, so ":500 " does not match port 5000.
        if (line.find(":500 ") == std::string::npos && line.find(":4500 ") == std::string::npos) continue;
        // The comma ends the process id, so that 12 is not found in "pid=123,".
        EXPECT_NE(line.find("pid=" + std::to_string(*owner) + ","), std::string::npos) << line;
        ++held;
    }
    // Two ports in two families make four. The count also catches the case where the owner lost a
    // socket, which the loop alone would not notice.
    EXPECT_EQ(held, 4) << *sockets;
}

}  // namespace
