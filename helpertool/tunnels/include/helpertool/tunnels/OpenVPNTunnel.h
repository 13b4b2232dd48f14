#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>


namespace helpertool::tunnels {

// What the helper's tunnels need of an OpenVPN tunnel. Every member but state() runs on the
// tunnels' serial queue, where nothing else runs meanwhile.
class OpenVPNTunnel {
public:
    virtual ~OpenVPNTunnel() = default;

    // Checks the request first: a refusal sends its callbacks and neither starts nor stops
    // anything. Otherwise calls `stopRunning` (whatever tunnel runs goes first), then starts.
    virtual void start(const std::string& username, const std::string& password, const std::string& config,
                       const std::function<void()>& stopRunning) = 0;
    // Stops the tunnel, with its callbacks; only "disconnected" when none runs.
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
    // The last state name, "disconnected" when none runs. Any thread.
    virtual std::string state() const = 0;
    // Ends what a crashed run left: its process (see TunnelChildren), routes, link and files.
    virtual void clearLeftovers() = 0;
    // The interface the kill switch lets through, when this helper runs OpenVPN tunnels.
    virtual std::optional<std::string> interfaceName() const = 0;
};

}  // namespace helpertool::tunnels
