/*
 * Answers tunnel requests where no tunnels can be run: a start sends an error and then the resting
 * state, a stop sends the resting state alone. Nothing is kept between calls, so the state queries
 * return constants that match those callbacks.
 */
#include "helpertool/UnavailableTunnels.h"

#include "helper/protocol/Selectors.h"

namespace helpertool {

namespace {

namespace callbacks = helper::protocol::callbacks;
using Json = nlohmann::ordered_json;

class UnavailableTunnels : public TunnelController {
public:
    explicit UnavailableTunnels(HelperEvents& events) : events_(events) {}

    void startWireguard(const helper::protocol::MLWireguardConfiguration&, const std::string&) override {
        // The error goes first and the status after it, so a client ends on state 0, the value
        // wireguardState also returns.
        events_.send(callbacks::handleWireguardError, Json::array({"WireGuard tunnels are not available", true}));
        events_.send(callbacks::handleWireguardStatus, Json::array({0}));
    }
    void stopWireguard() override { events_.send(callbacks::handleWireguardStatus, Json::array({0})); }
    std::int64_t wireguardState() override { return 0; }

    void startOpenVPN(const std::string&, const std::string&, const std::string&) override {
        // Same order as for WireGuard, ending on "disconnected", as openVPNState reports.
        events_.send(callbacks::handleOpenVPNError, Json::array({"OpenVPN tunnels are not available", true, nullptr}));
        events_.send(callbacks::handleOpenVPNEvent, Json::array({"disconnected", nullptr}));
    }
    void stopOpenVPN() override { events_.send(callbacks::handleOpenVPNEvent, Json::array({"disconnected", nullptr})); }
    std::string openVPNState() override { return "disconnected"; }

    // No tunnel is ever started here, so there is nothing to stop, clear or name.
    void stopAll() override {}
    void clearLeftovers() override {}
    std::vector<std::string> interfaceNames() const override { return {}; }

private:
    HelperEvents& events_;
};

}  // namespace

std::unique_ptr<TunnelController> makeUnavailableTunnels(HelperEvents& events) {
    return std::make_unique<UnavailableTunnels>(events);
}

}  // namespace helpertool
