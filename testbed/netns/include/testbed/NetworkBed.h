#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "testbed/BedProbes.h"
#include "testbed/ChildProcess.h"
#include "testbed/NetworkNamespace.h"
#include "testbed/TempDir.h"

namespace testbed {

// The network of a VPN test: a client, an "internet" and a server namespace joined by veth links,
// a WireGuard and an OpenVPN server (UDP, and on request TCP) in the server namespace, and a capture of what the client
// sends. Every daemon is a direct child of the test (started with `ip netns exec`, which runs it
// in place), ended by pid and waited for; then the namespaces, their /etc/netns folders and the
// bed's WireGuard sockets go, on every exit path. A later bed with the same prefix removes what a
// bed of an ended process left.
//
//   client ──c0──────n0── net ──n1──────s0── server
//   10.200.1.2        10.200.1.1   10.200.2.1       10.200.2.2
//   fd00:200:1::2     fd00:200:1::1 fd00:200:2::1   fd00:200:2::2
//
// The net namespace forwards and holds the internet on its `lo`: a host (198.18.0.1,
// 2001:db8:1::1) and a public resolver address (198.18.0.53, 2001:db8:53::53); the LAN resolver
// address is the net side of c0. The servers masquerade their tunnels towards the internet.
class NetworkBed {
public:
    struct Options {
        bool wireguardServer = true;
        bool openvpnServer = true;
        // A second OpenVPN server on TCP, with its own tunnel subnet; off unless a bed asks.
        bool openvpnTcpServer = false;
    };

    static constexpr const char* kClientAddress = "10.200.1.2";
    static constexpr const char* kClientAddress6 = "fd00:200:1::2";
    static constexpr const char* kLanResolver = "10.200.1.1";
    static constexpr const char* kLanResolver6 = "fd00:200:1::1";
    static constexpr const char* kServerAddress = "10.200.2.2";
    static constexpr const char* kServerAddress6 = "fd00:200:2::2";
    static constexpr const char* kInternetHost = "198.18.0.1";
    static constexpr const char* kInternetHost6 = "2001:db8:1::1";
    static constexpr const char* kPublicResolver = "198.18.0.53";
    static constexpr const char* kPublicResolver6 = "2001:db8:53::53";

    static constexpr int kWireguardPort = 51820;
    static constexpr const char* kWireguardServerAddress = "10.201.0.1";
    static constexpr const char* kWireguardServerAddress6 = "fd00:201::1";
    static constexpr const char* kWireguardClientAddress = "10.201.0.2/32";
    static constexpr const char* kWireguardClientAddress6 = "fd00:201::2/128";

    static constexpr int kOpenvpnPort = 1194;
    static constexpr const char* kOpenvpnServerAddress = "10.202.0.1";
    static constexpr int kOpenvpnTcpPort = 443;
    static constexpr const char* kOpenvpnTcpServerAddress = "10.203.0.1";
    static constexpr const char* kOpenvpnUsername = "bed-user";
    static constexpr const char* kOpenvpnPassword = "bed pass \"with\" \\quotes";

    // `prefix` names the bed's namespaces ("<prefix>c<pid>-<n>" and the like). The error names
    // what is missing: root, /dev/net/tun, or a program.
    static std::expected<std::unique_ptr<NetworkBed>, std::string> create(const std::string& prefix,
                                                                          Options options);
    static std::expected<std::unique_ptr<NetworkBed>, std::string> create(const std::string& prefix) {
        return create(prefix, Options{});
    }
    ~NetworkBed();
    NetworkBed(const NetworkBed&) = delete;
    NetworkBed& operator=(const NetworkBed&) = delete;

    const NetworkNamespace& client() const { return *client_; }
    const NetworkNamespace& net() const { return *net_; }
    const NetworkNamespace& server() const { return *server_; }
    // Keys, configurations, logs and captures (0700, removed with the bed).
    const std::filesystem::path& folder() const { return folder_.path(); }
    // The client namespace's resolv.conf as programs run with `ip netns exec` see it.
    std::filesystem::path clientResolverFile() const;

    // A WireGuard interface name of this bed, unique on the machine ("tw<pid>n<k><role>", at most
    // 15 characters); the bed removes its UAPI socket at the end.
    std::string newWireguardInterface(char role);

    // Starts `wireguard-go -f <iface>` in the namespace as a daemon of the bed and waits (5 s at
    // most) for its UAPI socket.
    std::expected<pid_t, std::string> startWireguardGo(const NetworkNamespace& space, const std::string& iface);

    // The WireGuard server and the client key pair it accepts (Base64).
    const std::string& wireguardServerInterface() const { return wireguardInterface_; }
    const std::string& wireguardServerPublicKey() const { return wireguardServerPublicKey_; }
    const std::string& wireguardClientPrivateKey() const { return wireguardClientPrivateKey_; }
    const std::string& wireguardClientPublicKey() const { return wireguardClientPublicKey_; }
    std::string wireguardEndpoint() const;
    // Stops the server (a client then gets no handshake) or starts it again.
    void stopWireguardServer();
    std::expected<void, std::string> startWireguardServer();
    std::optional<pid_t> wireguardServerPid() const;

    // The OpenVPN client configuration that the server accepts: inline CA and tls-crypt key,
    // `remote-cert-tls server`, `auth-user-pass` without a file, fast retries, `dev tun`.
    const std::string& openvpnClientConfig() const { return openvpnClientConfig_; }
    std::optional<pid_t> openvpnServerPid() const;
    // The same for the TCP server (log "openvpn-server-tcp"), with `proto tcp-client`; empty
    // unless the bed was made with `openvpnTcpServer`.
    const std::string& openvpnTcpClientConfig() const { return openvpnTcpClientConfig_; }

    // A capture of what the client sends on its link (tcpdump on n0 in the net namespace, packets
    // coming in from the client only). One at a time; stopCapture ends tcpdump and counts.
    struct Capture {
        CaptureCounts counts;
        std::string text;  // `tcpdump -nn -r` of the capture, for a test's output
    };
    std::expected<void, std::string> startCapture();
    std::expected<Capture, std::string> stopCapture();
    // Sends the probes from the client namespace; the text lists what each send returned.
    std::string sendProbes(const std::vector<Probe>& probes = {kAllProbes.begin(), kAllProbes.end()}) const;
    // Every probe sent under a capture of its own; the capture's text begins with what the sends
    // returned.
    std::expected<Capture, std::string> captureProbes();

    // Starts a daemon inside a namespace of the bed as the test's child, its output in
    // <folder>/<logName>.log; the bed ends it before its namespaces go.
    std::expected<pid_t, std::string> startDaemon(const NetworkNamespace& space, const std::string& logName,
                                                  std::vector<std::string> arguments);
    // Starts `ip monitor link` in a namespace of the bed as such a daemon and returns once it
    // listens: the kernel tells a monitor only of changes after its subscription, so one that has
    // merely been started can miss the change a test makes next. Its log holds a line for `lo`
    // (whose alias is what it was shown) before the changes the test waits for.
    std::expected<pid_t, std::string> startLinkMonitor(const NetworkNamespace& space, const std::string& logName);
    // Ends a daemon of startDaemon by its pid and waits for it; false when it was not the bed's.
    bool stopDaemon(pid_t pid);
    // The text a daemon wrote so far.
    std::string daemonLog(const std::string& logName) const;
    // Waits (bounded) until the daemon's log holds `text`; the error tells why not, with the log.
    std::expected<void, std::string> awaitLog(pid_t pid, const std::string& logName, const std::string& text,
                                              std::chrono::milliseconds timeout = std::chrono::seconds(10));

    // The bed makes the test process a child subreaper, so that a daemon whose parent was killed
    // (a helper program's tunnel) becomes the test's child rather than an orphan nobody reaps.
    // Waits (bounded) for such an adopted process to end and reaps it; false when it did not end.
    bool reapAdopted(pid_t pid, std::chrono::milliseconds bound = std::chrono::seconds(10)) const;

    // Runs a program inside a namespace and waits; the error holds its output when it failed.
    std::expected<std::string, std::string> run(const NetworkNamespace& space,
                                                std::vector<std::string> arguments) const;

private:
    NetworkBed() = default;
    std::expected<void, std::string> build(const std::string& prefix, Options options);
    std::expected<void, std::string> buildLinks();
    std::expected<void, std::string> buildWireguardServer();
    std::expected<void, std::string> buildOpenvpnServers(Options options);

    TempDir folder_;
    std::unique_ptr<NetworkNamespace> client_;
    std::unique_ptr<NetworkNamespace> net_;
    std::unique_ptr<NetworkNamespace> server_;
    std::map<pid_t, ChildProcess> daemons_;
    std::vector<std::string> wireguardInterfaces_;
    std::string wireguardInterface_;
    std::optional<pid_t> wireguardPid_;
    std::optional<pid_t> openvpnPid_;
    std::expected<long, std::string> receivedOnNetSide() const;

    std::optional<pid_t> capturePid_;
    long receivedAtCaptureStart_ = 0;
    int captures_ = 0;
    std::string wireguardServerPrivateKeyFile_;
    std::string wireguardServerPublicKey_;
    std::string wireguardClientPrivateKey_;
    std::string wireguardClientPublicKey_;
    std::string openvpnClientConfig_;
    std::string openvpnTcpClientConfig_;
};

}  // namespace testbed
