#include "tavrin/KillSwitchCommunicator.h"

#include <utility>

#include "facetta/SettoraAccessors.h"
#include "haltren/KillSwitchModule.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/error/Fatal.h"
#include "settora/Settora.h"
#include "tavrin/Constants.h"
#include "tavrin/HostName.h"
#include "tessary/AddressResolver.h"

namespace tavrin {

std::shared_ptr<KillSwitchCommunicator> KillSwitchCommunicator::create(Context context) {
    if (!context.killSwitchModule || !context.allServersHandler || !context.currentServersHandler) {
        platform::fatal("KillSwitchCommunicator needs a kill-switch module and both server handlers");
    }
    return std::make_shared<KillSwitchCommunicator>(Private{}, std::move(context));
}

KillSwitchCommunicator::KillSwitchCommunicator(Private, Context context)
    : killSwitchModule_(std::move(context.killSwitchModule)),
      allServersHandler_(std::move(context.allServersHandler)),
      currentServersHandler_(std::move(context.currentServersHandler)),
      settora_(context.settora),
      apiDomain_(context.apiDomain.empty() ? std::string(APIEnvironment::apiDomain)
                                           : std::move(context.apiDomain)),
      resolveHost_(context.resolveHost ? std::move(context.resolveHost)
                                       : &tessary::AddressResolver::resolve) {}

bool KillSwitchCommunicator::isHelperRequired() const { return autoenables(); }

bool KillSwitchCommunicator::autoenables() const {
    const auto settings = settora_.lock();
    return settings && settings->autoenableKillSwitch();
}

void KillSwitchCommunicator::handle(ConnectionEvent event) {
    if (!isCommunicatorEnabled()) return;
    switch (event) {
        case ConnectionEvent::connectRequested:
            // A connect never lifts the block: one standing from before (a change, a failed
            // attempt, a crash) is replaced in one step by the connecting list. Without one, the
            // connect's requests find the machine's own resolver until the tunnel starts.
            if (autoenables()) {
                if (blockStands_.get()) enableForAllServers();
                // While a tunnel from before may still carry the look-up.
                lookUpBackendLater();
                return;
            }
            lift();
            return;
        case ConnectionEvent::disconnectRequested:
            lift();
            return;
        case ConnectionEvent::vpnStartStage:
            enableForAllServers();
            return;
        case ConnectionEvent::connected:
            enableForCurrentServers();
            if (autoenables()) lookUpBackendLater();
            return;
        case ConnectionEvent::connecting:
        case ConnectionEvent::disconnecting:
        case ConnectionEvent::disconnected:
            return;
    }
}

void KillSwitchCommunicator::start() {
    applyAutoenable();
    reapplyIfEnabled();
}

void KillSwitchCommunicator::lookUpBackendLater() {
    platform::DispatchQueue::global()->async([weak = weak_from_this()] {
        const auto self = weak.lock();
        if (!self) return;
        // The parsed host, so that an address with a path or a port still names the backend.
        const auto host = hostName(self->apiDomain_);
        auto address = host ? self->resolveHost_(*host) : std::nullopt;
        // Under a standing block a look-up may find no resolver: the last address found stays.
        if (!address) return;
        std::lock_guard lock(self->mutex_);
        self->lastBackendAddress_ = std::move(address);
    });
}

void KillSwitchCommunicator::invalidate() {
    killSwitchModule_->invalidate();
    blockStands_.set(false);
}

void KillSwitchCommunicator::lift() {
    killSwitchModule_->disable(nullptr);
    blockStands_.set(false);
}

bool KillSwitchCommunicator::isCommunicatorEnabled() const {
    std::lock_guard lock(mutex_);
    return isCommunicatorEnabled_;
}

void KillSwitchCommunicator::setIsCommunicatorEnabled(bool enabled) {
    {
        std::lock_guard lock(mutex_);
        if (isCommunicatorEnabled_ == enabled) return;
        isCommunicatorEnabled_ = enabled;
    }
    // Enabled as a VPN connection leaves the proxy: the block stands from here, not only once the
    // tunnel starts.
    if (enabled && autoenables()) {
        enableForAllServers();
        return;
    }
    applyAutoenable();
}

std::shared_ptr<KillSwitchCommunicatorDelegate> KillSwitchCommunicator::delegate() const {
    std::lock_guard lock(mutex_);
    return delegate_.lock();
}

void KillSwitchCommunicator::setDelegate(std::weak_ptr<KillSwitchCommunicatorDelegate> delegate) {
    std::lock_guard lock(mutex_);
    delegate_ = std::move(delegate);
}

std::vector<std::string> KillSwitchCommunicator::lastServers() const {
    std::lock_guard lock(mutex_);
    return lastServers_;
}

std::optional<std::string> KillSwitchCommunicator::lastBackendAddress() const {
    std::lock_guard lock(mutex_);
    return lastBackendAddress_;
}

void KillSwitchCommunicator::enableForAllServers() {
    if (!autoenables()) return;
    auto servers = allServersHandler_();
    if (auto address = lastBackendAddress()) servers.push_back(std::move(*address));
    for (const auto fixed : kFixedAddresses) servers.emplace_back(fixed);
    enable(servers);
}

void KillSwitchCommunicator::enableForCurrentServers() {
    if (!autoenables()) return;
    auto servers = currentServersHandler_();
    if (!servers) return;
    const auto validator = delegate();
    if (!validator) {
        enable(*servers);
        return;
    }
    validator->validateHelper([weak = weak_from_this(), servers = std::move(*servers)](bool valid) {
        const auto self = weak.lock();
        if (!self) return;
        if (valid) {
            self->enable(servers);
            return;
        }
        self->log("Helper refused: kill-switch auto-enable turned off");
        if (const auto settings = self->settora_.lock()) settings->setAutoenableKillSwitch(false);
    });
}

void KillSwitchCommunicator::enable(const std::vector<std::string>& servers) {
    const auto settings = settora_.lock();
    if (!settings) return;
    const auto protocol = facetta::connectionProtocol(*settings);
    if (!protocol) return;
    const bool isIKEv2 = *protocol == tessary::ConnectionProtocol::ipsec;
    killSwitchModule_->enable(servers, isIKEv2, settings->shouldPassLAN(), nullptr);
    std::lock_guard lock(mutex_);
    lastServers_ = servers;
    blockStands_.set(true);
}

void KillSwitchCommunicator::applyAutoenable() {
    if (autoenables() && isCommunicatorEnabled()) {
        // Known before the next connect request.
        lookUpBackendLater();
        enableForCurrentServers();
        return;
    }
    lift();
}

void KillSwitchCommunicator::reapplyIfEnabled() {
    killSwitchModule_->isEnabled([weak = weak_from_this()](bool enabled) {
        const auto self = weak.lock();
        if (!self || !enabled) return;
        // Also one left by an earlier run: the next connect request replaces it.
        self->blockStands_.set(true);
        const auto servers = self->lastServers();
        if (!servers.empty()) self->enable(servers);
    });
}

}  // namespace tavrin
