#pragma once

#include <atomic>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/systemvpn/SystemVPNManager.h"
#include "platform/systemvpn/SystemVPNWire.h"

namespace platform {

class DispatchQueue;
class XPCConnection;

// Where the helper program serves the system VPN service.
inline constexpr std::string_view kSystemVPNSocketPath = "/run/tavrin-helper/systemvpn.sock";

// The system VPN manager of this process: the values in memory here, the stored configuration and
// the tunnel in the helper program's system VPN service, reached over its socket in the typed
// messages of SystemVPNWire.h. Completions and status notifications arrive on the manager's own
// serial queue, as a system service delivers on a thread of its own. When nothing accepts on the
// socket, every request fails with "service unreachable": IKEv2 needs the helper program.
class SystemVPNClientManager final : public SystemVPNManager, public std::enable_shared_from_this<SystemVPNClientManager> {
    struct Private {
        explicit Private() = default;
    };

public:
    // The one manager of the process, on the helper program's socket.
    static std::shared_ptr<SystemVPNClientManager> shared();
    // A manager on another socket: a helper program under a test root.
    static std::shared_ptr<SystemVPNClientManager> create(std::filesystem::path socket);

    SystemVPNClientManager(Private, std::filesystem::path socket);
    ~SystemVPNClientManager() override;

    const std::shared_ptr<DispatchQueue>& queue() const { return queue_; }

    std::shared_ptr<SystemVPNConnection> connection() const override;
    std::optional<std::string> localizedDescription() const override;
    void setLocalizedDescription(std::optional<std::string> description) override;
    std::shared_ptr<IKEv2Protocol> protocolConfiguration() const override;
    void setProtocolConfiguration(std::shared_ptr<IKEv2Protocol> configuration) override;
    bool isEnabled() const override;
    void setEnabled(bool enabled) override;
    bool isOnDemandEnabled() const override;
    void setOnDemandEnabled(bool enabled) override;
    std::vector<OnDemandRule> onDemandRules() const override;
    void setOnDemandRules(std::vector<OnDemandRule> rules) override;

    void loadFromPreferences(Completion completion) override;
    void saveToPreferences(Completion completion) override;
    void removeFromPreferences(Completion completion) override;

private:
    class Connection;
    using Done = std::function<void(std::expected<nlohmann::json, Error>)>;

    // Sends one request; `done` runs once, on the manager's queue.
    void request(std::string_view selector, nlohmann::ordered_json arguments, Done done);
    std::shared_ptr<XPCConnection> xpc();
    // Asks the service for the status and takes it.
    void refreshStatus();
    void takeStatus(SystemVPNStatus status);

    const std::filesystem::path socket_;
    const std::shared_ptr<DispatchQueue> queue_;
    const std::shared_ptr<Connection> connection_;

    mutable std::mutex mutex_;
    std::shared_ptr<XPCConnection> xpc_;
    systemvpn::StoredConfiguration current_;
    std::shared_ptr<IKEv2Protocol> protocol_;
};

}  // namespace platform
