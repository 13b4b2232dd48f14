/*
 * Builds a small network for a test out of three namespaces: a client, a middle one that plays the
 * gateway, the resolvers and the internet hosts, and a server that can run WireGuard and OpenVPN.
 * create() checks what the machine offers and then builds namespaces, links and servers in that
 * order, each step resting on the one before. Daemons are started through one method, which logs
 * into the bed's folder and keeps the process in daemons_ until it is stopped. A capture on the
 * middle's client side shows what the client really sent, and its text is counted by countCapture.
 * The destructor stops the processes before it lets the namespaces go.
 */
#include "testbed/NetworkBed.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <thread>

#include "pelorin/PrivateKey.h"
#include "testbed/Files.h"
#include "testbed/RunProgram.h"
#include "testbed/TestCertificateAuthority.h"

namespace testbed {

namespace {

constexpr const char* kWireguardSocketFolder = "/var/run/wireguard";
// Fixed addresses let the permanent neighbour entries in buildLinks name the other end without
// asking for it. They may repeat between beds because each link lives inside its own bed's
// namespaces.
constexpr const char* kClientMac = "02:00:00:c8:01:02";
constexpr const char* kNetMac = "02:00:00:c8:01:01";
constexpr const char* kNetServerSideMac = "02:00:00:c8:02:01";
constexpr const char* kServerMac = "02:00:00:c8:02:02";

// For error messages: the words are parted by single spaces and not quoted, so the text is not fit
// to be run by a shell.
std::string joined(const std::vector<std::string>& words) {
    std::string text;
    for (const auto& word : words) text += (text.empty() ? "" : " ") + word;
    return text;
}

// Writes a file readable by root only (keys, credentials, configurations of the bed).
std::expected<void, std::string> writePrivateFile(const std::filesystem::path& path, const std::string& text,
                                                  mode_t mode = 0600) {
    // The mode given to open counts only for a new file and is cut by the umask, so fchmod sets it
    // exactly once the text is written.
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (descriptor < 0) return std::unexpected("open " + path.string() + ": " + std::strerror(errno));
    std::size_t written = 0;
    while (written < text.size()) {
        // write may take less than it was offered, so each turn goes on from the bytes already
        // written. An interrupted call is simply repeated.
        const ssize_t count = ::write(descriptor, text.data() + written, text.size() - written);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) {
            // The reason is saved first because close may change errno.
            const std::string reason = std::strerror(errno);
            ::close(descriptor);
            return std::unexpected("write " + path.string() + ": " + reason);
        }
        written += static_cast<std::size_t>(count);
    }
    ::fchmod(descriptor, mode);
    ::close(descriptor);
    return {};
}

// Polls a condition that no descriptor announces (a socket file, a log line), within the bound.
template <class Predicate>
bool awaitCondition(Predicate predicate, std::chrono::milliseconds timeout) {
    // The condition is looked at before the clock, so it is tried at least once even with a
    // timeout of zero, and once more after the last sleep. The bound does not cut short a
    // predicate that is itself slow.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!predicate()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Signal 0 delivers nothing and just checks the pid. A refusal for lack of permission still proves
// that the process exists, so only ESRCH means it is gone; a zombie counts as running.
bool processRuns(pid_t pid) { return ::kill(pid, 0) == 0 || errno != ESRCH; }

// Removes the UAPI sockets "tw<pid>n<k><role>.sock" whose process has ended: wireguard-go leaves
// its socket behind when it is killed.
void deleteStaleSockets() {
    std::error_code error;
    // With the error code, a folder that does not exist gives an empty loop instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator(kWireguardSocketFolder, error)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with("tw") || !name.ends_with(".sock")) continue;
        pid_t pid = 0;
        auto [end, status] = std::from_chars(name.data() + 2, name.data() + name.size(), pid);
        // In "tw812n3s.sock" the number read is 812 and end points at the 'n'. Reading *end is
        // within the name because ".sock" always follows the digits. Names of another shape are
        // left alone.
        if (status != std::errc() || *end != 'n' || pid <= 0) continue;
        // A socket whose process still runs may belong to a parallel test, so it stays.
        if (!processRuns(pid)) std::filesystem::remove(entry.path(), error);
    }
}

std::expected<void, std::string> requirePrograms(const std::vector<std::string>& programs) {
    for (const auto& program : programs) {
        // `command -v` is built into the shell, so the check needs no further tool. The name is
        // pasted into the command line and must be a plain word.
        const auto found = runProgram({"sh", "-c", "command -v " + program});
        if (!found || found->exitStatus != 0) {
            return std::unexpected("the network test bed needs `" + program + "` on the PATH");
        }
    }
    return {};
}

// Makes the text end in a newline, so that the closing tag after it in the client configuration
// starts on a line of its own.
std::string pemBlocks(const std::string& text) { return text.ends_with('\n') ? text : text + "\n"; }

}  // namespace

// Checks root, the tun device, the programs and the subreaper setting before anything is made, so
// that a machine that lacks one gets a message naming it rather than a failed step halfway
// through.
std::expected<std::unique_ptr<NetworkBed>, std::string> NetworkBed::create(const std::string& prefix,
                                                                           Options options) {
    if (::geteuid() != 0) {
        return std::unexpected("the network test bed needs root (effective uid " + std::to_string(::geteuid()) +
                               ")");
    }
    if (::access("/dev/net/tun", R_OK | W_OK) != 0) {
        return std::unexpected(std::string("the network test bed needs /dev/net/tun: ") + std::strerror(errno));
    }
    std::vector<std::string> programs{"ip", "nft", "sysctl", "tcpdump"};
    // Programs of a server are asked for only when the options want that server, so a plain bed
    // runs without them.
    if (options.wireguardServer) programs.insert(programs.end(), {"wireguard-go", "wg"});
    if (options.openvpnServer || options.openvpnTcpServer) programs.push_back("openvpn");
    if (auto found = requirePrograms(programs); !found) return std::unexpected(found.error());

    // Children of a killed helper come to the test, which reaps them (reapAdopted).
    if (::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) {
        return std::unexpected(std::string("the test process could not become a child subreaper: ") + std::strerror(errno));
    }
    std::unique_ptr<NetworkBed> bed(new NetworkBed());
    if (auto built = bed->build(prefix, options); !built) {
        return std::unexpected(built.error());  // the bed's destructor removes what was made
    }
    return bed;
}

// Each namespace goes into its member as soon as it exists, so a failure at any later step leaves
// it to the destructor. The servers come last because they need the links and the server's
// namespace.
std::expected<void, std::string> NetworkBed::build(const std::string& prefix, Options options) {
    deleteStaleSockets();
    // The role letter goes between the prefix and the number, so prefix "bed" in process 812 gives
    // names such as "bedc812-1" and "bedn812-2".
    for (auto [space, role] : {std::pair{&client_, "c"}, std::pair{&net_, "n"}, std::pair{&server_, "s"}}) {
        auto made = NetworkNamespace::create(prefix + role);
        if (!made) return std::unexpected(made.error());
        *space = std::move(*made);
    }
    if (auto linked = buildLinks(); !linked) return linked;

    // `ip netns exec` lays the files of /etc/netns/<name> over those in /etc, so programs started
    // that way in the client see this resolv.conf and the machine's own stays untouched.
    const auto resolverFolder = std::filesystem::path("/etc/netns") / client_->name();
    std::error_code error;
    std::filesystem::create_directories(resolverFolder, error);
    if (error) return std::unexpected("mkdir " + resolverFolder.string() + ": " + error.message());
    // Mode 0644, unlike the key files: a program that has given up root must still be able to read
    // its resolver.
    if (auto written = writePrivateFile(clientResolverFile(), std::string("nameserver ") + kLanResolver + "\n", 0644);
        !written) {
        return written;
    }
    if (options.wireguardServer) {
        if (auto started = buildWireguardServer(); !started) return started;
    }
    if (options.openvpnServer || options.openvpnTcpServer) {
        if (auto started = buildOpenvpnServers(options); !started) return started;
    }
    return {};
}

std::expected<void, std::string> NetworkBed::buildLinks() {
    using Steps = std::vector<std::vector<std::string>>;
    // Runs the steps in order and stops at the first that fails, handing back ip's message. The
    // order within a list matters: a link must exist before it gets an address, and be up with an
    // address before a route can go through it.
    const auto apply = [](const NetworkNamespace& space, const Steps& steps) -> std::expected<void, std::string> {
        for (const auto& step : steps) {
            if (auto done = space.ip(step); !done) return done;
        }
        return {};
    };
    // Forwarding first: turning it on later changes a link's IPv6 behaviour under a running test.
    for (const auto* space : {net_.get(), server_.get()}) {
        if (auto done = run(*space, {"sysctl", "-q", "-w", "net.ipv4.ip_forward=1", "net.ipv6.conf.all.forwarding=1"});
            !done) {
            return std::unexpected(done.error());
        }
    }
    // Both ends go straight into their namespaces, so the fixed names never meet another bed's.
    if (auto done = apply(*client_, {{"link", "add", "c0", "address", kClientMac, "type", "veth", "peer", "name", "n0", "address",
                                      kNetMac, "netns", net_->name()},
                                     {"address", "add", "10.200.1.2/24", "dev", "c0"},
                                     {"address", "add", "fd00:200:1::2/64", "dev", "c0", "nodad"},
                                     {"link", "set", "lo", "up"},
                                     {"link", "set", "c0", "up"},
                                     // Fixed neighbours: no address resolution delays a probe past the
                                     // capture's end, nor shows up in it.
                                     {"neigh", "replace", kLanResolver, "lladdr", kNetMac, "dev", "c0", "nud",
                                      "permanent"},
                                     {"neigh", "replace", kLanResolver6, "lladdr", kNetMac, "dev", "c0", "nud",
                                      "permanent"},
                                     {"route", "add", "default", "via", kLanResolver},
                                     {"-6", "route", "add", "default", "via", kLanResolver6}});
        !done) {
        return done;
    }
    // n0 already exists here, made as the peer of the client's c0, so the client's steps have to
    // come first; this list in turn makes s0 for the server. The internet hosts and public
    // resolvers are single addresses on this namespace's loopback, so its own kernel answers for
    // them and no packet needs the real internet. "nodad" makes an IPv6 address usable at once,
    // without the wait for duplicate detection.
    if (auto done = apply(*net_, {{"link", "add", "n1", "address", kNetServerSideMac, "type", "veth", "peer", "name",
                                   "s0", "address", kServerMac, "netns", server_->name()},
                                  {"address", "add", "10.200.1.1/24", "dev", "n0"},
                                  {"address", "add", "fd00:200:1::1/64", "dev", "n0", "nodad"},
                                  {"address", "add", "10.200.2.1/24", "dev", "n1"},
                                  {"address", "add", "fd00:200:2::1/64", "dev", "n1", "nodad"},
                                  {"address", "add", "198.18.0.1/32", "dev", "lo"},
                                  {"address", "add", "198.18.0.53/32", "dev", "lo"},
                                  {"address", "add", "2001:db8:1::1/128", "dev", "lo"},
                                  {"address", "add", "2001:db8:53::53/128", "dev", "lo"},
                                  {"link", "set", "lo", "up"},
                                  {"link", "set", "n0", "up"},
                                  {"link", "set", "n1", "up"},
                                  {"neigh", "replace", kClientAddress, "lladdr", kClientMac, "dev", "n0", "nud",
                                   "permanent"},
                                  {"neigh", "replace", kClientAddress6, "lladdr", kClientMac, "dev", "n0", "nud",
                                   "permanent"},
                                  {"neigh", "replace", kServerAddress, "lladdr", kServerMac, "dev", "n1", "nud",
                                   "permanent"},
                                  {"neigh", "replace", kServerAddress6, "lladdr", kServerMac, "dev", "n1", "nud",
                                   "permanent"}});
        !done) {
        return done;
    }
    // The default routes come last because the kernel refuses a gateway it cannot yet reach
    // through a configured link.
    if (auto done = apply(*server_, {{"address", "add", "10.200.2.2/24", "dev", "s0"},
                                     {"address", "add", "fd00:200:2::2/64", "dev", "s0", "nodad"},
                                     {"link", "set", "lo", "up"},
                                     {"link", "set", "s0", "up"},
                                     {"neigh", "replace", "10.200.2.1", "lladdr", kNetServerSideMac, "dev", "s0",
                                      "nud", "permanent"},
                                     {"neigh", "replace", "fd00:200:2::1", "lladdr", kNetServerSideMac, "dev", "s0",
                                      "nud", "permanent"},
                                     {"route", "add", "default", "via", "10.200.2.1"},
                                     {"-6", "route", "add", "default", "via", "fd00:200:2::1"}});
        !done) {
        return done;
    }
    // The servers' tunnels reach the internet under the server's own address.
    const auto rules = folder() / "server.nft";
    if (auto written = writePrivateFile(rules,
                                        "table inet tavrin_bed {\n"
                                        "  chain postrouting {\n"
                                        "    type nat hook postrouting priority srcnat; policy accept;\n"
                                        "    oifname \"s0\" masquerade\n"
                                        "  }\n"
                                        "}\n");
        !written) {
        return written;
    }
    if (auto done = run(*server_, {"nft", "-f", rules.string()}); !done) return std::unexpected(done.error());
    return {};
}

// Makes both key pairs in the test process. The server's private key goes to a file because `wg
// set` takes a path and not the key itself; the client's stays in a member. Keys and interface
// name are made once, here, so a server that is stopped and started again is the same peer to its
// client.
std::expected<void, std::string> NetworkBed::buildWireguardServer() {
    auto serverKey = pelorin::PrivateKey::generate();
    auto clientKey = pelorin::PrivateKey::generate();
    if (!serverKey || !clientKey) return std::unexpected("no WireGuard key could be made");
    auto serverPublic = serverKey->publicKey();
    auto clientPublic = clientKey->publicKey();
    if (!serverPublic || !clientPublic) return std::unexpected("no WireGuard public key could be derived");
    wireguardServerPublicKey_ = serverPublic->base64Key();
    wireguardClientPrivateKey_ = clientKey->base64Key();
    wireguardClientPublicKey_ = clientPublic->base64Key();
    wireguardServerPrivateKeyFile_ = (folder() / "wireguard-server.key").string();
    if (auto written = writePrivateFile(wireguardServerPrivateKeyFile_, serverKey->base64Key() + "\n"); !written) {
        return written;
    }
    wireguardInterface_ = newWireguardInterface('s');
    return startWireguardServer();
}

std::expected<void, std::string> NetworkBed::startWireguardServer() {
    // A running server is left as it is and counts as success, so the call can be repeated.
    if (wireguardPid_) return {};
    const std::string& iface = wireguardInterface_;
    auto pid = startWireguardGo(*server_, iface);
    if (!pid) return std::unexpected(pid.error());
    // Kept before the configuration, so that stopWireguardServer can end the process even if a
    // step below fails.
    wireguardPid_ = *pid;
    // The allowed addresses are the client's two tunnel addresses: WireGuard drops packets from
    // this peer with another source and sends it just those destinations.
    if (auto done = run(*server_, {"wg", "set", iface, "private-key", wireguardServerPrivateKeyFile_, "listen-port",
                                   std::to_string(kWireguardPort), "peer", wireguardClientPublicKey_, "allowed-ips",
                                   std::string(kWireguardClientAddress) + "," + kWireguardClientAddress6});
        !done) {
        return std::unexpected(done.error());
    }
    for (const auto& step : std::vector<std::vector<std::string>>{
             {"address", "add", std::string(kWireguardServerAddress) + "/24", "dev", iface},
             {"address", "add", std::string(kWireguardServerAddress6) + "/64", "dev", iface, "nodad"},
             {"link", "set", "dev", iface, "mtu", "1420", "up"}}) {
        if (auto done = server_->ip(step); !done) return done;
    }
    return {};
}

std::expected<pid_t, std::string> NetworkBed::startWireguardGo(const NetworkNamespace& space,
                                                               const std::string& iface) {
    const std::string log = "wireguard-go-" + iface;
    // "-f" keeps wireguard-go in the foreground. Without it the started process would hand over to
    // another one and end, and the pid kept here would belong to nothing.
    auto pid = startDaemon(space, log, {"wireguard-go", "-f", iface});
    if (!pid) return pid;
    const auto socket = std::filesystem::path(kWireguardSocketFolder) / (iface + ".sock");
    // The socket's file exists from its bind on; `wg` refused before the listen falls back to the
    // kernel's WireGuard, which these machines lack ("Protocol not supported").
    if (!awaitCondition([&] { return acceptsConnections(socket); }, std::chrono::seconds(5))) {
        // The log is read before the daemon is stopped, so the message shows what it said while it
        // was refusing connections.
        std::string output = daemonLog(log);
        stopDaemon(*pid);
        return std::unexpected("wireguard-go accepted nothing on " + socket.string() +
                               " within 5 s: " + output);
    }
    return pid;
}

// Stops the process first and then removes the socket file, which a killed wireguard-go leaves
// behind. The keys and the name remain, so startWireguardServer can bring the server back.
void NetworkBed::stopWireguardServer() {
    if (!wireguardPid_) return;
    stopDaemon(*wireguardPid_);
    wireguardPid_.reset();
    std::error_code error;
    std::filesystem::remove(std::filesystem::path(kWireguardSocketFolder) / (wireguardInterface_ + ".sock"), error);
}

// Empty before the first start and after stopWireguardServer. A server that ended by itself still
// shows its old pid.
std::optional<pid_t> NetworkBed::wireguardServerPid() const { return wireguardPid_; }
// The UDP server's pid; the TCP server is started without a place to keep one.
std::optional<pid_t> NetworkBed::openvpnServerPid() const { return openvpnPid_; }

std::string NetworkBed::wireguardEndpoint() const {
    return std::string(kServerAddress) + ":" + std::to_string(kWireguardPort);
}

// Writes one set of certificates, keys and a credentials script, starts a server for each
// transport asked for, and fills in the matching client configuration. Clients prove themselves by
// user name and password, not by a certificate.
std::expected<void, std::string> NetworkBed::buildOpenvpnServers(Options options) {
    const TestCertificateAuthority authority;
    const auto identity = authority.leafIdentity();
    const auto dir = folder() / "openvpn";
    std::error_code error;
    std::filesystem::create_directory(dir, error);
    if (error) return std::unexpected("mkdir " + dir.string() + ": " + error.message());
    // Closes the folder to other users, since it holds private keys and serves openvpn as the
    // place for the credentials it hands to the script.
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all, error);

    const auto tlsCrypt = dir / "tls-crypt.key";
    // openvpn makes the shared key itself; the same file is given to the server and pasted into
    // each client configuration.
    if (auto done = run(*server_, {"openvpn", "--genkey", "secret", tlsCrypt.string()}); !done) {
        return std::unexpected(done.error());
    }
    const auto ca = dir / "ca.pem";
    const auto cert = dir / "server.pem";
    const auto chain = dir / "chain.pem";
    const auto key = dir / "server.key";
    const auto check = dir / "check-credentials.sh";
    // The first certificate of the chain is the server's own and must be there, since at(0) throws
    // otherwise; a second one, if present, goes to the file for --extra-certs, which is empty
    // without it. The script is mode 0700 because openvpn has to execute it. It compares the
    // credentials inside single quotes, so neither may contain one.
    for (const auto& [path, text, mode] : std::vector<std::tuple<std::filesystem::path, std::string, mode_t>>{
             {ca, authority.root().pem, 0644},
             {cert, identity.chainPEM.at(0), 0644},
             {chain, identity.chainPEM.size() > 1 ? identity.chainPEM.at(1) : std::string(), 0644},
             {key, identity.privateKeyPEM, 0600},
             // The server hands the script a file: the user name on line 1, the password on line 2.
             {check,
              "#!/bin/sh\n"
              "{ IFS= read -r user && IFS= read -r password; } < \"$1\" || exit 1\n"
              "[ \"$user\" = '" + std::string(kOpenvpnUsername) + "' ] || exit 1\n"
              "[ \"$password\" = '" + std::string(kOpenvpnPassword) + "' ] || exit 1\n"
              "exit 0\n",
              0700}}) {
        if (auto written = writePrivateFile(path, text, mode); !written) return written;
    }

    // One server per transport, the same identity and credentials, each with its own tunnel
    // subnet (its .1 is the server's tunnel address and pushed resolver).
    struct Server {
        // openvpn names the two ends of a TCP connection differently, hence one value for each
        // side; for UDP both are "udp".
        const char* serverProto;
        const char* clientProto;
        int port;
        const char* subnet;
        const char* address;
        const char* logName;
        std::string* clientConfig;
        std::optional<pid_t>* pid;  // where the bed keeps it for its getter, if anywhere
    };
    std::vector<Server> servers;
    if (options.openvpnServer) {
        servers.push_back({"udp", "udp", kOpenvpnPort, "10.202.0.0", kOpenvpnServerAddress, "openvpn-server",
                           &openvpnClientConfig_, &openvpnPid_});
    }
    if (options.openvpnTcpServer) {
        servers.push_back({"tcp-server", "tcp-client", kOpenvpnTcpPort, "10.203.0.0", kOpenvpnTcpServerAddress,
                           "openvpn-server-tcp", &openvpnTcpClientConfig_, nullptr});
    }
    for (const auto& server : servers) {
        // "--verify-client-cert none" together with the script makes the password the proof of
        // identity, and "--script-security 2" is what permits openvpn to run that script.
        // "--server" gives the first address of the subnet to the server. The pushed options send
        // the client's whole traffic and its DNS queries into the tunnel.
        auto pid = startDaemon(*server_, server.logName,
                               {"openvpn", "--dev", "tun", "--server", server.subnet, "255.255.255.0", "--topology",
                                "subnet", "--proto", server.serverProto, "--port", std::to_string(server.port),
                                "--ca", ca.string(), "--cert", cert.string(), "--extra-certs", chain.string(), "--key",
                                key.string(), "--dh", "none", "--tls-crypt", tlsCrypt.string(),
                                "--verify-client-cert", "none", "--auth-user-pass-verify", check.string(), "via-file",
                                "--tmp-dir", dir.string(), "--script-security", "2", "--username-as-common-name",
                                "--push", "redirect-gateway def1", "--push",
                                std::string("dhcp-option DNS ") + server.address, "--verb", "3"});
        if (!pid) return std::unexpected(pid.error());
        // Stored before the wait, so the getter knows the pid even when the server never gets
        // ready.
        if (server.pid) *server.pid = *pid;
        // openvpn logs this line once it is set up, so when the bed is handed out its servers can
        // already be dialled. The client configuration is filled in only after that.
        if (auto ready = awaitLog(*pid, server.logName, "Initialization Sequence Completed"); !ready) return ready;

        // clang-format off: the lines of the configuration file, one a line.
        *server.clientConfig = "client\n"
                               "dev tun\n"
                               "proto " + std::string(server.clientProto) + "\n"
                               "remote " + std::string(kServerAddress) + " " + std::to_string(server.port) + "\n"
                               "nobind\n"
                               "remote-cert-tls server\n"
                               "auth-user-pass\n"
                               "connect-retry 1 1\n"
                               "verb 3\n"
                               "<ca>\n" + pemBlocks(authority.root().pem) + "</ca>\n"
                               "<tls-crypt>\n" + pemBlocks(readFile(tlsCrypt).value_or("")) + "</tls-crypt>\n";
        // clang-format on
    }
    return {};
}

// Captures what comes in on n0, that is, what the client sent. "-nn" keeps addresses and ports
// numeric, "--immediate-mode" and "-U" pass each packet on to the file at once, which stopCapture
// relies on while it waits, and "-Z root" keeps tcpdump from giving up root before it opens its
// file.
std::expected<void, std::string> NetworkBed::startCapture() {
    if (capturePid_) return std::unexpected("a capture is already running");
    // A new number for each capture gives it its own log and file. With a shared log, awaitLog
    // would find the "listening" line of an earlier capture and return too soon.
    const std::string log = "tcpdump-" + std::to_string(++captures_);
    const auto file = folder() / (log + ".pcap");
    auto pid = startDaemon(*net_, log, {"tcpdump", "-i", "n0", "-Q", "in", "-nn", "--immediate-mode", "-U", "-Z",
                                        "root", "-w", file.string()});
    if (!pid) return std::unexpected(pid.error());
    capturePid_ = *pid;
    if (auto listening = awaitLog(*pid, log, "listening on n0"); !listening) return listening;
    // The counter is read after tcpdump listens. A packet in between is in the file but not
    // expected, which does no harm; the other way round, stopCapture would wait for a packet the
    // file never got.
    auto received = receivedOnNetSide();
    if (!received) return std::unexpected(received.error());
    receivedAtCaptureStart_ = *received;
    return {};
}

std::expected<long, std::string> NetworkBed::receivedOnNetSide() const {
    // Read through `ip netns exec`, which mounts a /sys showing this namespace's links; the
    // caller's own /sys would not have this n0.
    auto text = run(*net_, {"cat", "/sys/class/net/n0/statistics/rx_packets"});
    if (!text) return std::unexpected(text.error());
    return std::stol(*text);
}

// Reads the link's counter, waits until the file has caught up with it, and only then stops
// tcpdump. A capture that stays short is an error and not a low count, because a missing packet
// could be the very leak the test looks for.
std::expected<NetworkBed::Capture, std::string> NetworkBed::stopCapture() {
    if (!capturePid_) return std::unexpected("no capture is running");
    // captures_ still holds the number startCapture used, so this is the running capture's file.
    const auto file = folder() / ("tcpdump-" + std::to_string(captures_) + ".pcap");
    const auto readBack = [&] { return runProgram({"tcpdump", "-nn", "-r", file.string()}); };
    // tcpdump writes each packet as it comes, but a packet still in its ring when it is stopped
    // is lost: wait until the file holds as many packets as the link received.
    auto received = receivedOnNetSide();
    if (!received) return std::unexpected(received.error());
    // With 40 packets at the start and 52 now, 12 are expected, and the text must have 13 lines:
    // one for each packet and one for tcpdump's note.
    const long expected = *received - receivedAtCaptureStart_;
    const bool complete = awaitCondition(
        [&] {
            // tcpdump is still writing, so a reading may end in an incomplete packet and a failing
            // exit status. The lines it did print are counted all the same, and the next turn
            // reads again.
            const auto text = readBack();
            if (!text) return false;
            long packets = 0;
            for (const char c : text->output) packets += c == '\n' ? 1 : 0;
            return packets - 1 >= expected;  // less the note "reading from file …"
        },
        std::chrono::seconds(5));
    stopDaemon(*capturePid_);
    capturePid_.reset();
    // Read once more after the stop: this text is the one that is judged, and now a failing exit
    // status is an error.
    auto text = readBack();
    if (!text) return std::unexpected(text.error());
    if (text->exitStatus != 0) return std::unexpected("tcpdump -r " + file.string() + ": " + text->output);
    if (!complete) {
        return std::unexpected("the capture holds fewer packets than the " + std::to_string(expected) +
                               " that n0 received: " + text->output);
    }
    return Capture{.counts = countCapture(text->output), .text = text->output};
}

// The probes' own report is put in front of the capture's text, so a failed test shows what was
// sent beside what was seen. The counts are taken before that and do not include the report.
std::expected<NetworkBed::Capture, std::string> NetworkBed::captureProbes() {
    if (auto started = startCapture(); !started) return std::unexpected(started.error());
    const auto sent = sendProbes();
    auto capture = stopCapture();
    if (capture) capture->text = sent + capture->text;
    return capture;
}

std::string NetworkBed::sendProbes(const std::vector<Probe>& probes) const {
    std::string report;
    for (const Probe probe : probes) {
        // Each probe runs on a fresh thread inside the client's namespace. One that fails adds its
        // error to the report, such as "tcp-443-v6: Network is unreachable", and the rest are
        // still sent.
        const auto sent = client_->runInside([probe] { return sendProbe(probe); });
        report += std::string(probeName(probe)) + ": " + (sent ? *sent : sent.error()) + "\n";
    }
    return report;
}

// Gives names such as "tw812n3s": the pid, a counter shared by the beds of this process, and the
// role. deleteStaleSockets reads the pid back out of this shape, so the two must change together.
// Network namespaces do not separate the socket folder, so the name has to be unique on the whole
// machine. Linux allows 15 characters; a seven-digit pid leaves four for the counter.
std::string NetworkBed::newWireguardInterface(char role) {
    static std::atomic<int> counter{0};
    std::string name = "tw" + std::to_string(::getpid()) + "n" + std::to_string(++counter) + role;
    // Remembered so that the destructor can remove the socket, whoever started the program behind
    // it.
    wireguardInterfaces_.push_back(name);
    return name;
}

std::filesystem::path NetworkBed::clientResolverFile() const {
    return std::filesystem::path("/etc/netns") / client_->name() / "resolv.conf";
}

// Starts a program in the namespace with both its outputs going to "<logName>.log" and returns
// without waiting for it to be ready; callers follow up with awaitLog or a check of their own. A
// log of the same name is continued, not replaced.
std::expected<pid_t, std::string> NetworkBed::startDaemon(const NetworkNamespace& space, const std::string& logName,
                                                          std::vector<std::string> arguments) {
    const auto logPath = folder() / (logName + ".log");
    const int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (log < 0) return std::unexpected("open " + logPath.string() + ": " + std::strerror(errno));
    // `ip netns exec` replaces itself with the program, so the pid that comes back is the
    // program's own.
    arguments.insert(arguments.begin(), {"ip", "netns", "exec", space.name()});
    auto child = ChildProcess::spawn({.arguments = arguments,
                                      .environment = environmentWith({}),
                                      .standardOutput = log,
                                      .standardError = log});
    ::close(log);
    if (!child) return std::unexpected(child.error());
    const pid_t pid = child->pid();
    // From here daemons_ owns the process, and the pid is the key by which stopDaemon and awaitLog
    // find it.
    daemons_.emplace(pid, std::move(*child));
    return pid;
}

std::expected<pid_t, std::string> NetworkBed::startLinkMonitor(const NetworkNamespace& space,
                                                               const std::string& logName) {
    // A log of the name may hold an earlier monitor's lines: only what this one adds counts.
    const std::size_t earlier = daemonLog(logName).size();
    auto pid = startDaemon(space, logName, {"ip", "monitor", "link"});
    if (!pid) return pid;
    // Refers into daemons_, so it must not be used once stopDaemon has erased the entry.
    ChildProcess& monitor = daemons_.at(*pid);
    // `ip monitor` says nothing once it has subscribed: a change it reports is the sign. A new
    // alias of `lo` is a change no test and no program of the bed reads.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // A change made before the monitor has subscribed is lost to it, so each turn makes a new one,
    // with a new number, and looks for it for 200 ms.
    for (int mark = 1;; ++mark) {
        auto shown = run(space, {"ip", "link", "set", "dev", "lo", "alias", "link-monitor-" + std::to_string(mark)});
        if (!shown) {
            stopDaemon(*pid);
            return std::unexpected(shown.error());
        }
        // The wait also ends when the monitor does, so a monitor that fails at once is not waited
        // for until the deadline.
        const bool seen = awaitCondition(
            [&] { return daemonLog(logName).find(": lo: ", earlier) != std::string::npos || monitor.hasExited(); },
            std::chrono::milliseconds(200));
        // Ready means both: a change of lo came through and the monitor is still running.
        if (seen && !monitor.hasExited()) return pid;
        if (monitor.hasExited() || std::chrono::steady_clock::now() >= deadline) {
            const std::string log = daemonLog(logName).substr(earlier);
            stopDaemon(*pid);
            return std::unexpected("ip monitor link ended or showed no change of lo within 30 s: " + log);
        }
    }
}

// Returns false for a pid the bed does not hold, for example one already stopped, so a second call
// does nothing. Erasing the entry gives up the ChildProcess with it.
bool NetworkBed::stopDaemon(pid_t pid) {
    const auto found = daemons_.find(pid);
    if (found == daemons_.end()) return false;
    found->second.stop(std::chrono::seconds(3));
    daemons_.erase(found);
    return true;
}

// A log that does not exist or cannot be read gives an empty text, so callers can look for a line
// before the daemon has written any.
std::string NetworkBed::daemonLog(const std::string& logName) const {
    return readFile(folder() / (logName + ".log")).value_or("");
}

// Waits until the log contains the text, the daemon ends or the time is up. The search covers the
// whole file, including lines from an earlier daemon with the same log name.
std::expected<void, std::string> NetworkBed::awaitLog(pid_t pid, const std::string& logName, const std::string& text,
                                                      std::chrono::milliseconds timeout) {
    const auto found = daemons_.find(pid);
    if (found == daemons_.end()) return std::unexpected("no daemon of the bed has pid " + std::to_string(pid));
    bool ended = false;
    const bool seen = awaitCondition(
        [&] {
            // The text is looked for first: a daemon that has logged it counts as ready even if it
            // has ended since.
            if (daemonLog(logName).find(text) != std::string::npos) return true;
            // Tells a daemon that ended from one that is merely slow. Both stop the wait, but only
            // the text means success, and the message says which of the two happened.
            ended = found->second.hasExited();
            return ended;
        },
        timeout);
    if (seen && !ended) return {};
    return std::unexpected(logName + (ended ? " ended" : " is still running") + " without logging \"" + text +
                           "\": " + daemonLog(logName));
}

// Runs a program to its end in the namespace and gives back its output. A non-zero exit becomes an
// error that holds the full command and the output, so callers need not check the status
// themselves.
std::expected<std::string, std::string> NetworkBed::run(const NetworkNamespace& space,
                                                        std::vector<std::string> arguments) const {
    arguments.insert(arguments.begin(), {"ip", "netns", "exec", space.name()});
    auto result = runProgram(arguments);
    if (!result) return std::unexpected(result.error());
    if (result->exitStatus != 0) {
        return std::unexpected("`" + joined(arguments) + "` failed (" + std::to_string(result->exitStatus) +
                               "): " + result->output);
    }
    return result->output;
}

NetworkBed::~NetworkBed() {
    // Processes first: a namespace with a process inside outlives `ip netns delete`.
    while (!daemons_.empty()) stopDaemon(daemons_.begin()->first);
    std::error_code error;
    // Covers each name that newWireguardInterface gave out, including servers already stopped. A
    // file that is already gone is no error here.
    for (const auto& iface : wireguardInterfaces_) {
        std::filesystem::remove(std::filesystem::path(kWireguardSocketFolder) / (iface + ".sock"), error);
    }
    // Once a namespace is really gone its veth ends go too, and each takes its peer along, so no
    // link has to be deleted by hand.
    server_.reset();
    net_.reset();
    client_.reset();
}

// Waits within the bound for a process that came to the test when its parent died, and collects
// its exit status so that it does not stay a zombie. Returns false when the pid no longer exists,
// when the time runs out, or when the process is not a child of the test; create() makes the test
// a subreaper so that such orphans become its children.
bool NetworkBed::reapAdopted(pid_t pid, std::chrono::milliseconds bound) const {
    const int process = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (process < 0) return false;
    pollfd entry{.fd = process, .events = POLLIN, .revents = 0};
    // A pidfd becomes readable when its process ends; poll returns 0 on a timeout and -1 on an
    // error, and both count as not ended.
    const bool ended = ::poll(&entry, 1, static_cast<int>(bound.count())) == 1;
    ::close(process);
    int status = 0;
    // waitpid has no time limit of its own, so it is called only once the process is known to have
    // ended.
    return ended && ::waitpid(pid, &status, 0) == pid;
}

}  // namespace testbed
