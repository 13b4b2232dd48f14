/*
 * Declares the abstract interfaces between the client and its helper program, with commands going
 * out and callbacks coming in. HelperCommunicator implements both the control interfaces and the
 * callback side, so a caller can hold just the part it needs. Installation, DNS and kill switch
 * commands answer through a completion passed with the call. Tunnel commands take none: their
 * outcome shows in the VPN status and in the log observers. Both tunnel interfaces share that
 * status through a virtual VPNStatusControl base.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bedrune/ComparisonResult.h"
#include "helper/protocol/WireguardPayload.h"
#include "tessary/Observer.h"
#include "tessary/VPNStatus.h"
#include "tessary/VPNStatusObservable.h"

namespace platform {
// A forward declaration is enough, since the queue is named here just as the target of a
// shared_ptr.
class DispatchQueue;
}

namespace helper {

using protocol::MLWireguardConfiguration;
using protocol::MLWireguardPeer;

// The services of the one helper communicator, one small interface per user of it.

class HelperStateControl {
public:
    virtual ~HelperStateControl() = default;
    virtual void install(std::function<void(bool)> completion) = 0;
    virtual void uninstall(std::function<void(bool)> completion) = 0;
    // The installed helper's version against the application's copy; none without either.
    virtual void obtainHelperState(std::function<void(std::optional<bedrune::ComparisonResult>)> completion) = 0;
    virtual bool hasPermissions() const = 0;
};

class VPNStatusControl : public tessary::VPNStatusObservable {
public:
    virtual tessary::VPNStatus vpnStatus() const = 0;
    // Also fires the closures registered through `on` for this status, which is how stopTunnel
    // gets its completion run at the next disconnected.
    virtual void setVPNStatus(tessary::VPNStatus status) = 0;
    // How many tunnel starts were sent so far: a stop tells by it whether its completion began
    // the next tunnel.
    virtual std::uint64_t startsSent() const = 0;
};

// Virtual inheritance lets one class observe both logs and still hold a single Observer base.
class HelperOpenVPNLogObserver : public virtual tessary::Observer {
public:
    virtual void handleLog(const std::string& text) = 0;
    virtual void handleVPNError(const std::string& error, const std::optional<std::string>& message, bool isFatal) = 0;
};

class HelperWireguardLogObserver : public virtual tessary::Observer {
public:
    virtual void handleMessage(const std::string& text) = 0;
    virtual void handleVPNError(const std::string& error, bool isFatal) = 0;
};

// The base must stay virtual here and in WireguardVPNControl: a class implementing both then has
// one status, and converts to VPNStatusControl& without ambiguity, as stopTunnel needs. The using
// declarations keep the status observer overloads visible, which the log observer overloads below
// would otherwise hide.
class OpenVPNControl : public virtual VPNStatusControl {
public:
    using VPNStatusControl::addObserver;
    using VPNStatusControl::removeObserver;
    // Three parameters of the same type: swapped arguments still compile, so keep to username,
    // password, config, the order of the wire selector.
    virtual void startOpenVPNTunnel(const std::string& username, const std::string& password,
                                    const std::string& config) = 0;
    virtual void stopOpenVPNTunnel() = 0;
    // Returns nothing; the helper's answer arrives later as a status change, and a connection
    // error sets disconnected.
    virtual void refreshOpenVPNStatus() = 0;
    virtual void addObserver(std::weak_ptr<HelperOpenVPNLogObserver> observer,
                             std::shared_ptr<platform::DispatchQueue> queue = nullptr) = 0;
    virtual void removeObserver(const HelperOpenVPNLogObserver* observer) = 0;
};

class WireguardVPNControl : public virtual VPNStatusControl {
public:
    using VPNStatusControl::addObserver;
    using VPNStatusControl::removeObserver;
    virtual void startWireguardTunnel(const MLWireguardConfiguration& configuration, const std::string& toolPath) = 0;
    virtual void stopWireguardTunnel() = 0;
    virtual void refreshWireguardStatus() = 0;
    virtual void addObserver(std::weak_ptr<HelperWireguardLogObserver> observer,
                             std::shared_ptr<platform::DispatchQueue> queue = nullptr) = 0;
    virtual void removeObserver(const HelperWireguardLogObserver* observer) = 0;
};

class DNSInjectionControl {
public:
    virtual ~DNSInjectionControl() = default;
    virtual void inject(const std::string& server, const std::vector<std::string>& dnsAddresses,
                        std::function<void(bool)> completion) = 0;
};

class ProxyControl {
public:
    virtual ~ProxyControl() = default;
    virtual void disableSystemProxy() = 0;
    virtual void enableSystemProxy(std::uint16_t port) = 0;
};

class KillSwitchControl {
public:
    virtual ~KillSwitchControl() = default;
    virtual void disableKillSwitch(std::function<void(bool)> completion) = 0;
    // The two flags are adjacent booleans, so swapping them compiles silently; isIKEv2 comes
    // first, as in the selector.
    virtual void enableKillSwitch(const std::vector<std::string>& serverAddresses, bool isIKEv2, bool shouldPassLAN,
                                  std::function<void(bool)> completion) = 0;
    // None when the helper could not be asked (not running, or its connection failed): its table
    // outlives it, so an unreachable helper's block is not known to be lifted.
    virtual void isKillSwitchEnabled(std::function<void(std::optional<bool>)> completion) = 0;
};

class BlesserDelegate {
public:
    virtual ~BlesserDelegate() = default;
    // Blesser holds its delegate weakly, because the communicator that implements this also owns
    // the Blesser.
    virtual void helperConnectionDidClose() = 0;
};

// The callbacks the helper sends (its ApplicationProtocol).
class ApplicationProtocol {
public:
    virtual ~ApplicationProtocol() = default;
    virtual void generalLog(const std::string& text) = 0;
    virtual void handleWireguardEvent(const std::string& event) = 0;
    virtual void handleWireguardStatus(std::int64_t status) = 0;
    virtual void handleWireguardError(const std::string& error, bool isFatal) = 0;
    // isFatal precedes the message here, as in the selector, while
    // HelperOpenVPNLogObserver::handleVPNError takes it last. An absent message travels as null
    // and is distinct from an empty string.
    virtual void handleOpenVPNError(const std::string& error, bool isFatal, const std::optional<std::string>& message) = 0;
    virtual void handleOpenVPNEvent(const std::string& event, const std::optional<std::string>& message) = 0;
};

}  // namespace helper
