#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/error/Error.h"
#include "platform/systemvpn/IKEv2Protocol.h"
#include "platform/systemvpn/OnDemandRule.h"
#include "platform/systemvpn/SystemVPNConnection.h"

namespace platform {

// The system VPN configuration of this user and its connection. The configuration is edited in
// memory (description, protocol, enabled switch, on-demand switch and rules) and stored, read back or removed
// by the three preference calls.
//
// Every accessor may be called from any thread. Each preference call runs its completion exactly
// once, with no error on success, on a thread of the manager's choosing (never inside the call);
// an empty completion is allowed. Status changes of the connection are posted as
// kSystemVPNStatusDidChangeNotification.
class SystemVPNManager {
public:
    using Completion = std::function<void(std::optional<Error>)>;

    virtual ~SystemVPNManager();

    // Never null; the same object for the manager's whole life.
    virtual std::shared_ptr<SystemVPNConnection> connection() const = 0;

    // The name shown for the configuration; stored with it.
    virtual std::optional<std::string> localizedDescription() const = 0;
    virtual void setLocalizedDescription(std::optional<std::string> description) = 0;
    virtual std::shared_ptr<IKEv2Protocol> protocolConfiguration() const = 0;
    virtual void setProtocolConfiguration(std::shared_ptr<IKEv2Protocol> configuration) = 0;
    virtual bool isEnabled() const = 0;
    virtual void setEnabled(bool enabled) = 0;
    virtual bool isOnDemandEnabled() const = 0;
    virtual void setOnDemandEnabled(bool enabled) = 0;
    virtual std::vector<OnDemandRule> onDemandRules() const = 0;
    virtual void setOnDemandRules(std::vector<OnDemandRule> rules) = 0;

    // Replaces the values in memory with the stored ones.
    virtual void loadFromPreferences(Completion completion) = 0;
    // Stores the values in memory.
    virtual void saveToPreferences(Completion completion) = 0;
    // Removes the stored configuration.
    virtual void removeFromPreferences(Completion completion) = 0;

protected:
    SystemVPNManager() = default;
    SystemVPNManager(const SystemVPNManager&) = delete;
    SystemVPNManager& operator=(const SystemVPNManager&) = delete;
};

}  // namespace platform
