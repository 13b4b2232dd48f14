/*
 * Reads and replaces the protocol configuration of the held system VPN manager, and sorts its
 * connection status into yes-or-no questions. Nothing is cached here: each query asks the manager
 * again, so two calls in a row may disagree when the status changes between them.
 */
#include "partola/VPNManagerCondition.h"

#include <utility>

#include "partola/IKEv2Builder.h"

namespace partola {

void VPNManagerCondition::setupConfiguration(const VPNConfiguration& configuration) {
    setConfiguration(buildIKEv2Protocol(configuration));
}

std::shared_ptr<platform::IKEv2Protocol> VPNManagerCondition::configuration() const {
    return manager()->protocolConfiguration();
}

void VPNManagerCondition::setConfiguration(std::shared_ptr<platform::IKEv2Protocol> configuration) {
    manager()->setProtocolConfiguration(std::move(configuration));
}

platform::SystemVPNStatus VPNManagerCondition::status() const {
    const auto connection = manager()->connection();
    // A manager without a connection reads as invalid, so isDisconnected() is true for it and
    // isBusy() is false.
    return connection ? connection->status() : platform::SystemVPNStatus::invalid;
}

std::optional<std::string> VPNManagerCondition::serverAddress() const {
    const auto protocol = configuration();
    if (!protocol) return std::nullopt;
    return protocol->serverAddress;
}

bool VPNManagerCondition::isConnected() const { return status() == platform::SystemVPNStatus::connected; }

bool VPNManagerCondition::isConnecting() const {
    // Read once, so that both comparisons judge the same status.
    const auto current = status();
    return current == platform::SystemVPNStatus::connecting || current == platform::SystemVPNStatus::reasserting;
}

bool VPNManagerCondition::isDisconnected() const {
    const auto current = status();
    return current == platform::SystemVPNStatus::invalid || current == platform::SystemVPNStatus::disconnected;
}

// Unlike isConnecting(), this is also true while disconnecting: a tunnel being taken down is busy,
// yet neither connecting nor disconnected.
bool VPNManagerCondition::isBusy() const {
    const auto current = status();
    return current == platform::SystemVPNStatus::connecting || current == platform::SystemVPNStatus::reasserting ||
           current == platform::SystemVPNStatus::disconnecting;
}

}  // namespace partola
