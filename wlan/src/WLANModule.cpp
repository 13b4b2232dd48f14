/*
 * Notices a newly joined Wi-Fi network, has it stored with a default rule and hands the result to
 * the delegate. Changes come from the Wi-Fi watcher and from the primary interface monitor; both
 * fire one debounced trigger, which queues handleWLANChange on a serial queue, where the joined
 * identifier is compared with the last one looked at. Starting the module and enabling protection
 * are separate switches, and both must be on for listening to begin. mutex_ guards the flags, the
 * last identifier, the used interfaces and the trigger, and is released before watchers, observers
 * or the delegate are called.
 */
#include "skyvet/WLANModule.h"

#include <utility>

#include "bedrune/Debounce.h"
#include "platform/describe/Describe.h"
#include "platform/dispatch/DispatchQueue.h"
#include "skyvet/PrimaryInterfaceMonitor.h"
#include "skyvet/Skyvet.h"
#include "tessary/ExceptionTrackingContainer.h"
#include "tessary/NetworkInterface.h"

namespace skyvet {

namespace {

constexpr const char* kNoDecision = "Empty WLAN Record or same identifier.";

}  // namespace

std::shared_ptr<WLANModule> WLANModule::create(Context context) { return create(std::move(context), Watchers{}); }

std::shared_ptr<WLANModule> WLANModule::create(Context context, Watchers watchers) {
    // Watchers the caller supplies are used as they are; the empty ones are filled with the real
    // implementations.
    if (!watchers.skyvet) watchers.skyvet = Skyvet::create();
    if (!watchers.primaryInterfaceMonitor) watchers.primaryInterfaceMonitor = PrimaryInterfaceMonitor::create();
    if (!watchers.sandman) watchers.sandman = tessary::Sandman::create();
    auto module = std::make_shared<WLANModule>(Private(), std::move(context), std::move(watchers));
    const std::weak_ptr<WLANModule> weak = module;
    // Registered here and not in the constructor, because a weak pointer to the module exists once
    // make_shared has returned. Holding it weakly keeps the handlers from prolonging the module's
    // life.
    module->sandman_->on(tessary::Sandman::Event::sleep, [weak] {
        if (auto self = weak.lock()) self->shouldNotify_ = false;
    });
    module->sandman_->on(tessary::Sandman::Event::wake, [weak] {
        if (auto self = weak.lock()) self->shouldNotify_ = true;
    });
    return module;
}

WLANModule::WLANModule(Private, Context context, Watchers watchers)
    : skyvet_(std::move(watchers.skyvet)),
      primaryInterfaceMonitor_(std::move(watchers.primaryInterfaceMonitor)),
      storage_(std::move(context.storage)),
      settora_(context.settora),
      sandman_(std::move(watchers.sandman)),
      syncQueue_(platform::DispatchQueue::serial("sync wlan handling")) {}

std::shared_ptr<WLANModuleDelegate> WLANModule::delegate() const {
    std::lock_guard lock(mutex_);
    return delegate_.lock();
}

void WLANModule::setDelegate(std::weak_ptr<WLANModuleDelegate> delegate) {
    std::lock_guard lock(mutex_);
    delegate_ = std::move(delegate);
}

void WLANModule::start() {
    bool enabled = false;
    {
        std::lock_guard lock(mutex_);
        isStarted_ = true;
        enabled = isWLANProtectionEnabled_;
    }
    // Called after the lock is released, since both branches take the mutex themselves.
    enabled ? listen() : stopListening();
}

void WLANModule::makeWLANProtection(bool enabled) {
    bool started = false;
    {
        std::lock_guard lock(mutex_);
        isWLANProtectionEnabled_ = enabled;
        started = isStarted_;
    }
    // Before start the flag is just remembered; start reads it and begins listening if it is set.
    if (!started) return;
    enabled ? listen() : stopListening();
}

void WLANModule::invalidate() {
    {
        std::lock_guard lock(mutex_);
        // The protection flag is left alone, so a later start listens again without
        // makeWLANProtection being called anew.
        isStarted_ = false;
    }
    stopListening();
}

void WLANModule::add(std::weak_ptr<tessary::InterfaceChangeObserver> observer) {
    observiationHandler_.addObserver(std::move(observer), platform::DispatchQueue::global());
}

void WLANModule::remove(const tessary::InterfaceChangeObserver* observer) {
    observiationHandler_.removeObserver(observer);
}

void WLANModule::listen() {
    // Listening may already be on, so the old monitoring and trigger are dropped before new ones
    // are set up.
    stopListening();
    log("listen");
    // The listeners are set before monitoring starts, so that an early event finds someone to
    // tell.
    skyvet_->setListener(weak_from_this());
    primaryInterfaceMonitor_->setListener(weak_from_this());
    Skyvet::log("Tracking using delegate");
    skyvet_->startMonitoring(platform::WifiClient::EventType::ssidDidChange);
    primaryInterfaceMonitor_->startMonitoring();
    // The network joined when listening begins counts as looked at: it is not acted on.
    const auto record = skyvet_->currentRecord();
    {
        std::lock_guard lock(mutex_);
        lastWLANEntityIdentifier_ = record ? (*record)->identifier() : std::string();
    }
    // Fills the set of used interfaces at once, as the monitor reports changes and not the primary
    // it started with.
    std::vector<std::string> used{primaryInterfaceMonitor_->primaryInterface()};
    for (auto& name : primaryInterfaceMonitor_->excludedRouteInterfaces()) used.push_back(std::move(name));
    updateNonVPNInterfaces(used);
    auto trigger = bedrune::debounce(kDebounceMilliseconds, platform::DispatchQueue::global(),
                                     [weak = weak_from_this()] {
                                         if (auto self = weak.lock()) self->handleConnectionChange();
                                     });
    // Installed last: a change that arrives during the set-up above finds no trigger and starts no
    // decision.
    std::lock_guard lock(mutex_);
    connectionChangedHandler_ = std::move(trigger);
}

void WLANModule::stopListening() {
    log("stopListening");
    skyvet_->stopMonitoring();
    primaryInterfaceMonitor_->stopMonitoring();
    // Declared before the lock, so the old trigger and what it captured are destroyed after the
    // mutex is released.
    std::function<void()> dropped;
    std::lock_guard lock(mutex_);
    dropped = std::exchange(connectionChangedHandler_, nullptr);
}

// Keeps the names of physical interfaces, judged by their kind (a name says nothing on Linux:
// wlp2s0 and eth0 hold no "en", a tunnel may). When none qualifies, the set stays as it was.
void WLANModule::updateNonVPNInterfaces(const std::vector<std::string>& names) {
    std::set<std::string> kept;
    for (const auto& name : names) {
        if (!name.empty() && primaryInterfaceMonitor_->isNonVPNInterface(name)) kept.insert(name);
    }
    if (kept.empty()) return;
    std::lock_guard lock(mutex_);
    lastNonVPNInterfaces_ = std::move(kept);
}

void WLANModule::triggerConnectionChange() {
    std::function<void()> trigger;
    {
        std::lock_guard lock(mutex_);
        // Copied under the lock and called outside it; the copy stays valid even if stopListening
        // clears the member meanwhile.
        trigger = connectionChangedHandler_;
    }
    if (trigger) trigger();
}

void WLANModule::connectionDidChange() {
    const auto interface = skyvet_->interface();
    auto record = interface && interface->isActive
                      ? skyvet_->currentRecord()
                      : std::expected<std::shared_ptr<WLANRecord>, WLANError>(std::unexpected(WLANError::noInterface));
    if (!record) {
        // The next network joined, even this one again, is decided anew.
        std::lock_guard lock(mutex_);
        lastWLANEntityIdentifier_.clear();
        return;
    }
    log("Connection Did Change on: " + (*record)->description());
    triggerConnectionChange();
}

void WLANModule::primaryInterfaceDidChange(const std::string& from, const std::string& to,
                                           const std::vector<std::string>& excludedRouteInterfaces) {
    tessary::ExceptionTrackingContainer::addInfo("Primary Interface Changed", tessary::EventCategory::wlanTracking);
    // The excluded interfaces matter when a tunnel takes over: from wlp2s0 to tun0 with wlp2s0
    // excluded, the tunnel is filtered out and wlp2s0 remains a used interface.
    std::vector<std::string> used{from, to};
    used.insert(used.end(), excludedRouteInterfaces.begin(), excludedRouteInterfaces.end());
    log("New used interface " + platform::describe(used));
    updateNonVPNInterfaces(used);
    observiationHandler_.notify([from, to](tessary::InterfaceChangeObserver& observer) {
        observer.interfaceDidChange(tessary::NetworkInterface{from}, tessary::NetworkInterface{to});
    });
    triggerConnectionChange();
}

void WLANModule::handleConnectionChange() {
    log("Connection Changed Handler");
    // The debounced call arrives on a global queue; moving to the serial one makes decisions run
    // one after another.
    syncQueue_->asyncBarrier([weak = weak_from_this()] {
        if (auto self = weak.lock()) self->handleWLANChange();
    });
}

void WLANModule::handleWLANChange() {
    const auto interface = skyvet_->interface();
    if (!interface || !interface->isActive) {
        log(kNoDecision);
        return;
    }
    const auto record = skyvet_->currentRecord();
    std::string last;
    std::set<std::string> used;
    {
        std::lock_guard lock(mutex_);
        // Compared and replaced under one lock. With "A" stored and "B" joined, last becomes "A"
        // and "B" is stored, so the method goes on; with "A" joined again, last is "A" and the
        // test below stops it. The new identifier is stored before the later checks, so a network
        // turned away by them is not looked at again until the identifier changes or is cleared.
        if (record && (*record)->identifier() != lastWLANEntityIdentifier_) {
            last = std::exchange(lastWLANEntityIdentifier_, (*record)->identifier());
            used = lastNonVPNInterfaces_;
        } else {
            last = lastWLANEntityIdentifier_;
        }
    }
    if (!record || (*record)->identifier() == last) {
        log(kNoDecision);
        return;
    }
    const auto& joined = *record;
    log("WLAN Entities:\n| last: " + last + " |\n acive: " + joined->identifier());
    const std::string name = interface->name.value_or(std::string());
    // An empty set means no physical interface is known yet, and then nothing is ruled out. With
    // {eth0} in use and Wi-Fi on wlp2s0, the method stops here.
    if (!used.empty() && !used.contains(name)) {
        log("WiFi is not listed as used interface.");
        return;
    }
    log("Interfaces:\n| used: " + platform::describe(used) + "\n | current: " + name);
    tessary::ExceptionTrackingContainer::addInfo("New WLAN Found", tessary::EventCategory::wlanTracking);
    // Without it there is no default rule to choose, so nothing is stored or handed on; listening
    // is set up again or stopped as the two flags say.
    const auto settora = settora_.lock();
    if (!settora) {
        bool started = false;
        bool enabled = false;
        {
            std::lock_guard lock(mutex_);
            started = isStarted_;
            enabled = isWLANProtectionEnabled_;
        }
        if (started) enabled ? listen() : stopListening();
        log("Empty settora");
        return;
    }
    // Whether to hand the network on is decided before it is stored: a wake that lands while the
    // record is being written must not turn a change met in sleep into a decision.
    const bool notify = shouldNotify_;
    const WiFiRule defaultRule = joined->isSecure() ? settora->securedWiFiRule() : settora->unsecuredWiFiRule();
    const auto wifiRecord = storage_->record(joined, defaultRule);
    // A network met in sleep has been stored but is not announced. Its identifier already counts
    // as seen, so waking alone does not hand it on later.
    if (!notify) return;
    log("Performing change action");
    if (auto delegate = this->delegate()) delegate->wlanModule(*this, wifiRecord);
}

}  // namespace skyvet
