/*
 * Turns tunnel commands into lines of text for a callback and answers state questions from public
 * fields, so that code which needs tunnels can run without making one. The test decides where the
 * lines go and can mix them with records from elsewhere to compare one common order. State
 * questions leave no line.
 */
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "helpertool/TunnelController.h"

namespace helpertool::testing {

// Stands in for the helper's tunnels: records what it was asked, answers states as set.
class FakeTunnelController : public TunnelController {
public:
    explicit FakeTunnelController(std::function<void(const std::string&)> record) : record_(std::move(record)) {}

    void startWireguard(const helper::protocol::MLWireguardConfiguration& configuration,
                        const std::string& toolPath) override {
        // A configuration without an address leaves two spaces between the command and the tool
        // path.
        record_("startWireguard " + configuration.address.value_or("") + " " + toolPath);
    }
    void stopWireguard() override { record_("stopWireguard"); }
    std::int64_t wireguardState() override { return wireguardStateNumber; }
    void startOpenVPN(const std::string& username, const std::string&, const std::string&) override {
        record_("startOpenVPN " + username);
    }
    void stopOpenVPN() override { record_("stopOpenVPN"); }
    std::string openVPNState() override { return openVPNStateName; }
    void stopAll() override { record_("stopAll"); }
    void clearLeftovers() override { record_("clearLeftovers"); }
    // Fixed names, so a test can look for them in rules built from this controller.
    std::vector<std::string> interfaceNames() const override { return {"tavwg9", "tavtun9"}; }

    std::int64_t wireguardStateNumber = 0;
    std::string openVPNStateName = "disconnected";

private:
    std::function<void(const std::string&)> record_;
};

}  // namespace helpertool::testing
