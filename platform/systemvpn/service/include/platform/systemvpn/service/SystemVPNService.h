#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/systemvpn/SystemVPNStatus.h"
#include "platform/systemvpn/SystemVPNWire.h"
#include "platform/systemvpn/service/CharonProcess.h"
#include "platform/systemvpn/service/CharonSetup.h"
#include "platform/systemvpn/service/ViciCodec.h"
#include "platform/xpc/XPCListener.h"

namespace platform {
class DispatchQueue;
}

namespace platform::systemvpn {

class ViciSession;

struct SystemVPNServiceSettings {
    std::filesystem::path charonProgram = "/usr/sbin/charon-systemd";
    std::filesystem::path trustAnchors = "/etc/ssl/certs/ca-certificates.crt";
    IPsecBackend ipsec = IPsecBackend::automatic;
    std::filesystem::path charonFolder;  // private (root, 0700): charon's configuration, socket, log
    std::filesystem::path storeFolder;   // one stored configuration per client uid
    // For the choice of the IPsec back-end; without them `automatic` takes the userspace path.
    std::optional<std::filesystem::path> unshareProgram;
    std::optional<std::filesystem::path> ipProgram;
};

// What the hosting helper program lends the service: its resolver module, keyed by the client's
// uid (one connection each), its IPv6 guard, keyed by the connection's name, and its log.
struct SystemVPNHost {
    std::function<bool(uid_t uid, const std::vector<std::string>& servers)> applyDNS;
    // Restores whatever DNS the uid's connection holds: the responder's servers and what the
    // client injected for the connection's server alike.
    std::function<void(uid_t uid)> restoreDNS;
    // `server`: the address the tunnel's key exchange and ESP go to, which the guard lets through.
    std::function<bool(const std::string& tunnel, const std::optional<std::string>& server)> blockIPv6;
    std::function<void(const std::string& tunnel)> liftIPv6;
    std::function<void(const std::string& line)> log;
};

// How the tunnel's packets show to the host's firewall. With the kernel's ESP they are routed by
// an IPsec policy going out and carry a security path coming in; with charon's userspace ESP
// (kernel-libipsec) they pass through a TUN device of charon's, which exists while charon runs.
struct IPsecPath {
    bool userspace = false;
    std::optional<std::string> device;  // the userspace ESP's device, once charon made it
};

// The system VPN service: serves the client protocol of the system VPN manager for every admitted
// peer, each acting on its own uid's configuration and connection only, and drives one charon for
// all of them. Every message is handled on the service's serial queue (the one its listener
// delivers on); `initiate` runs on a connection of its own elsewhere, so that a stop can go out
// while it waits.
class SystemVPNService : public std::enable_shared_from_this<SystemVPNService> {
    struct Private {
        explicit Private() = default;
    };

public:
    static std::shared_ptr<SystemVPNService> create(SystemVPNServiceSettings settings, SystemVPNHost host);
    SystemVPNService(Private, SystemVPNServiceSettings settings, SystemVPNHost host);
    ~SystemVPNService();

    const std::shared_ptr<DispatchQueue>& queue() const { return queue_; }

    // One message of an admitted peer; runs on queue().
    void handle(const std::shared_ptr<XPCPeerConnection>& connection, const XPCMessage& message);

    // Ends every tunnel and charon (bounded); for the helper's exit. Not on queue().
    void shutdown();

    // The IPsec back-end in use, or the one a start would use; any thread (the helper's kill
    // switch asks while a start may be under way on queue()).
    IPsecPath ipsecPath() const;

private:
    struct Tunnel {
        SystemVPNStatus status = SystemVPNStatus::disconnected;
        std::uint64_t attempt = 0;
        bool secretLoaded = false;
        bool ipv6Blocked = false;
        std::optional<std::string> server;  // the configured address, then the IKE SA's remote host
    };

    std::expected<nlohmann::ordered_json, Error> perform(uid_t uid, const XPCMessage& message);
    std::expected<nlohmann::ordered_json, Error> load(uid_t uid);
    std::expected<nlohmann::ordered_json, Error> save(uid_t uid, const StoredConfiguration& configuration);
    std::expected<nlohmann::ordered_json, Error> remove(uid_t uid);
    std::expected<nlohmann::ordered_json, Error> start(uid_t uid, const TunnelCredentials& credentials);
    std::expected<nlohmann::ordered_json, Error> stop(uid_t uid);

    std::expected<std::optional<StoredConfiguration>, Error> stored(uid_t uid) const;
    std::filesystem::path storeFile(uid_t uid) const;
    SystemVPNStatus statusOf(uid_t uid) const;
    void setStatus(uid_t uid, SystemVPNStatus status, SystemVPNStatus before);
    void push(uid_t uid, SystemVPNStatus status);

    // Chosen once, on the first call from any thread.
    bool usesUserspaceIPsec() const;
    std::expected<void, Error> ensureCharon();
    void stopCharon();
    void charonExited(std::uint64_t generation);
    void eventArrived(std::uint64_t generation, const ViciPacket& event);
    void initiateFinished(uid_t uid, std::uint64_t attempt, const std::expected<ViciMessage, Error>& result);
    void becameConnected(uid_t uid);
    void finish(uid_t uid);
    void log(const std::string& line) const;

    const SystemVPNServiceSettings settings_;
    const SystemVPNHost host_;
    const CharonFiles files_;
    const std::shared_ptr<DispatchQueue> queue_;

    mutable std::once_flag backendChosen_;
    mutable bool userspaceIPsec_ = false;
    std::atomic<pid_t> charonPid_{0};

    // All below only on queue_.
    std::shared_ptr<CharonProcess> charon_;
    std::uint64_t generation_ = 0;
    std::unique_ptr<ViciSession> commands_;
    std::shared_ptr<ViciSession> events_;
    std::thread eventReader_;
    std::map<uid_t, Tunnel> tunnels_;
    std::map<uid_t, std::vector<std::weak_ptr<XPCPeerConnection>>> peers_;
};

}  // namespace platform::systemvpn
