/*
 * An OpenVPNTunnel that runs nothing: a start is answered with an error and then a disconnected
 * event, a stop with the disconnected event alone. It keeps no state, only a reference to the
 * events object, which must outlive it.
 */
#include "helper/protocol/Selectors.h"
#include "helpertool/tunnels/OpenVPNTunnel.h"

namespace helpertool::tunnels {

namespace {

namespace callbacks = helper::protocol::callbacks;
using Json = nlohmann::ordered_json;

class RefusingOpenVPNTunnel : public OpenVPNTunnel {
public:
    explicit RefusingOpenVPNTunnel(HelperEvents& events) : events_(events) {}

    // The last argument, the stopRunning callback, is left uncalled, so a refused start does not
    // stop another tunnel.
    void start(const std::string&, const std::string&, const std::string&, const std::function<void()>&) override {
        events_.send(callbacks::handleOpenVPNError, Json::array({"OpenVPN tunnels are not available", true, nullptr}));
        // Sent after the error, so that a listener has the reason before it hears of the end.
        events_.send(callbacks::handleOpenVPNEvent, Json::array({"disconnected", nullptr}));
    }
    void stop() override { events_.send(callbacks::handleOpenVPNEvent, Json::array({"disconnected", nullptr})); }
    bool isRunning() const override { return false; }
    std::string state() const override { return "disconnected"; }
    void clearLeftovers() override {}
    std::optional<std::string> interfaceName() const override { return std::nullopt; }

private:
    HelperEvents& events_;
};

}  // namespace

std::shared_ptr<OpenVPNTunnel> makeRefusingOpenVPNTunnel(HelperEvents& events) {
    return std::make_shared<RefusingOpenVPNTunnel>(events);
}

}  // namespace helpertool::tunnels
