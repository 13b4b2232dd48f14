#pragma once

#include <memory>
#include <optional>
#include <string>

#include "partola/VPNActivity.h"
#include "partola/VPNConfiguration.h"
#include "partola/VPNManagerHolder.h"
#include "platform/systemvpn/IKEv2Protocol.h"
#include "platform/systemvpn/SystemVPNStatus.h"

namespace partola {

// A back-end whose activity is its system VPN manager's: the defaults read the manager, and the
// activity flags derive from `status()` and the address from `configuration()`, so an override of
// either changes them too.
class VPNManagerCondition : public virtual VPNActivity, public virtual VPNManagerHolder {
public:
    // Builds the manager's protocol for the configuration and sets it (nothing is saved).
    virtual void setupConfiguration(const VPNConfiguration& configuration);
    // The manager's protocol configuration; setting it saves nothing.
    virtual std::shared_ptr<platform::IKEv2Protocol> configuration() const;
    virtual void setConfiguration(std::shared_ptr<platform::IKEv2Protocol> configuration);
    // The status of the manager's connection.
    virtual platform::SystemVPNStatus status() const;

    // The server address of the configuration; none without a configuration or address.
    std::optional<std::string> serverAddress() const;

    // connected
    bool isConnected() const override;
    // connecting or reasserting
    bool isConnecting() const override;
    // invalid or disconnected
    bool isDisconnected() const override;
    // connecting, reasserting or disconnecting
    bool isBusy() const override;
};

}  // namespace partola
