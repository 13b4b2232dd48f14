#include "nevari/IKEv2Manager.h"

#include <atomic>
#include <utility>
#include <vector>

#include "bedrune/Reachability.h"
#include "partola/VPNConfiguration.h"
#include "partola/VPNStatusTranslation.h"
#include "platform/describe/Describe.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/systemvpn/SystemVPNClient.h"
#include "tessary/Environment.h"
#include "tessary/Sandman.h"

namespace nevari {

std::string description(DisconnectReason reason) {
    switch (reason) {
        case DisconnectReason::none: return "none";
        case DisconnectReason::stopped: return "stopped";
        case DisconnectReason::unreachable: return "unreachable";
        case DisconnectReason::connectionFailed: return "connectionFailed";
    }
    return "unknown";
}

std::shared_ptr<IKEv2Manager> IKEv2Manager::create(std::shared_ptr<DNSInjectable> dnsInjector, std::string accessGroup,
                                                   Surroundings surroundings) {
    if (!surroundings.manager) surroundings.manager = platform::SystemVPNClientManager::shared();
    auto made = std::make_shared<IKEv2Manager>(Private{}, std::move(dnsInjector), std::move(accessGroup),
                                                std::move(surroundings));
    made->setUp();
    return made;
}

IKEv2Manager::IKEv2Manager(Private, std::shared_ptr<DNSInjectable> dnsInjector, std::string accessGroup,
                           Surroundings surroundings)
    : manager_(std::move(surroundings.manager)),
      statusHandler_(partola::VPNStatusHandler::create()),
      reachability_(std::move(surroundings.reachability)),
      powerEvents_(std::move(surroundings.powerEvents)),
      validationQueue_(platform::DispatchQueue::serial(std::string(kValidationQueueLabel))),
      tunnelStarts_(surroundings.tunnelStarts ? std::move(surroundings.tunnelStarts)
                                              : platform::DispatchQueue::global()),
      dnsInjector_(std::move(dnsInjector)),
      accessGroup_(std::move(accessGroup)) {}

// Everything that hands out a weak reference to the manager, which the constructor cannot.
void IKEv2Manager::setUp() {
    const std::weak_ptr<IKEv2Manager> weak = weak_from_this();
    const auto onSleep = [weak] {
        if (const auto self = weak.lock()) self->goingToSleep();
    };
    const auto onWake = [weak] {
        if (const auto self = weak.lock()) self->wokeUp();
    };
    sandman_ = powerEvents_ ? tessary::Sandman::with(onSleep, onWake, powerEvents_) : tessary::Sandman::with(onSleep, onWake);

    manager_->setLocalizedDescription(tessary::Environment::applicationName());
    {
        const auto status = partola::vpnStatus(manager_->connection()->status());
        std::lock_guard lock(mutex_);
        lastStatus_ = status;
    }
    statusHandler_->setManager(manager_);
    statusHandler_->startHandling();
    statusHandler_->addObserver(std::static_pointer_cast<tessary::VPNStatusObserver>(shared_from_this()));
    if (reachability_) {
        reachability_->setWhenReachable([weak](const auto&) {
            if (const auto self = weak.lock()) self->networkBack();
        });
        reachability_->setWhenUnreachable([weak](const auto&) {
            if (const auto self = weak.lock()) self->networkLost();
        });
    }
}

bool IKEv2Manager::start() {
    wanted_.start();
    if (reachability_) (void)reachability_->startNotifier();
    setReason(DisconnectReason::none);
    return connect();
}

// The ticket goes first: a connect sequence under way sees it void from here on.
void IKEv2Manager::stop(std::function<void()> completion) {
    log("Stop: IKEV2");
    wanted_.stop();
    if (reachability_) reachability_->stopNotifier();
    setReason(DisconnectReason::stopped);
    disconnect(std::move(completion));
}

// Load, prepare, save, load, apply. The apply step starts the tunnel only when this sequence's
// prepare step configured an address: with the list used up, the failure is already announced
// and a start would retry the last address once more. Nothing starts once the tunnel is no longer
// wanted: a stop while the sequence runs ends it where it is.
bool IKEv2Manager::connect() {
    const auto ticket = wanted_.ticket();
    if (!ticket) return false;
    if (isConnected() || isConnecting()) {
        statusHandler_->forceHandle();
        return false;
    }
    const std::weak_ptr<IKEv2Manager> weak = weak_from_this();
    const auto configured = std::make_shared<std::atomic<bool>>(false);
    perform(
        [weak, configured, ticket = *ticket] {
            if (const auto self = weak.lock()) configured->store(self->prepare(ticket));
        },
        [weak, configured, ticket = *ticket] {
            const auto self = weak.lock();
            if (self && configured->load()) self->apply(ticket);
        },
        [weak] {
            if (const auto self = weak.lock()) self->statusHandler_->forceHandle();
        });
    return true;
}

bool IKEv2Manager::prepare(partola::WantedTunnel::Ticket ticket) {
    if (!wanted_.holds(ticket)) return false;
    std::optional<std::string> address;
    std::optional<partola::VPNServerInfo> server;
    {
        std::lock_guard lock(mutex_);
        address = serversIterator_.next();
        server = server_;
    }
    if (address && server) {
        manager_->setOnDemandEnabled(false);
        setupConfiguration(partola::VPNConfiguration::manualPasswordIKEv2(server->username, *address));
        manager_->setEnabled(true);
        // Under the lock, so that a stop's `stopped` cannot be overwritten: the stop voids the
        // ticket before it writes its reason.
        std::lock_guard lock(mutex_);
        if (!wanted_.holds(ticket)) return false;
        disconnectReason_ = DisconnectReason::connectionFailed;
        return true;
    }
    log("Error Configure: IKEV2");
    setReason(DisconnectReason::stopped);
    statusHandler_->forceHandle();
    return false;
}

// Runs off the manager's queue: the tunnel start waits there for the service's answer.
void IKEv2Manager::apply(partola::WantedTunnel::Ticket ticket) {
    const std::weak_ptr<IKEv2Manager> weak = weak_from_this();
    tunnelStarts_->async([weak, ticket] {
        if (const auto self = weak.lock()) self->startTunnel(ticket);
    });
}

// A stop that comes while the service starts the tunnel has asked to stop a tunnel not yet
// starting: it is asked again.
void IKEv2Manager::startTunnel(partola::WantedTunnel::Ticket ticket) {
    if (!wanted_.holds(ticket)) return;
    const auto server = this->server();
    std::optional<platform::Error> error;
    if (!server) {
        error = platform::Error("Empty Server", 0, "The operation couldn’t be completed. (Empty Server error 0.)");
    } else if (auto started = manager_->connection()->startVPNTunnel({server->username, server->password}); !started) {
        error = std::move(started.error());
    } else if (!wanted_.holds(ticket)) {
        manager_->connection()->stopVPNTunnel();
        return;
    }
    if (!error) return;
    log("Failed to start tunnel " + platform::describe(*error));
    if (const auto handler = onFailHandler()) handler(error->description());
    statusHandler_->forceHandle();
}

void IKEv2Manager::disconnect(std::function<void()> completion) {
    log("Disconnect: IKEV2");
    if (isConnected() || isConnecting()) {
        if (completion) statusHandler_->on(tessary::VPNStatus::disconnected, completion);
        manager_->connection()->stopVPNTunnel();
        const std::weak_ptr<IKEv2Manager> weak = weak_from_this();
        load(
            [weak] {
                const auto self = weak.lock();
                if (!self) return;
                self->manager_->setEnabled(true);
                self->save();
            },
            [completion] {
                if (completion) completion();
            });
        return;
    }
    statusHandler_->forceHandle();
    manager_->connection()->stopVPNTunnel();
    if (completion) completion();
}

void IKEv2Manager::addObserver(std::weak_ptr<tessary::VPNStatusObserver> observer,
                               std::shared_ptr<platform::DispatchQueue> queue) {
    observers_.addObserver(std::move(observer), std::move(queue));
}

void IKEv2Manager::removeObserver(const tessary::VPNStatusObserver* observer) {
    observers_.removeObserver(observer);
}

void IKEv2Manager::removeAllObservers() { observers_.removeAllObservers(); }

void IKEv2Manager::vpnStatusDidChange(tessary::VPNStatus status) {
    log("STATUS IKEv2: " + tessary::description(status));
    // From invalid, disconnected only says that the service now knows a stored configuration: the
    // first load or save of a process or of a configuration, which may come in the middle of a
    // connect sequence. No attempt ended: taking it for a drop would start a second sequence on
    // the next address while the first one's tunnel comes up, and told to the observers it would
    // end the attempt under way for them. Invalid and disconnected both mean no tunnel to them.
    bool configurationBecameKnown = false;
    DisconnectReason reason;
    {
        std::lock_guard lock(mutex_);
        configurationBecameKnown = std::exchange(lastStatus_, status) == tessary::VPNStatus::invalid &&
                                   status == tessary::VPNStatus::disconnected;
        reason = disconnectReason_;
        if (!configurationBecameKnown && status == tessary::VPNStatus::disconnected &&
            reason == DisconnectReason::connectionFailed) {
            disconnectReason_ = DisconnectReason::none;
        }
    }
    if (!configurationBecameKnown) {
        observers_.notify(
            [status](tessary::VPNStatusObserver& observer) { observer.vpnStatusDidChange(status); });
    }
    if (status == tessary::VPNStatus::disconnected) {
        log("DISCONNECT REASON: " + description(reason));
        if (configurationBecameKnown) return;
        if (reason == DisconnectReason::connectionFailed || reason == DisconnectReason::none) connect();
        return;
    }
    if (status == tessary::VPNStatus::connected) {
        setReason(DisconnectReason::none);
        if (preferences().shouldEnableGuardDNS) injectDNS();
    }
}

void IKEv2Manager::injectDNS() {
    const auto address = currentAddress();
    const auto server = this->server();
    if (!address || !server || !server->dnsGuard || !server->dns || !dnsInjector_) return;
    auto list = *server->dnsGuard;
    list.insert(list.end(), server->dns->begin(), server->dns->end());
    const std::weak_ptr<IKEv2Manager> weak = weak_from_this();
    dnsInjector_->inject(*address, list, [weak](bool succeeded) {
        if (!weak.lock()) return;
        log(succeeded ? "DNS INJECT SUCCESSFUL" : "DNS INJECT UNSUCCESSFUL");
    });
}

std::optional<partola::VPNServerInfo> IKEv2Manager::server() const {
    std::lock_guard lock(mutex_);
    return server_;
}

void IKEv2Manager::setServer(std::optional<partola::VPNServerInfo> server) {
    {
        std::lock_guard lock(mutex_);
        server_ = std::move(server);
    }
    resetIterator();
}

void IKEv2Manager::resetIterator() {
    std::optional<partola::VPNServerInfo> server = this->server();
    if (!server) return;
    ServersIterator fresh(ServersIterator::addresses(*server));
    std::lock_guard lock(mutex_);
    serversIterator_ = std::move(fresh);
}

partola::VPNPreferences IKEv2Manager::preferences() const {
    std::lock_guard lock(mutex_);
    return preferences_;
}

void IKEv2Manager::setPreferences(partola::VPNPreferences preferences) {
    std::lock_guard lock(mutex_);
    preferences_ = preferences;
}

IKEv2Manager::FailHandler IKEv2Manager::onFailHandler() const {
    std::lock_guard lock(mutex_);
    return onFailHandler_;
}

void IKEv2Manager::setOnFailHandler(FailHandler handler) {
    std::lock_guard lock(mutex_);
    onFailHandler_ = std::move(handler);
}

DisconnectReason IKEv2Manager::disconnectReason() const {
    std::lock_guard lock(mutex_);
    return disconnectReason_;
}

void IKEv2Manager::setReason(DisconnectReason reason) {
    std::lock_guard lock(mutex_);
    disconnectReason_ = reason;
}

}  // namespace nevari
