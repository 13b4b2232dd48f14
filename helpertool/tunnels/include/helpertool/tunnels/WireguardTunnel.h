#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "helper/protocol/WireguardPayload.h"
#include "helpertool/TunnelController.h"
#include "helpertool/tunnels/TunnelChildren.h"
#include "helpertool/tunnels/WireguardPlan.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/process/ChildProcess.h"

namespace helpertool::tunnels {

// One WireGuard tunnel at a time, run by the configured wireguard-go on the configured
// interface, configured over its UAPI socket, routed like wg-quick, watched by polling the
// socket. Every member but state() runs on the tunnels' serial queue; callbacks go out as the
// tunnel moves (state numbers 2, 1, 3, 4, 0).
class WireguardTunnel : public std::enable_shared_from_this<WireguardTunnel> {
public:
    static constexpr std::string_view kChildKind = "wireguard-go";

    static std::shared_ptr<WireguardTunnel> create(const TunnelContext& context, std::shared_ptr<const TunnelChildren> children,
                                                   std::shared_ptr<platform::DispatchQueue> queue);
    ~WireguardTunnel();

    // Refuses (error, then status 0) a tool other than the configured wireguard-go or a value
    // that does not check; otherwise calls `stopRunning` (whatever tunnel runs goes first) and
    // starts. A start that sees no handshake within the tunnels' start bound ends the same way.
    void start(const helper::protocol::MLWireguardConfiguration& configuration, const std::string& toolPath,
               const std::function<void()>& stopRunning);
    // Status 4, then everything undone, then 0; only 0 when nothing runs.
    void stop();
    bool isRunning() const { return run_ != nullptr; }
    // Any thread.
    std::int64_t state() const { return state_.load(); }
    // Ends a wireguard-go a crashed run left, and its rules, routes, link and src_valid_mark.
    void clearLeftovers();
    const std::string& interfaceName() const { return interface_; }

private:
    struct Run;

    WireguardTunnel(const TunnelContext& context, std::shared_ptr<const TunnelChildren> children,
                    std::shared_ptr<platform::DispatchQueue> queue);

    void refuse(const std::string& reason);
    void fail(const std::string& reason);
    std::optional<std::string> bringUp(const WireguardRequest& request);
    void poll(std::uint64_t generation, bool reschedule);
    void schedulePoll(std::uint64_t generation);
    void exited(std::uint64_t generation, int status);
    void tearDown();
    void removeRulesAndRoutes();
    void removeLink();
    // net.ipv4.conf.all.src_valid_mark set for the tunnel, its earlier value kept in the private
    // folder until the tunnel ends (or the start after a crash) puts it back.
    void setSrcValidMark();
    void restoreSrcValidMark();
    std::filesystem::path savedSrcValidMark() const;
    bool ip(std::vector<std::string> arguments) const;
    void setState(std::int64_t state);

    TunnelContext context_;
    std::shared_ptr<const TunnelChildren> children_;
    std::shared_ptr<platform::DispatchQueue> queue_;
    std::shared_ptr<platform::DispatchQueue> output_;
    std::optional<std::filesystem::path> program_;
    std::string interface_;
    std::atomic<std::int64_t> state_{0};
    std::unique_ptr<Run> run_;
    std::uint64_t generation_ = 0;
};

}  // namespace helpertool::tunnels
