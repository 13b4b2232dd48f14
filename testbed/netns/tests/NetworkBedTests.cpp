/*
 * Exercises a NetworkBed end to end with real programs: ping, wg, openvpn, nft and the netbed
 * command. The fixture's tests share one bed with both VPN servers, so each has to stop the
 * clients it starts before the next one runs. The other tests need a bed of their own, because
 * they check its destruction, alter its firewall or look at leftovers. Those build the bed in a
 * local variable, whose end of scope tears it down, and check files under /run/netns, /etc/netns
 * and /var/run/wireguard directly.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <thread>
#include <memory>
#include <string>
#include <vector>

#include "testbed/NetworkBed.h"
#include "testbed/RunProgram.h"
#include "testbed/TempDir.h"

namespace {

using testbed::NetworkBed;

// One bed for the file: building it takes a certificate authority and two servers.
class NetworkBedTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        auto made = NetworkBed::create("e11b");
        // A fatal assertion only returns from this function, so after a failed create bed_ stays
        // null and SetUp() reports it for the test about to run.
        ASSERT_TRUE(made.has_value()) << made.error();
        bed_ = std::move(*made).release();
    }
    static void TearDownTestSuite() {
        // The suite owns the bed through a raw pointer, so it is torn down here and not during
        // static destruction at process exit. Deleting null after a failed set-up does nothing.
        delete bed_;
        bed_ = nullptr;
    }
    void SetUp() override { ASSERT_NE(bed_, nullptr) << "the bed could not be built"; }

    // Sends one echo request and waits up to two seconds for the reply. It relies on run() giving
    // an error when ping exits with a failure.
    static bool pings(const testbed::NetworkNamespace& from, const std::string& address) {
        return bed_->run(from, {"ping", "-c", "1", "-W", "2", address}).has_value();
    }

    static void writeSecret(const std::filesystem::path& path, const std::string& text) {
        // The temporary stream closes at the end of this statement, so the text is fully written
        // before the mode becomes 0600. An existing file is replaced.
        std::ofstream(path) << text;
        std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }

    static inline NetworkBed* bed_ = nullptr;
};

// The client reaches the LAN, the internet and the VPN server by its default routes, in both
// families; the server reaches the internet too.
TEST_F(NetworkBedTest, ClientAndServerRouteThroughTheNet) {
    struct Row {
        const char* from;
        const char* address;
    };
    for (const auto& row : {Row{.from = "client", .address = NetworkBed::kLanResolver},
                            Row{.from = "client", .address = NetworkBed::kLanResolver6},
                            Row{.from = "client", .address = NetworkBed::kInternetHost},
                            Row{.from = "client", .address = NetworkBed::kInternetHost6},
                            Row{.from = "client", .address = NetworkBed::kPublicResolver},
                            Row{.from = "client", .address = NetworkBed::kPublicResolver6},
                            Row{.from = "client", .address = NetworkBed::kServerAddress},
                            Row{.from = "client", .address = NetworkBed::kServerAddress6},
                            Row{.from = "server", .address = NetworkBed::kInternetHost},
                            Row{.from = "server", .address = NetworkBed::kInternetHost6}}) {
        // Any name but "client" selects the server. The check below is not fatal, so one broken
        // route does not hide the result of the other rows.
        const auto& space = std::string(row.from) == "client" ? bed_->client() : bed_->server();
        EXPECT_TRUE(pings(space, row.address)) << row.from << " → " << row.address;
    }
}

TEST_F(NetworkBedTest, ClientSeesTheBedsResolverFile) {
    const auto shown = bed_->run(bed_->client(), {"cat", "/etc/resolv.conf"});
    ASSERT_TRUE(shown.has_value()) << shown.error();
    // Compares the whole text, so a further nameserver or search line, such as one from the host's
    // own file, fails the test too.
    EXPECT_EQ(*shown, "nameserver 10.200.1.1\n");
}

// A WireGuard client set up by hand in the client namespace gets a handshake from the bed's
// server and reaches the server's tunnel address and, masqueraded, the internet host.
TEST_F(NetworkBedTest, WireguardServerAnswersTheBedsClientKey) {
    const auto iface = bed_->newWireguardInterface('c');
    // wireguard-go creates the interface, so it has to run before `wg set` and the `ip` steps can
    // name it.
    auto pid = bed_->startWireguardGo(bed_->client(), iface);
    ASSERT_TRUE(pid.has_value()) << pid.error();
    const auto keyFile = bed_->folder() / "wireguard-client.key";
    // `wg set` takes the private key as a file path, not as a value on the command line.
    writeSecret(keyFile, bed_->wireguardClientPrivateKey() + "\n");
    // The allowed-ips let the peer carry any address, but `wg set` adds no routes, unlike
    // wg-quick. What really enters the tunnel is decided by the routes added below.
    const auto configured = bed_->run(bed_->client(), {"wg", "set", iface, "private-key", keyFile.string(), "peer",
                                                       bed_->wireguardServerPublicKey(), "endpoint",
                                                       bed_->wireguardEndpoint(), "allowed-ips", "0.0.0.0/0,::/0",
                                                       "persistent-keepalive", "25"});
    ASSERT_TRUE(configured.has_value()) << configured.error();
    // The order matters: the link must be up before routes can use it. "nodad" skips duplicate
    // address detection, so the IPv6 address is usable at once. MTU 1420 leaves 80 of 1500 bytes
    // for the outer headers: 40 for IPv6, 8 for UDP and 32 for WireGuard. Only the tunnel's
    // subnets and the two internet host addresses are routed here; other traffic keeps the default
    // routes.
    for (const auto& step : std::vector<std::vector<std::string>>{
             {"address", "add", NetworkBed::kWireguardClientAddress, "dev", iface},
             {"address", "add", NetworkBed::kWireguardClientAddress6, "dev", iface, "nodad"},
             {"link", "set", "dev", iface, "mtu", "1420", "up"},
             {"route", "add", "10.201.0.0/24", "dev", iface},
             {"route", "add", std::string(NetworkBed::kInternetHost) + "/32", "dev", iface},
             {"-6", "route", "add", "fd00:201::/64", "dev", iface},
             {"-6", "route", "add", std::string(NetworkBed::kInternetHost6) + "/128", "dev", iface}}) {
        ASSERT_TRUE(bed_->client().ip(step).has_value()) << step.back();
    }
    for (const char* address : {NetworkBed::kWireguardServerAddress, NetworkBed::kWireguardServerAddress6,
                                NetworkBed::kInternetHost, NetworkBed::kInternetHost6}) {
        EXPECT_TRUE(pings(bed_->client(), address)) << address;
    }
    // Read after the pings, whose traffic needs a handshake. The output has a line per peer with
    // its key, a tab and a Unix time, where 0 means that no handshake has taken place.
    const auto handshakes = bed_->run(bed_->client(), {"wg", "show", iface, "latest-handshakes"});
    ASSERT_TRUE(handshakes.has_value()) << handshakes.error();
    EXPECT_EQ(handshakes->find("\t0\n"), std::string::npos) << *handshakes;
    EXPECT_TRUE(bed_->stopDaemon(*pid));
    // The interface lives only as long as wireguard-go. Its routes go with it, so the internet
    // host is reached by the default route again in tests that use this bed later.
    EXPECT_FALSE(bed_->client().ip({"link", "show", iface}).has_value()) << "the client's link outlived wireguard-go";
}

// The OpenVPN server accepts the bed's configuration with the bed's credentials only.
TEST_F(NetworkBedTest, OpenvpnServerAcceptsTheBedsCredentialsOnly) {
    const auto config = bed_->folder() / "openvpn-client.conf";
    writeSecret(config, bed_->openvpnClientConfig());
    struct Row {
        const char* name;
        std::string password;
        const char* expected;
    };
    // The expected texts are the lines OpenVPN itself logs: one when the tunnel is complete, the
    // other when the server refuses the login.
    for (const auto& row : {Row{.name = "right", .password = NetworkBed::kOpenvpnPassword,
                                .expected = "Initialization Sequence Completed"},
                            Row{.name = "wrong", .password = "not the password", .expected = "AUTH_FAILED"}}) {
        SCOPED_TRACE(row.name);
        const auto credentials = bed_->folder() / "openvpn-credentials";
        // OpenVPN reads the user name from the first line of this file and the password from the
        // second.
        writeSecret(credentials, std::string(NetworkBed::kOpenvpnUsername) + "\n" + row.password + "\n");
        // A log per row keeps awaitLog() from matching text that the other row's client wrote.
        const std::string log = std::string("openvpn-client-") + row.name;
        // With "--auth-retry none" a refused client gives up instead of trying the same password
        // again.
        auto pid = bed_->startDaemon(bed_->client(), log,
                                     {"openvpn", "--config", config.string(), "--auth-user-pass",
                                      credentials.string(), "--auth-retry", "none"});
        ASSERT_TRUE(pid.has_value()) << pid.error();
        // Not fatal on purpose of the steps below: an assertion that returned here would leave the
        // client running in the shared bed and the credentials file in place.
        EXPECT_TRUE(bed_->awaitLog(*pid, log, row.expected, std::chrono::seconds(20)).has_value())
            << bed_->daemonLog(log);
        // Only the accepted client has a tunnel, so the server's tunnel address is pinged in this
        // row alone.
        if (std::string(row.name) == "right") {
            EXPECT_TRUE(pings(bed_->client(), NetworkBed::kOpenvpnServerAddress));
        }
        bed_->stopDaemon(*pid);
        std::filesystem::remove(credentials);
    }
}

// Everything the bed made goes with it: daemons, namespaces, /etc/netns folders, sockets.
TEST(NetworkBedCleanUp, LeavesNothingBehind) {
    // These copies outlive the bed: it is destroyed at the end of the inner block, and its names,
    // pids and paths are needed for the checks after that.
    std::vector<std::string> spaces;
    std::vector<pid_t> pids;
    std::string socket;
    std::string etcFolder;
    {
        auto made = NetworkBed::create("e11z");
        ASSERT_TRUE(made.has_value()) << made.error();
        const auto& bed = **made;
        spaces = {bed.client().name(), bed.net().name(), bed.server().name()};
        // Both pids can be dereferenced because this bed is created with its servers; beds made
        // with the servers switched off must not be used this way.
        pids = {*bed.wireguardServerPid(), *bed.openvpnServerPid()};
        socket = "/var/run/wireguard/" + bed.wireguardServerInterface() + ".sock";
        etcFolder = bed.clientResolverFile().parent_path();
        // Proves that the paths are right while the bed lives. Without this, a misspelt path would
        // pass the checks for absence below.
        ASSERT_TRUE(std::filesystem::exists(socket));
        ASSERT_TRUE(std::filesystem::exists(etcFolder));
        for (const auto& space : spaces) ASSERT_TRUE(std::filesystem::exists("/run/netns/" + space)) << space;
    }
    for (const auto& space : spaces) EXPECT_FALSE(std::filesystem::exists("/run/netns/" + space)) << space;
    // A child that has ended but was not waited for still answers signal 0, so this demands that
    // the daemons were reaped as well as stopped.
    for (const pid_t pid : pids) EXPECT_TRUE(::kill(pid, 0) != 0 && errno == ESRCH) << pid;
    EXPECT_FALSE(std::filesystem::exists(socket));
    EXPECT_FALSE(std::filesystem::exists(etcFolder));
}

}  // namespace

namespace {

// The capture sees every probe kind in both families from a client left alone, and none of them
// once the client's own firewall drops what it sends: a zero from the capture is real.
TEST(NetworkBedCapture, SeesEveryProbeUnlessTheClientDropsThem) {
    // No servers are needed: the probes leave the client directly, and all that the capture counts
    // is then outside a tunnel.
    auto made = NetworkBed::create("e11p", {.wireguardServer = false, .openvpnServer = false});
    ASSERT_TRUE(made.has_value()) << made.error();
    auto& bed = **made;
    struct Row {
        const char* name;
        bool dropped;
    };
    // The open row has to come first, since the drop rules stay in the client's namespace until
    // the bed is gone.
    for (const auto& row : {Row{.name = "open", .dropped = false}, Row{.name = "dropped", .dropped = true}}) {
        SCOPED_TRACE(row.name);
        if (row.dropped) {
            const auto rules = bed.folder() / "drop.nft";
            // An "inet" table covers IPv4 and IPv6 with one chain. Loopback stays open, so only
            // packets leaving the client by another interface are dropped.
            std::ofstream(rules) << "table inet drop_all {\n"
                                    "  chain output { type filter hook output priority 0; policy drop; oifname \"lo\" accept; }\n"
                                    "}\n";
            ASSERT_TRUE(bed.run(bed.client(), {"nft", "-f", rules.string()}).has_value());
        }
        // The capture has to run before the first probe is sent and is read only after it is
        // stopped. What sendProbes() returns is used only as failure text, because in the dropped
        // row the probes are expected to fail.
        ASSERT_TRUE(bed.startCapture().has_value());
        const std::string sent = bed.sendProbes();
        auto capture = bed.stopCapture();
        ASSERT_TRUE(capture.has_value()) << capture.error();
        for (const auto probe : testbed::kAllProbes) {
            const int seen = capture->counts.perProbe.at(probe);
            if (row.dropped) {
                EXPECT_EQ(seen, 0) << testbed::probeName(probe) << "\n" << capture->text;
            } else {
                // More than one is fine: a TCP SYN, for example, may be sent again before it is
                // answered.
                EXPECT_GT(seen, 0) << testbed::probeName(probe) << "\n" << sent << capture->text;
            }
        }
        std::cout << row.name << ": " << capture->counts.outsideTunnel << " client packets outside the tunnel\n";
        if (row.dropped) {
            // Stricter than the zeros per probe, as this total also counts stray packets that
            // belong to no probe kind.
            EXPECT_EQ(capture->counts.outsideTunnel, 0) << capture->text;
        }
    }
}

}  // namespace

namespace {

// `netbed up` builds a bed and keeps it until `netbed down`, which leaves nothing behind.
TEST(Netbed, UpStatusDownLeavesNothingBehind) {
    // The pid keeps test runs apart: pid 81234 gives "t1234", and the namespaces looked for at the
    // end then start with "nbt1234".
    const std::string name = "t" + std::to_string(::getpid() % 10000);
    const testbed::TempDir logs;
    const auto logPath = logs.path() / "up.log";
    const int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(log, 0);
    // `up` stays in the foreground while its bed exists, so it is spawned rather than run to its
    // end. Both output streams share the log file, which makes error messages visible in the
    // failure texts.
    auto up = testbed::ChildProcess::spawn(
        {.arguments = {TAVRIN_NETBED, "up", name}, .environment = testbed::environmentWith({}),
         .standardOutput = log, .standardError = log});
    ::close(log);
    ASSERT_TRUE(up.has_value()) << up.error();
    // Reads the whole file anew on each call, so it also sees what was written since the last one.
    const auto upText = [&] {
        std::ifstream in(logPath);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // Waits for about 30 seconds at most (300 rounds of 100 ms), and stops early when `up` exits,
    // since the message can then no longer come. The assertion after the loop tells the cases
    // apart.
    for (int round = 0; round < 300 && upText().find(" up:") == std::string::npos && !up->hasExited(); ++round) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_NE(upText().find(" up:"), std::string::npos) << upText();

    const auto status = testbed::runProgram({TAVRIN_NETBED, "status", name});
    ASSERT_TRUE(status.has_value()) << status.error();
    EXPECT_EQ(status->exitStatus, 0) << status->output;
    // `ip` prints a veth end as its name, "@" and its peer, hence the "@" in the interface names.
    // The last two entries are the sockets on the WireGuard and OpenVPN ports.
    for (const char* expected : {"namespace nb" , "c0@", "n0@", "n1@", "s0@", "tun0", "0.0.0.0:51820", "0.0.0.0:1194"}) {
        EXPECT_NE(status->output.find(expected), std::string::npos) << expected << "\n" << status->output;
    }
    const auto down = testbed::runProgram({TAVRIN_NETBED, "down", name});
    ASSERT_TRUE(down.has_value()) << down.error();
    EXPECT_EQ(down->exitStatus, 0) << down->output;
    // Checked without waiting, so `down` may return only after the `up` process has ended.
    EXPECT_TRUE(up->hasExited()) << upText();
    std::error_code error;
    // With the error code, a missing /run/netns gives an empty loop instead of an exception, which
    // is a valid result here.
    for (const auto& entry : std::filesystem::directory_iterator("/run/netns", error)) {
        EXPECT_FALSE(entry.path().filename().string().starts_with("nb" + name)) << entry.path();
    }
    EXPECT_FALSE(std::filesystem::exists("/run/tavrin-netbed/" + name + ".pid"));
}

}  // namespace

namespace {

// A bed of a process that ended without cleaning up (killed) is swept by the next bed with its
// prefix: what still runs in its namespaces, the namespaces, their /etc/netns folders and its
// WireGuard sockets.
TEST(NetworkBedCleanUp, NextBedSweepsWhatAnEndedProcessLeft) {
    // A short-lived child supplies a pid that belonged to a real process. It must be fully gone
    // before the sweep, which spares namespaces whose pid still answers signal 0.
    auto ended = testbed::ChildProcess::spawn({.arguments = {"true"}, .environment = testbed::environmentWith({})});
    ASSERT_TRUE(ended.has_value()) << ended.error();
    const pid_t deadPid = ended->pid();
    ended->stop();
    // Built the way NetworkNamespace::create() builds names: prefix, pid, "-" and counter. For pid
    // 4321 it is "e11sc4321-1", which a sweep for prefix "e11sc" recognises.
    const std::string space = "e11sc" + std::to_string(deadPid) + "-1";
    const auto etcFolder = std::filesystem::path("/etc/netns") / space;
    const auto socket = std::filesystem::path("/var/run/wireguard") / ("tw" + std::to_string(deadPid) + "n1s.sock");
    ASSERT_TRUE(testbed::runProgram({"ip", "netns", "add", space}).has_value());
    std::filesystem::create_directories(etcFolder);
    std::filesystem::create_directories(socket.parent_path());
    // An ordinary empty file is enough, as the test only looks at whether the path is removed.
    std::ofstream(socket) << "";
    ASSERT_TRUE(std::filesystem::exists("/run/netns/" + space));
    // A program of the ended process that ignored its end; here a child of this test, to be reaped.
    auto left = testbed::ChildProcess::spawn(
        {.arguments = {"ip", "netns", "exec", space, "sleep", "600"}, .environment = testbed::environmentWith({})});
    ASSERT_TRUE(left.has_value()) << left.error();
    // `ip netns exec` enters the namespace and then becomes the sleep without changing its pid, so
    // the list holds exactly this child's pid once it is inside.
    const auto inside = [&] {
        const auto pids = testbed::runProgram({"ip", "netns", "pids", space});
        return pids && pids->output == std::to_string(left->pid()) + "\n";
    };
    const auto entered = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!inside() && std::chrono::steady_clock::now() < entered) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Without this the sweep might run before the sleep has entered, and its killing of processes
    // inside would go untested.
    ASSERT_TRUE(inside());

    // Creating the bed triggers the sweep. The prefix here lacks the "c" of the namespace above,
    // which the bed adds for its client.
    auto bed = NetworkBed::create("e11s", {.wireguardServer = false, .openvpnServer = false});
    ASSERT_TRUE(bed.has_value()) << bed.error();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // SIGKILL takes effect a moment after it is sent, so the exit is polled for up to ten seconds.
    while (!left->hasExited() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    left->stop();  // nothing to do once it has ended
    // An exit by signal is reported as 128 plus its number, here 128 + 9 = 137. A sleep that ran
    // its full time would give 0.
    EXPECT_EQ(left->wait(), 128 + SIGKILL) << "what ran in the ended process's namespace was left running";
    EXPECT_FALSE(std::filesystem::exists("/run/netns/" + space));
    EXPECT_FALSE(std::filesystem::exists(etcFolder));
    EXPECT_FALSE(std::filesystem::exists(socket));
}

}  // namespace
