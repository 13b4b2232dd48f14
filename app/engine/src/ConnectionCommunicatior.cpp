/*
 * Runs the VPN and the proxy engine as one connection, driven by the person, the settings and the
 * Wi-Fi rules. A connect takes a request number, asks for the helper where needed, stops the other
 * engine and starts the chosen one; work whose number is no longer the latest gives up. Engine
 * statuses come back through one serial queue and go to the parts, then to the observers. The
 * mutex guards the request and choice fields only and is released before engines, settings or
 * parts are called. Call setup() after create(), since it registers the observers.
 */
#include "tavrin/ConnectionCommunicatior.h"

#include <algorithm>
#include <utility>

#include "conduxa/Conduxa.h"
#include "facetta/SettoraAccessors.h"
#include "haltren/KillSwitchModule.h"
#include "placora/LocationDescriptions.h"
#include "placora/Placora.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/error/Fatal.h"
#include "settora/Settora.h"
#include "skyvet/WLANModule.h"
#include "skyvet/WLANStorage.h"
#include "sorvex/ProxyModule.h"
#include "tavrin/AgreementService.h"
#include "tavrin/ConnectionEventMapping.h"
#include "tavrin/KillSwitchCommunicator.h"
#include "tavrin/VPNProtocolMapping.h"
#include "tavrin/WLANModulePart.h"
#include "tessary/ReachabilityWaiter.h"

namespace tavrin {

namespace {

// The communicator whose own settings batch runs on this thread, if any: its notices are its own.
thread_local const ConnectionCommunicatior* updatingCommunicator = nullptr;

bool contains(const std::vector<settora::PreferenceKey>& keys, settora::PreferenceKey key) {
    for (const auto candidate : keys) {
        if (candidate == key) return true;
    }
    return false;
}

// Every other state counts as inactive, including an old tunnel going down; that is why a choice
// made at that time is held back instead of reconnecting at once.
bool isActive(tessary::ConnectionState state) {
    return state == tessary::ConnectionState::connecting || state == tessary::ConnectionState::connected;
}

}  // namespace

std::shared_ptr<ConnectionCommunicatior> ConnectionCommunicatior::create(Context context) {
    if (!context.conduxa || !context.proxyModule || !context.settora || !context.placora ||
        !context.agreementService || !context.wlanModule || !context.killSwitchModule) {
        platform::fatal(
            "ConnectionCommunicatior needs both engines, the settings, the locations, the agreement, "
            "the kill-switch and the Wi-Fi modules");
    }
    // Copied before the context is moved from, because the constructor does not keep the
    // kill-switch module and the configuration below still needs it.
    auto killSwitchModule = context.killSwitchModule;
    auto communicator = std::make_shared<ConnectionCommunicatior>(Private{}, std::move(context));
    const std::weak_ptr<ConnectionCommunicatior> weak = communicator;
    communicator->killSwitch_ =
        KillSwitchCommunicator::configured([&](KillSwitchCommunicator::Context& parts) {
            parts.killSwitchModule = killSwitchModule;
            // The handlers below hold the communicator weakly: it owns the kill switch, which owns
            // them, so a strong pointer would keep all of them alive for good.
            parts.settora = communicator->settora_;
            // The catalogue's servers, and always the one the tunnel is being started for: a
            // server the catalogue does not list would otherwise never be reached.
            parts.allServersHandler = [weak] {
                std::vector<std::string> servers;
                if (const auto self = weak.lock()) {
                    for (const auto& address : self->placora_->addresses())
                        servers.push_back(address.address);
                    for (auto& address : self->conduxa_->loadedAddresses()) {
                        // With a catalogue of a and b and loaded addresses b and c, the result is
                        // a, b, c: a loaded address is added only if it is not in the list yet.
                        if (std::ranges::find(servers, address) == servers.end())
                            servers.push_back(std::move(address));
                    }
                }
                return servers;
            };
            parts.currentServersHandler = [weak]() -> std::optional<std::vector<std::string>> {
                if (const auto self = weak.lock()) return self->conduxa_->currentAddresses();
                // An empty optional says that there is no communicator to ask, which differs from
                // an empty list of addresses.
                return std::nullopt;
            };
        });
    communicator->killSwitch_->setDelegate(weak);
    communicator->wlanModule_->setDelegate(weak);
    communicator->wlanModule_->makeWLANProtection(communicator->settora_->isWLANProtectionEnabled());
    // The order matters: the kill switch is started, invalidated and given each event before the
    // Wi-Fi part.
    communicator->parts_ = {communicator->killSwitch_,
                            std::make_shared<WLANModulePart>(communicator->wlanModule_)};
    return communicator;
}

// Both engines report on the one serial queue made here, so their statuses are handled one at a
// time. The kill switch and the parts are filled in by create(), as they need a weak pointer to
// the finished object.
ConnectionCommunicatior::ConnectionCommunicatior(Private, Context context)
    : conduxa_(std::move(context.conduxa)),
      proxyModule_(std::move(context.proxyModule)),
      settora_(std::move(context.settora)),
      placora_(std::move(context.placora)),
      agreementService_(std::move(context.agreementService)),
      wlanModule_(std::move(context.wlanModule)),
      statusQueue_(platform::DispatchQueue::serial("ConnectionCommunicatior statuses")) {}

// Listens to both engines until the first connection is started; from then on observeOnly() keeps
// just the one in use. The parts start last, when the engines and the settings are already
// observed.
void ConnectionCommunicatior::setup() {
    conduxa_->on(conduxa::Conduxa::Stage::start, [weak = weak_from_this()] {
        if (const auto self = weak.lock()) self->send(ConnectionEvent::vpnStartStage);
    });
    conduxa_->addObserver(std::weak_ptr<tessary::VPNStatusObserver>(weak_from_this()), statusQueue_);
    // Heard on the writing thread, so that the notices of its own batch are told apart; the
    // reaction itself runs on the global queue.
    settora_->addObserver(std::weak_ptr<settora::SettoraObserver>(weak_from_this()));
    proxyModule_->addObserver(std::weak_ptr<sorvex::ProxyStatusObserver>(weak_from_this()), statusQueue_);
    for (const auto& part : parts_) part->start();
}

void ConnectionCommunicatior::invalidate() {
    conduxa_->invalidate();
    for (const auto& part : parts_) part->invalidate();
    proxyModule_->invalidate();
}

// Asks the engine of the protocol stored in the settings, which may differ from the one running.
// If the tunnel is up and the person has just picked a proxy protocol, this reports the proxy's
// status, while currentState() still reports the tunnel's. With no stored protocol, ipsec is
// assumed.
tessary::ConnectionState ConnectionCommunicatior::connectionState() const {
    const auto protocol = facetta::connectionProtocol(*settora_).value_or(tessary::ConnectionProtocol::ipsec);
    if (isProxy(protocol)) return tessary::ConnectionState::with(proxyModule_->status());
    return tessary::ConnectionState::with(conduxa_->runner()->status());
}

// Asks the engine of the last started protocol, falling back to the stored one before any is
// known. Unlike lastProtocol(), it does not remember that fallback.
tessary::ConnectionState ConnectionCommunicatior::currentState() const {
    std::optional<tessary::ConnectionProtocol> last;
    {
        std::lock_guard lock(mutex_);
        last = lastProtocol_;
    }
    const auto protocol =
        last ? *last : facetta::connectionProtocol(*settora_).value_or(tessary::ConnectionProtocol::ipsec);
    if (isProxy(protocol)) return tessary::ConnectionState::with(proxyModule_->status());
    return tessary::ConnectionState::with(conduxa_->runner()->status());
}

tessary::ConnectionProtocol ConnectionCommunicatior::lastProtocol() {
    // The settings are read before the lock is taken, so the mutex is not held during a call into
    // them. The value read is used only if no protocol has been recorded yet.
    const auto stored = facetta::connectionProtocol(*settora_).value_or(tessary::ConnectionProtocol::ipsec);
    std::lock_guard lock(mutex_);
    if (!lastProtocol_) lastProtocol_ = stored;
    return *lastProtocol_;
}

// Like lastProtocol(), remembers the stored choice on first use; afterwards only record() replaces
// it. declined() relies on this to know what to put back.
ConnectionCommunicatior::Choice ConnectionCommunicatior::lastLocation() {
    Choice stored{settora_->shouldUseOptimalLocation(), settora_->currentLocation()};
    std::lock_guard lock(mutex_);
    if (!lastLocation_) lastLocation_ = std::move(stored);
    return *lastLocation_;
}

std::optional<ConnectionCommunicatior::Chosen> ConnectionCommunicatior::storedChoice() const {
    const auto protocol = facetta::connectionProtocol(*settora_);
    if (!protocol) return std::nullopt;
    return Chosen{*protocol, Choice{settora_->shouldUseOptimalLocation(), settora_->currentLocation()}};
}

// Registers a connect and returns its number, or nothing if it should not go ahead. A plain
// connect is always accepted and cancels an earlier disconnect. If request 4 is still waiting for
// the helper when a new one is accepted, the new one becomes 5 and isLatest(4) turns false, so the
// older work stops at its next check.
std::optional<std::uint64_t> ConnectionCommunicatior::requestConnect(Chosen chosen, Purpose purpose) {
    std::lock_guard lock(mutex_);
    // A reconnect never follows the person's disconnect, nor repeats a request made meanwhile.
    if (purpose != Purpose::connect && disconnectRequested_) return std::nullopt;
    // The same protocol, location and optimal flag were already asked for, so connecting again
    // would only interrupt that attempt.
    if (purpose == Purpose::changedChoice && requested_ == chosen) return std::nullopt;
    disconnectRequested_ = false;
    requested_ = std::move(chosen);
    return ++latestRequest_;
}

bool ConnectionCommunicatior::isLatest(std::uint64_t request) const {
    std::lock_guard lock(mutex_);
    return request == latestRequest_ && !disconnectRequested_;
}

bool ConnectionCommunicatior::wantsConnection() const {
    std::lock_guard lock(mutex_);
    return !disconnectRequested_;
}

// Marks that a later active status should look at the stored choice. Without a request in force
// nothing is marked, so changing the location while disconnected does not lead to a connection.
void ConnectionCommunicatior::holdBackChoice() {
    std::lock_guard lock(mutex_);
    if (!disconnectRequested_ && requested_) choiceHeldBack_ = true;
}

// Decides whether the stored choice needs a new connect, and reserves it for the caller. A caller
// that gets true must go on to reconnectForChoice(), which releases the reservation.
bool ConnectionCommunicatior::claimStoredChoice(bool heldBack) {
    auto stored = storedChoice();
    std::lock_guard lock(mutex_);
    // From a status, only a choice the settings' reaction held back, and once: a status that
    // comes while the person's choice is being written (its keys one by one) reconnects nothing.
    if (heldBack && !std::exchange(choiceHeldBack_, false)) return false;
    // Nothing to do if the person disconnected, if the latest request already follows this choice,
    // or if another thread has claimed it and is about to connect.
    if (disconnectRequested_ || requested_ == stored || reconnecting_ == stored) return false;
    reconnecting_ = std::move(stored);
    return true;
}

void ConnectionCommunicatior::reconnectForChoice() {
    connect(Purpose::changedChoice);
    // Requested by now, or given up: a later status or change may claim the choice again.
    std::lock_guard lock(mutex_);
    reconnecting_.reset();
}

// Called once a request has passed the helper check, so these fields describe a connection that
// was really started, not one merely asked for.
void ConnectionCommunicatior::record(tessary::ConnectionProtocol protocol, Choice choice) {
    std::lock_guard lock(mutex_);
    lastProtocol_ = protocol;
    lastLocation_ = std::move(choice);
}

void ConnectionCommunicatior::send(ConnectionEvent event) {
    for (const auto& part : parts_) part->handle(event);
}

// Writes settings without setting off this object's own reaction: settora() compares the marker on
// the writing thread and ignores the notice. The previous marker is put back, so a nested batch
// leaves the outer one still marked.
void ConnectionCommunicatior::updateSettings(const std::function<void(settora::Settora&)>& changes) {
    const auto* previous = updatingCommunicator;
    updatingCommunicator = this;
    settora_->update(changes);
    updatingCommunicator = previous;
}

void ConnectionCommunicatior::connect() { connect(Purpose::connect); }

// Checks that a location, its region and a protocol exist before taking a request number, so a
// connect that cannot work leaves an earlier request in force. The slow part, which may ask the
// person about the helper, then runs on the global queue with the choice as it was at this moment.
void ConnectionCommunicatior::connect(Purpose purpose) {
    log("Prepare connect");
    const bool optimal = settora_->shouldUseOptimalLocation();
    if (optimal) {
        const auto location = placora_->optimalLocation();
        // The optimal location is written before it is read back below, and as an own batch;
        // otherwise this write would count as a changed choice and start another connect.
        updateSettings([&location](settora::Settora& settings) {
            settings.setShouldUseOptimalLocation(true);
            settings.setCurrentLocation(location);
        });
    }
    auto location = settora_->currentLocation();
    if (location.empty()) {
        log("Current Location Absent");
        return;
    }
    const auto region = placora_->region(location);
    if (!region) {
        log("Current region Absent");
        return;
    }
    const auto protocol = facetta::connectionProtocol(*settora_);
    if (!protocol) {
        log("Current Protocol Absent");
        return;
    }
    conduxa_->setShouldEnableGuardDNS(settora_->adblockStatus().shouldUseAdblock());
    Choice choice{optimal, std::move(location)};
    const auto request = requestConnect({*protocol, choice}, purpose);
    if (!request) {
        log("Reconnect not requested");
        return;
    }
    // The parts hear of the request before any engine work is queued.
    send(ConnectionEvent::connectRequested);
    platform::DispatchQueue::global()->async([weak = weak_from_this(), request = *request, purpose,
                                              protocol = *protocol, choice = std::move(choice),
                                              regionCode = region->region()]() mutable {
        if (const auto self = weak.lock())
            self->background(request, purpose, protocol, std::move(choice), std::move(regionCode));
    });
}

void ConnectionCommunicatior::background(std::uint64_t request, Purpose purpose,
                                         tessary::ConnectionProtocol protocol, Choice choice,
                                         std::string regionCode) {
    // Overtaken by a later request: nothing to ask.
    if (!isLatest(request)) {
        log("Connect request overtaken");
        return;
    }
    // An absent protocol also compares unequal to ipsec, so the helper is left out only when ipsec
    // is stored and ad blocking is off.
    const auto stored = facetta::connectionProtocol(*settora_);
    const bool needed =
        stored != tessary::ConnectionProtocol::ipsec || settora_->adblockStatus().shouldUseAdblock();
    if (!needed) {
        startRequested(request, purpose, protocol, choice, regionCode);
        return;
    }
    log("Helper needed");
    helperCheck([weak = weak_from_this(), request, purpose, protocol, choice = std::move(choice),
                 regionCode = std::move(regionCode)](bool agreed) {
        const auto self = weak.lock();
        if (!self) return;
        if (agreed) {
            self->startRequested(request, purpose, protocol, choice, regionCode);
            return;
        }
        self->declined(request);
    });
}

void ConnectionCommunicatior::startRequested(std::uint64_t request, Purpose purpose,
                                             tessary::ConnectionProtocol protocol, const Choice& choice,
                                             const std::string& regionCode) {
    // Checked again because the answer about the helper may have taken long, with a disconnect or
    // a newer connect in between.
    if (!isLatest(request)) {
        log("Connect request overtaken");
        return;
    }
    // Recorded before the engine starts, since disconnect() and currentState() use it to pick the
    // engine.
    record(protocol, choice);
    if (purpose != Purpose::connect) {
        // Before the change's first state: the ends of the attempts it replaces are no failure.
        observiationHandler_.notify([weak = weak_from_this()](tessary::ConnectionStateObserver& observer) {
            if (const auto self = weak.lock()) observer.connectionWillReconnect(*self);
        });
    }
    startConnect(request, protocol, regionCode);
}

// Puts the settings back to the last started connection after the person refused the helper. If
// none was started or remembered before, lastProtocol() and lastLocation() return what is stored
// now, so the settings keep their values.
void ConnectionCommunicatior::declined(std::uint64_t request) {
    if (!isLatest(request)) {
        log("Connect request overtaken");
        return;
    }
    log("Helper declined");
    // The choice of the last connection that was started comes back, and is what the person's
    // request now stands for.
    const auto last = lastProtocol();
    const auto location = lastLocation();
    updateSettings([&](settora::Settora& settings) {
        facetta::setConnectionProtocol(settings, last);
        settings.setCurrentLocation(location.location);
        settings.setShouldUseOptimalLocation(location.shouldUseOptimalLocation);
    });
    std::lock_guard lock(mutex_);
    // A newer connect may have come while the settings were written, and its choice must not be
    // overwritten. Otherwise the request now equals the restored settings, so claimStoredChoice()
    // finds nothing to reconnect for.
    if (request == latestRequest_) requested_ = Chosen{last, location};
}

// Asks about the helper if a part requires it, if the protocol is not ipsec, or if ad blocking is
// on. If none of these holds, the completion gets true from the global queue, not from inside this
// call.
void ConnectionCommunicatior::helperCheck(std::function<void(bool)> completion) {
    bool ask = false;
    for (const auto& part : parts_) {
        if (part->isHelperRequired()) {
            ask = true;
            break;
        }
    }
    if (!ask) ask = facetta::connectionProtocol(*settora_) != tessary::ConnectionProtocol::ipsec;
    if (!ask) ask = settora_->adblockStatus().shouldUseAdblock();
    if (ask) {
        agreementService_->checkHelper(std::move(completion));
        return;
    }
    platform::DispatchQueue::global()->async([completion = std::move(completion)] { completion(true); });
}

void ConnectionCommunicatior::startConnect(std::uint64_t request, tessary::ConnectionProtocol protocol,
                                           const std::string& regionCode) {
    log("Start connect");
    if (isProxy(protocol)) {
        log("Start connect Proxy");
        startProxy(request, regionCode);
        return;
    }
    log("Start connect VPN");
    startVPN(request, protocol, regionCode);
}

// Removing both registrations first means the chosen engine is observed once, even if it was
// observed already, and late statuses of the other engine are no longer taken for the current
// connection's.
void ConnectionCommunicatior::observeOnly(Observed observed) {
    conduxa_->removeObserver(this);
    proxyModule_->removeObserver(this);
    if (observed == Observed::vpn) {
        conduxa_->addObserver(std::weak_ptr<tessary::VPNStatusObserver>(weak_from_this()), statusQueue_);
    } else {
        proxyModule_->addObserver(std::weak_ptr<sorvex::ProxyStatusObserver>(weak_from_this()), statusQueue_);
    }
}

void ConnectionCommunicatior::startProxy(std::uint64_t request, const std::string& regionCode) {
    auto block = [weak = weak_from_this(), request, regionCode] {
        const auto self = weak.lock();
        if (!self) return;
        log("proxyConnectBlock");
        self->observeOnly(Observed::proxy);
        // A disconnect while the VPN was stopping: the proxy stays off.
        if (!self->isLatest(request)) return;
        // The kill switch is turned off only now, with the VPN stopped and the request still
        // wanted; a disconnect in the meantime leaves it as it was.
        self->killSwitch_->setIsCommunicatorEnabled(false);
        self->proxyModule_->start(sorvex::ProxyProtocol::shadowsocks, regionCode);
    };
    const auto status = conduxa_->runner()->status();
    if (status == tessary::VPNStatus::connected || status == tessary::VPNStatus::connecting) {
        // The VPN's stop is still reported; the proxy starts only once it is down.
        log("Connect After stop");
        conduxa_->stop(std::move(block));
        return;
    }
    // The VPN is neither up nor coming up, so its observer is removed before the stop: a status
    // from this clean-up would look like a change of the new proxy connection.
    conduxa_->removeObserver(this);
    conduxa_->stop(nullptr);
    block();
}

void ConnectionCommunicatior::startVPN(std::uint64_t request, tessary::ConnectionProtocol protocol,
                                       const std::string& regionCode) {
    // The kill switch follows the VPN from here, before the proxy stops: leaving the proxy, its
    // block comes up before the traffic the proxy carried can leave directly.
    killSwitch_->setIsCommunicatorEnabled(true);
    // Runs when the proxy is down, perhaps well after this method has returned. It therefore holds
    // the communicator weakly and checks the request again before starting the tunnel.
    auto block = [weak = weak_from_this(), request, protocol, regionCode] {
        const auto self = weak.lock();
        if (!self) return;
        log("vpnConnectBlock");
        self->observeOnly(Observed::vpn);
        // A disconnect while the proxy was stopping: no tunnel starts.
        if (!self->isLatest(request)) return;
        self->conduxa_->start(vpnProtocol(protocol), regionCode);
    };
    if (proxyModule_->isRunning() || proxyModule_->isEnabling()) {
        log("Connect After stop");
        proxyModule_->disconnect(std::move(block));
        return;
    }
    // Mirrors startProxy(): an idle proxy is unobserved before it is told to disconnect, so that
    // the call is not reported as a status of the new tunnel.
    proxyModule_->removeObserver(this);
    proxyModule_->disconnect(nullptr);
    block();
}

void ConnectionCommunicatior::disconnect(std::function<void()> completion) {
    {
        std::lock_guard lock(mutex_);
        // Raising the number makes a connect still waiting for the helper or for the other engine
        // give up. The flag also refuses reconnects until the next plain connect. Both are set
        // before an engine stops, because the waiting block may run as a result of that stop.
        ++latestRequest_;
        disconnectRequested_ = true;
        requested_.reset();
    }
    // Stops the engine that was last started, whatever protocol the settings name by now.
    // lastProtocol() takes the mutex itself, so the scope above has to end first.
    if (isProxy(lastProtocol())) {
        proxyModule_->disconnect(std::move(completion));
    } else {
        conduxa_->stop(std::move(completion));
    }
    send(ConnectionEvent::disconnectRequested);
}

void ConnectionCommunicatior::addObserver(std::weak_ptr<tessary::ConnectionStateObserver> observer,
                                          std::shared_ptr<platform::DispatchQueue> queue) {
    observiationHandler_.addObserver(std::move(observer), std::move(queue));
}

void ConnectionCommunicatior::removeObserver(const tessary::ConnectionStateObserver* observer) {
    observiationHandler_.removeObserver(observer);
}

// A status that comes without an attempt number is passed on as attempt 0.
void ConnectionCommunicatior::vpnStatusDidChange(tessary::VPNStatus status) {
    vpnAttemptStatusDidChange(status, 0);
}

void ConnectionCommunicatior::vpnAttemptStatusDidChange(tessary::VPNStatus status, std::uint64_t attempt) {
    statusDidChange(connectionEvent(status), tessary::ConnectionState::with(status), attempt);
}

void ConnectionCommunicatior::proxyStatusDidChange(tessary::ProxyStatus status) {
    proxyAttemptStatusDidChange(status, 0);
}

void ConnectionCommunicatior::proxyAttemptStatusDidChange(tessary::ProxyStatus status,
                                                          std::uint64_t attempt) {
    statusDidChange(connectionEvent(status), tessary::ConnectionState::with(status), attempt);
}

void ConnectionCommunicatior::statusDidChange(ConnectionEvent event, tessary::ConnectionState state,
                                              std::uint64_t attempt) {
    // The parts react before the observers are told, so the kill switch has handled the event
    // first.
    send(event);
    tell(state, attempt);
    // A choice made while a change was under way (its old tunnel going down, when the settings'
    // reaction does not reconnect) is taken once the change has started. Connecting again runs on
    // the pool: it may ask the helper.
    if (isActive(state) && claimStoredChoice(true)) {
        log("A choice made during the change: connect again");
        platform::DispatchQueue::global()->async([weak = weak_from_this()] {
            if (const auto self = weak.lock()) self->reconnectForChoice();
        });
    }
}

void ConnectionCommunicatior::tell(tessary::ConnectionState state, std::uint64_t attempt) {
    observiationHandler_.notify(
        [weak = weak_from_this(), state, attempt](tessary::ConnectionStateObserver& observer) {
            if (const auto self = weak.lock())
                observer.connectionAttemptStateDidChange(*self, state, attempt);
        });
}

void ConnectionCommunicatior::settora(settora::Settora&, const std::vector<settora::PreferenceKey>& keys) {
    // This has to be checked here, on the thread that wrote the settings, because the marker is
    // thread-local and would not be seen from the global queue.
    if (updatingCommunicator == this) return;
    platform::DispatchQueue::global()->async([weak = weak_from_this(), keys] {
        if (const auto self = weak.lock()) self->reactToSettings(keys);
    });
}

void ConnectionCommunicatior::reactToSettings(const std::vector<settora::PreferenceKey>& keys) {
    using Key = settora::PreferenceKey;
    // The state of the connection that was started, not of the stored protocol: after a switch of
    // protocol the stored one names an engine that is not running yet.
    const auto state = currentState();
    const bool choice = contains(keys, Key::vpnProtocol) || contains(keys, Key::currentLocation) ||
                        contains(keys, Key::shouldUseOptimalLocation);
    if (choice && isActive(state)) {
        // The reaction may run after a connect that already took the change in: only a choice
        // the latest connect request does not follow starts it again.
        if (claimStoredChoice(false)) reconnectForChoice();
        return;
    }
    // During a change, between its old tunnel and its new attempt: taken at the next status.
    if (choice) holdBackChoice();
    // Ad blocking reaches the engine as the guard-DNS flag that connect() sets on the VPN, so a
    // running tunnel has to be connected again, while a proxy connection is left alone.
    if (contains(keys, Key::adblockStatus) && !isProxy(lastProtocol()) && isActive(state) &&
        wantsConnection()) {
        helperCheck([weak = weak_from_this()](bool agreed) {
            const auto self = weak.lock();
            if (!self) return;
            if (agreed) {
                // Again, so that the guard-DNS choice is applied; not after the person's disconnect.
                self->connect(Purpose::reconnect);
                return;
            }
            // When the helper is refused, the ad-blocking status goes back to its default value.
            // It is written as an own batch, so this does not come back here as another change.
            self->updateSettings([](settora::Settora& settings) { settings.setAdblockStatus({}); });
        });
        return;
    }
    if (contains(keys, Key::autoenableKillSwitch)) {
        killSwitch_->applyAutoenable();
        return;
    }
    if (contains(keys, Key::shouldPassLAN)) killSwitch_->reapplyIfEnabled();
    if (contains(keys, Key::isWLANProtectionEnabled)) {
        wlanModule_->makeWLANProtection(settora_->isWLANProtectionEnabled());
    }
}

void ConnectionCommunicatior::validateAutoconnect() {
    if (!markAutoconnectValidated()) return;
    autoconnect();
}

void ConnectionCommunicatior::autoconnect() {
    // A connection that is up or coming up is left alone, even if its location differs from the
    // autoconnect one.
    if (isActive(connectionState()) || !settora_->isAutoconnectEnabled()) return;
    // Copies the autoconnect protocol and location over the current ones as an own batch, so that
    // only the connect() below starts a connection. Without an autoconnect location the current
    // one stays; if the optimal location is wanted, connect() replaces it anyway.
    updateSettings([](settora::Settora& settings) {
        facetta::setConnectionProtocol(settings, facetta::autoconnectProtocol(settings));
        const auto location = settings.autoconnectLocation().value_or(settings.currentLocation());
        settings.setShouldUseOptimalLocation(settings.autoconnectToOptimal());
        settings.setCurrentLocation(location);
    });
    connect();
}

// Applies the rule of a Wi-Fi record. The connect, disconnect and skip rules act at once; the ask
// rule hands the question to the agreement service's delegate, and without a delegate nothing
// happens.
void ConnectionCommunicatior::wlanModule(skyvet::WLANModule& module,
                                         const std::shared_ptr<skyvet::WiFiRecord>& record) {
    const auto rule = record->rule();
    log("WLAN Change: start applying rule " + std::string(rawValue(rule)) +
        " for record: " + record->description());
    switch (rule) {
        case skyvet::WiFiRule::connect:
            connectReaction();
            return;
        case skyvet::WiFiRule::disconnect:
            disconnect(nullptr);
            return;
        case skyvet::WiFiRule::skip:
            return;
        case skyvet::WiFiRule::ask:
            break;
    }
    const auto delegate = agreementService_->delegate();
    if (!delegate) return;
    // The answer may come much later, so the callback holds the module and the communicator weakly
    // and drops the answer if either is gone.
    const std::weak_ptr<skyvet::WLANModule> weakModule = module.shared_from_this();
    delegate->agreementService(
        *agreementService_, record,
        [weak = weak_from_this(), weakModule, record](std::optional<std::string> answer) {
            const auto self = weak.lock();
            const auto wlan = weakModule.lock();
            if (self && wlan) self->applyRule(*wlan, record, std::move(answer));
        });
}

void ConnectionCommunicatior::applyRule(skyvet::WLANModule& module,
                                        const std::shared_ptr<skyvet::WiFiRecord>& record,
                                        std::optional<std::string> answer) {
    // No answer, or one that names no known rule, changes neither the stored rule nor the
    // connection.
    if (!answer) return;
    const auto rule = platform::fromRaw<skyvet::WiFiRule>(*answer);
    if (!rule) return;
    module.storage()->changeRule(*record, *rule);
    switch (*rule) {
        case skyvet::WiFiRule::disconnect:
            disconnect(nullptr);
            return;
        case skyvet::WiFiRule::skip:
            return;
        // An answer of ask connects now just as connect does; the two differ only in the rule
        // handed to the storage above.
        case skyvet::WiFiRule::connect:
        case skyvet::WiFiRule::ask:
            connectReaction();
            return;
    }
}

// Starts afresh unless already connected: an attempt under way is ended first, and the connect
// follows from the disconnect's completion.
void ConnectionCommunicatior::connectReaction() {
    if (connectionState() == tessary::ConnectionState::connected) return;
    log("WLAN Change: start disconnect");
    disconnect([weak = weak_from_this()] {
        // Waiting for the network blocks: on the global pool, never on the engine's thread.
        platform::DispatchQueue::global()->async([weak] {
            const auto self = weak.lock();
            if (!self) return;
            tessary::ReachabilityWaiter::wait(5, 1000);
            log("WLAN Change: start connnect");
            // This must be a plain connect: the disconnect above set the flag that makes
            // requestConnect() refuse every other purpose.
            self->connect();
        });
    });
}

void ConnectionCommunicatior::validateHelper(std::function<void(bool)> completion) {
    platform::DispatchQueue::global()->async(
        [weak = weak_from_this(), completion = std::move(completion)]() mutable {
            // If the communicator is gone by the time this runs, the completion is dropped without
            // being called, so a caller must not depend on an answer.
            if (const auto self = weak.lock()) self->agreementService_->checkHelper(std::move(completion));
        });
}

}  // namespace tavrin
