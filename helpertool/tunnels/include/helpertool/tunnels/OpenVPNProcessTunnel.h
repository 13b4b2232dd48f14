#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "helpertool/TunnelController.h"
#include "helpertool/Validation.h"
#include "helpertool/tunnels/ManagementSocket.h"
#include "helpertool/tunnels/OpenVPNAllowlist.h"
#include "helpertool/tunnels/OpenVPNManagement.h"
#include "helpertool/tunnels/OpenVPNTunnel.h"
#include "helpertool/tunnels/TunnelChildren.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/process/ChildProcess.h"

namespace helpertool::tunnels {

// The helper's OpenVPN tunnel: the configured `openvpn` run on the helper's own configuration file
// (written from the checked text), driven over its management socket, reporting through
// `handleOpenVPNEvent` and `handleOpenVPNError`. Every member but state() runs on the tunnels'
// serial queue, where management lines are handled too. The credentials live in memory only, go
// over the root-only management socket, and are wiped when the tunnel ends.
class OpenVPNProcessTunnel : public OpenVPNTunnel, public std::enable_shared_from_this<OpenVPNProcessTunnel> {
public:
    static constexpr std::string_view kChildKind = "openvpn";

    static std::shared_ptr<OpenVPNProcessTunnel> create(const TunnelContext& context,
                                                        std::shared_ptr<const TunnelChildren> children,
                                                        std::shared_ptr<platform::DispatchQueue> queue);
    ~OpenVPNProcessTunnel() override;

    // Refuses (a fatal error naming the reason, then "disconnected") credentials with a NUL, CR or
    // LF or over 1 KiB, and a configuration that fails the allowlist: nothing is written, started
    // or stopped. Otherwise calls `stopRunning` (whatever tunnel runs goes first), then starts.
    void start(const std::string& username, const std::string& password, const std::string& config,
               const std::function<void()>& stopRunning) override;
    // "disconnecting"; management `signal SIGTERM`, SIGTERM after 5 s, SIGKILL after 3 more; the
    // route to the server and the files go and DNS comes back; "disconnected". Only "disconnected"
    // when none runs.
    void stop() override;
    bool isRunning() const override { return running_ != nullptr; }
    // The last state name, "disconnected" when none runs. Any thread.
    std::string state() const override;
    // Ends an openvpn a crashed run left (see TunnelChildren), its link, its route to the server and
    // the generated files.
    void clearLeftovers() override;
    // None when helper.conf names no openvpn: then every start is refused.
    std::optional<std::string> interfaceName() const override;

    // The folder of the generated files (configuration, management socket, route to the server): 0700.
    std::filesystem::path folder() const;

private:
    struct Running;

    OpenVPNProcessTunnel(const TunnelContext& context, std::shared_ptr<const TunnelChildren> children,
                         std::shared_ptr<platform::DispatchQueue> queue);

    void launch(OpenVPNClientConfig config, std::shared_ptr<OpenVPNManagementSession> session);
    void handleLine(std::uint64_t generation, const std::string& line);
    void handleOutput(std::uint64_t generation, const std::string& line);
    void handleExit(std::uint64_t generation, int status);
    void handleManagementClosed(std::uint64_t generation);
    void endProcess();
    // Management closed, credentials wiped, DNS back, the server route and the files gone, "disconnected".
    void finish();
    void recordUp(OpenVPNUp up);
    void applyDns();
    void removeServerRoute() const;
    void removeFiles() const;
    void refuse(const std::string& text);
    void sendEvent(const std::string& name, const std::optional<std::string>& message);
    void sendError(const std::string& text, bool fatal, const std::optional<std::string>& message);
    void setState(const std::string& name);

    const TunnelContext context_;
    const std::shared_ptr<const TunnelChildren> children_;
    const std::shared_ptr<platform::DispatchQueue> queue_;
    const std::optional<std::filesystem::path> program_;
    const std::string interface_;

    // Confined to queue_.
    std::unique_ptr<Running> running_;
    std::uint64_t generation_ = 0;

    mutable std::mutex stateMutex_;
    std::string state_ = "disconnected";
};

}  // namespace helpertool::tunnels
