#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "testbed/NetworkBed.h"
#include "testbed/RunProgram.h"

namespace {

using testbed::NetworkBed;

// One bed for the file: building it takes a certificate authority and two servers.
class NetworkBedTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        auto made = NetworkBed::create("e11b");
        ASSERT_TRUE(made.has_value()) << made.error();
        bed_ = std::move(*made).release();
    }
    static void TearDownTestSuite() {
        delete bed_;
        bed_ = nullptr;
    }
    void SetUp() override { ASSERT_NE(bed_, nullptr) << "the bed could not be built"; }

    static bool pings(const testbed::NetworkNamespace& from, const std::string& address) {
        return bed_->run(from, {"ping", "-c", "1", "-W", "2", address}).has_value();
    }

    static void writeSecret(const std::filesystem::path& path, const std::string& text) {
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
        const auto& space = std::string(row.from) == "client" ? bed_->client() : bed_->server();
        EXPECT_TRUE(pings(space, row.address)) << row.from << " → " << row.address;
    }
}

TEST_F(NetworkBedTest, ClientSeesTheBedsResolverFile) {
    const auto shown = bed_->run(bed_->client(), {"cat", "/etc/resolv.conf"});
    ASSERT_TRUE(shown.has_value()) << shown.error();
    EXPECT_EQ(*shown, "nameserver 10.200.1.1\n");
}

// A WireGuard client set up by hand in the client namespace gets a handshake from the bed's
// server and reaches the server's tunnel address and, masqueraded, the internet host.
TEST_F(NetworkBedTest, WireguardServerAnswersTheBedsClientKey) {
    const auto iface = bed_->newWireguardInterface('c');
    auto pid = bed_->startWireguardGo(bed_->client(), iface);
    ASSERT_TRUE(pid.has_value()) << pid.error();
    const auto keyFile = bed_->folder() / "wireguard-client.key";
    writeSecret(keyFile, bed_->wireguardClientPrivateKey() + "\n");
    const auto configured = bed_->run(bed_->client(), {"wg", "set", iface, "private-key", keyFile.string(), "peer",
                                                       bed_->wireguardServerPublicKey(), "endpoint",
                                                       bed_->wireguardEndpoint(), "allowed-ips", "0.0.0.0/0,::/0",
                                                       "persistent-keepalive", "25"});
    ASSERT_TRUE(configured.has_value()) << configured.error();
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
    const auto handshakes = bed_->run(bed_->client(), {"wg", "show", iface, "latest-handshakes"});
    ASSERT_TRUE(handshakes.has_value()) << handshakes.error();
    EXPECT_EQ(handshakes->find("\t0\n"), std::string::npos) << *handshakes;
    EXPECT_TRUE(bed_->stopDaemon(*pid));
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
    for (const auto& row : {Row{.name = "right", .password = NetworkBed::kOpenvpnPassword,
                                .expected = "Initialization Sequence Completed"},
                            Row{.name = "wrong", .password = "not the password", .expected = "AUTH_FAILED"}}) {
        SCOPED_TRACE(row.name);
        const auto credentials = bed_->folder() / "openvpn-credentials";
        writeSecret(credentials, std::string(NetworkBed::kOpenvpnUsername) + "\n" + row.password + "\n");
        const std::string log = std::string("openvpn-client-") + row.name;
        auto pid = bed_->startDaemon(bed_->client(), log,
                                     {"openvpn", "--config", config.string(), "--auth-user-pass",
                                      credentials.string(), "--auth-retry", "none"});
        ASSERT_TRUE(pid.has_value()) << pid.error();
        EXPECT_TRUE(bed_->awaitLog(*pid, log, row.expected, std::chrono::seconds(20)).has_value())
            << bed_->daemonLog(log);
        if (std::string(row.name) == "right") {
            EXPECT_TRUE(pings(bed_->client(), NetworkBed::kOpenvpnServerAddress));
        }
        bed_->stopDaemon(*pid);
        std::filesystem::remove(credentials);
    }
}

// Everything the bed made goes with it: daemons, namespaces, /etc/netns folders, sockets.
TEST(NetworkBedCleanUp, LeavesNothingBehind) {
    std::vector<std::string> spaces;
    std::vector<pid_t> pids;
    std::string socket;
    std::string etcFolder;
    {
        auto made = NetworkBed::create("e11z");
        ASSERT_TRUE(made.has_value()) << made.error();
        const auto& bed = **made;
        spaces = {bed.client().name(), bed.net().name(), bed.server().name()};
        pids = {*bed.wireguardServerPid(), *bed.openvpnServerPid()};
        socket = "/var/run/wireguard/" + bed.wireguardServerInterface() + ".sock";
        etcFolder = bed.clientResolverFile().parent_path();
        ASSERT_TRUE(std::filesystem::exists(socket));
        ASSERT_TRUE(std::filesystem::exists(etcFolder));
        for (const auto& space : spaces) ASSERT_TRUE(std::filesystem::exists("/run/netns/" + space)) << space;
    }
    for (const auto& space : spaces) EXPECT_FALSE(std::filesystem::exists("/run/netns/" + space)) << space;
    for (const pid_t pid : pids) EXPECT_TRUE(::kill(pid, 0) != 0 && errno == ESRCH) << pid;
    EXPECT_FALSE(std::filesystem::exists(socket));
    EXPECT_FALSE(std::filesystem::exists(etcFolder));
}

}  // namespace
