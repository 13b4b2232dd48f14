/*
 * Puts one controller-facing object in front of the engine container. Calls going down fetch the
 * service they need from the container on the spot and pass the request on; where a signed-in
 * module is absent they give a fallback answer or do nothing. Notices coming up meet in a single
 * shared relay, which keeps a weak observer and calls it on the main queue. Setting the observer
 * subscribes the relay to the user and availability sources, while observeSignedInModules()
 * attaches it to the remaining modules and runs the network watch, or undoes both.
 */
#include "tavrin/EngineApplicationEngine.h"

#include <utility>

#include "acctora/DeviceInformationService.h"
#include "acctora/UpdateInformationService.h"
#include "acctora/UserService.h"
#include "bedrune/ObservationToken.h"
#include "bedrune/ReachabilityService.h"
#include "bedrune/ReachabilityServiceObserver.h"
#include "echovan/IPResolver.h"
#include "facetta/ConnectionQualityRepresentation.h"
#include "haltren/KillSwitchMonitoring.h"
#include "haltren/KillSwitchObserver.h"
#include "placora/LocationsObservers.h"
#include "placora/Placora.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/keychain/Keychain.h"
#include "platform/keychain/KeychainErrorCode.h"
#include "settora/Settora.h"
#include "settora/SettoraObserver.h"
#include "tavrin/AgreementService.h"
#include "tavrin/AvailabilityCommunicator.h"
#include "tavrin/AvailabilityCommunicatorObserver.h"
#include "tavrin/ConnectionCommunicatior.h"
#include "tavrin/EngineContainer.h"
#include "tessary/ConnectionStateObserver.h"
#include "tessary/NetworkErrorHandler.h"

namespace tavrin {

// Hears every module and hands each notice to the controller on the main queue. The whole-run
// sources and the network call on their own threads; the signed-in modules are asked for the
// main queue already.
class EngineApplicationEngine::Relay : public acctora::UserServiceObserver,
                                       public bedrune::ReachabilityServiceObserver,
                                       public AvailabilityCommunicatorObserver,
                                       public APIAvailabilityObserver,
                                       public tessary::ConnectionStateObserver,
                                       public haltren::KillSwitchObserver,
                                       public placora::QualitiesReloadObserver,
                                       public settora::SettoraObserver {
public:
    // May be called again at any time to swap the target. The mutex is needed because sources read
    // the observer from their own threads.
    void setObserver(std::weak_ptr<ApplicationEngineObserver> observer) {
        std::lock_guard lock(mutex_);
        observer_ = std::move(observer);
    }

    void userService(acctora::UserService&, bool available) override {
        relay([available](ApplicationEngineObserver& observer) {
            observer.userAvailabilityDidChange(available);
        });
    }
    void applicationStateDidChange(tessary::ApplicationState state) override {
        relay([state](ApplicationEngineObserver& observer) { observer.applicationStateDidChange(state); });
    }
    // A plain state change is passed on as attempt 0, so the observer has one callback for both
    // kinds of notice.
    void connectionStateObservee(tessary::ConnectionStateObservee& observee,
                                 tessary::ConnectionState state) override {
        connectionAttemptStateDidChange(observee, state, 0);
    }
    void connectionAttemptStateDidChange(tessary::ConnectionStateObservee&, tessary::ConnectionState state,
                                         std::uint64_t attempt) override {
        relayAtOnce([state, attempt](ApplicationEngineObserver& observer) {
            observer.connectionStateDidChange(state, attempt);
        });
    }
    void connectionWillReconnect(tessary::ConnectionStateObservee&) override {
        relayAtOnce([](ApplicationEngineObserver& observer) { observer.connectionWillReconnect(); });
    }
    // Each watch first tells the path it found: that is no change.
    void reachabilityService(const std::shared_ptr<bedrune::ReachabilityServiceReportable>& service,
                             bool) override {
        {
            std::lock_guard lock(mutex_);
            // The exchange stores the caller's watch and gives back the one stored before. With
            // nothing stored, the first notice of watch A finds null, which differs from A, and is
            // dropped; the second finds A and goes on to the observer.
            if (std::exchange(pathKnownOf_, service.get()) != service.get()) return;
        }
        // Sent only after the block above has released the mutex: relay() locks it again through
        // target(), and a std::mutex must not be locked twice by the same thread.
        relay([](ApplicationEngineObserver& observer) { observer.networkDidChange(); });
    }
    void killSwitchDidEnable(haltren::KillSwitchMonitoring&) override {
        relayAtOnce([](ApplicationEngineObserver& observer) { observer.killSwitchDidChange(true); });
    }
    void killSwitchDidDisable(haltren::KillSwitchMonitoring&) override {
        relayAtOnce([](ApplicationEngineObserver& observer) { observer.killSwitchDidChange(false); });
    }
    void killSwitchDidFailToEnable(haltren::KillSwitchMonitoring&) override {
        relayAtOnce([](ApplicationEngineObserver& observer) { observer.killSwitchDidFailToEnable(); });
    }
    void qualitiesDidChange(placora::Placora&) override {
        relayAtOnce([](ApplicationEngineObserver& observer) { observer.qualitiesDidChange(); });
    }
    // The item is copied into the notice, since off the main queue the notice runs after this call
    // has returned and the reference may be gone by then. The keys in settora() are copied for the
    // same reason.
    void qualityDidChange(placora::Placora&, const std::string& item) override {
        relayAtOnce([item](ApplicationEngineObserver& observer) { observer.qualityDidChange(item); });
    }
    void settora(settora::Settora&, const std::vector<settora::PreferenceKey>& keys) override {
        relayAtOnce([keys](ApplicationEngineObserver& observer) { observer.preferencesDidChange(keys); });
    }

private:
    // Hands out a copy, so the observer is called with the mutex free and may itself call
    // setObserver() from inside a notice.
    std::weak_ptr<ApplicationEngineObserver> target() {
        std::lock_guard lock(mutex_);
        return observer_;
    }

    template <class Notice>
    void relay(Notice notice) {
        // The observer is picked when the notice arrives, not when the block runs: one replaced in
        // between still gets this notice, and one destroyed in between makes the block do nothing.
        // The block captures no pointer to the relay, so it may outlive it.
        platform::DispatchQueue::main()->async([target = target(), notice = std::move(notice)] {
            if (const auto observer = target.lock()) notice(*observer);
        });
    }

    // The signed-in modules' notices, each already a block of its own on the main queue: a second
    // hop would hold it back behind the next painted frame.
    template <class Notice>
    void relayAtOnce(Notice notice) {
        // Off the main queue the notice takes the ordinary hop, so the observer is called on the
        // main queue whichever way a module reports.
        if (!platform::DispatchQueue::main()->isCurrent()) {
            relay(std::move(notice));
            return;
        }
        // Runs inside the module's own callback, so the observer's work is finished before the
        // module continues. The locked pointer keeps the observer alive until the notice returns.
        if (const auto observer = target().lock()) notice(*observer);
    }

    // Guards both observer_ and pathKnownOf_.
    std::mutex mutex_;
    std::weak_ptr<ApplicationEngineObserver> observer_;
    // The network watch whose first path was heard; compared, never dereferenced.
    const void* pathKnownOf_ = nullptr;
};

std::shared_ptr<EngineApplicationEngine> EngineApplicationEngine::create(
    std::shared_ptr<EngineContainer> engine) {
    return std::make_shared<EngineApplicationEngine>(Private{}, std::move(engine));
}

EngineApplicationEngine::EngineApplicationEngine(Private, std::shared_ptr<EngineContainer> engine)
    : engine_(std::move(engine)), relay_(std::make_shared<Relay>()) {}

EngineApplicationEngine::~EngineApplicationEngine() = default;

// Safe to repeat: the tokens are kept, so later calls only swap the observer and the relay is not
// registered twice. The observer is stored before subscribing, so a source that reports straight
// away already finds it.
void EngineApplicationEngine::setObserver(std::weak_ptr<ApplicationEngineObserver> observer) {
    relay_->setObserver(std::move(observer));
    if (!userToken_) userToken_ = engine_->userService()->addObserver(relay_);
    if (!availabilityToken_) availabilityToken_ = engine_->availabilityCommunicator()->addObserver(relay_);
}

// The handler goes straight to the network error handler and not through the relay, so nothing
// here moves its calls to the main queue.
void EngineApplicationEngine::setNetworkErrorHandler(std::function<void(const platform::Error&)> handler) {
    engine_->networkErrorHandler()->setHandler(std::move(handler));
}

// Modules are fetched afresh on each call and any of them may be null. Detaching therefore reaches
// just the modules the container holds at that moment; one it has already let go is not told.
void EngineApplicationEngine::observeSignedInModules(bool observe) {
    const auto main = platform::DispatchQueue::main();
    const auto places = engine_->placora();
    const auto settings = engine_->settora();
    const auto communicator = engine_->connectionCommunicator();
    const auto killSwitch = engine_->killSwitchMonitor();
    // Runs in both directions, so a repeated call with true replaces the network watch instead of
    // leaving two running. The watch is cancelled while it is still held, then the token and the
    // service are released.
    if (network_) network_->cancel();
    networkToken_.reset();
    network_.reset();
    if (observe) {
        // The modules are given the main queue because relayAtOnce() calls the observer directly
        // only there; on another queue each notice would cost a second hop.
        if (places) places->addObserver(relay_, main);
        if (settings) settings->addObserver(relay_, main);
        if (communicator) communicator->addObserver(relay_, main);
        if (killSwitch) killSwitch->addObserver(relay_, main);
        network_ = bedrune::ReachabilityService::create();
        networkToken_ = network_->addObserver(relay_);
        // Started after the relay is added, so the watch's first report is heard. The relay drops
        // that first report as the starting point; if it were missed, the first real change would
        // be dropped in its place.
        network_->start();
        return;
    }
    if (places) places->removeObserver(relay_.get());
    if (settings) settings->removeObserver(relay_.get());
    if (communicator) communicator->removeObserver(relay_.get());
    if (killSwitch) killSwitch->removeObserver(relay_.get());
}

bool EngineApplicationEngine::hasUser() const { return engine_->userService()->isUserAvailiable(); }
void EngineApplicationEngine::reloadUser() { engine_->userService()->reloadUser(); }
// Invalidates the user service alone; invalidate() below does so for the whole container, and
// neither calls the other here.
void EngineApplicationEngine::signOut() { engine_->userService()->invalidate(); }
void EngineApplicationEngine::deviceAlive() { engine_->deviceInformationService()->deviceAlive(); }

// The work runs on a global queue so the caller does not wait for the keyring. The completion is
// called once on that same queue, so a caller that touches the interface must move to the main
// queue itself. The object is not captured and may go away meanwhile.
void EngineApplicationEngine::unlockKeyring(std::function<void(KeyringAccess)> completion) {
    platform::DispatchQueue::global()->async([completion = std::move(completion)] {
        const auto unlocked = platform::Keychain::create()->unlockDefaultCollection();
        if (unlocked) {
            // The outer test asked whether the call succeeded; this one reads the value it
            // returned. True gives unlocked, false gives open.
            completion(*unlocked ? KeyringAccess::unlocked : KeyringAccess::open);
            return;
        }
        log("Keyring unusable: " + unlocked.error().description());
        // Domain and code are matched together, as the same number may mean something else in
        // another domain. Every other failure is reported as missing.
        const bool locked = unlocked.error().is(platform::kKeychainErrorDomain,
                                                static_cast<std::int64_t>(platform::KeychainErrorCode::locked));
        completion(locked ? KeyringAccess::locked : KeyringAccess::missing);
    });
}
bool EngineApplicationEngine::isLoaded() const { return engine_->isLoaded(); }
void EngineApplicationEngine::load(std::function<void(bool)> completion) {
    engine_->load(std::move(completion));
}
void EngineApplicationEngine::invalidate() { engine_->invalidate(); }

// Gives a snapshot of four values, or nullopt when there is no settings module. Later changes do
// not reach the copy; they are told through preferencesDidChange().
std::optional<ApplicationSettings> EngineApplicationEngine::settings() const {
    const auto settings = engine_->settora();
    if (!settings) return std::nullopt;
    return ApplicationSettings{.shouldUseOptimalLocation = settings->shouldUseOptimalLocation(),
                               .shouldShowNotifications = settings->shouldShowNotifications(),
                               .shouldLaunchOnStartup = settings->shouldLaunchOnStartup(),
                               .currentLocation = settings->currentLocation()};
}

// Null means either no places module or no measurement for this identifier. Each success builds a
// new object, so comparing pointers does not tell whether the quality changed.
std::shared_ptr<facetta::QualityRepresentable> EngineApplicationEngine::quality(
    const std::string& identifier) const {
    const auto places = engine_->placora();
    if (!places) return nullptr;
    const auto measured = places->quality(identifier);
    if (!measured) return nullptr;
    return std::make_shared<facetta::ConnectionQualityRepresentation>(*measured);
}

bool EngineApplicationEngine::hasConnectionCommunicator() const {
    return engine_->connectionCommunicator() != nullptr;
}

// Without a communicator the answer is disconnected, the same as for an idle one;
// hasConnectionCommunicator() tells the two apart.
tessary::ConnectionState EngineApplicationEngine::connectionState() const {
    const auto communicator = engine_->connectionCommunicator();
    if (!communicator) return tessary::ConnectionState::disconnected;
    return communicator->connectionState();
}

// Does nothing, and reports nothing, when there is no communicator.
void EngineApplicationEngine::connect() {
    if (const auto communicator = engine_->connectionCommunicator()) communicator->connect();
}

void EngineApplicationEngine::disconnect(std::function<void()> completion) {
    if (const auto communicator = engine_->connectionCommunicator()) {
        communicator->disconnect(std::move(completion));
        return;
    }
    // With nothing to disconnect, the completion runs at once, before this method returns, so a
    // caller waiting on it still goes on. It must not be empty here, since calling an empty
    // std::function throws.
    completion();
}

void EngineApplicationEngine::validateAutoconnect() {
    if (const auto communicator = engine_->connectionCommunicator()) communicator->validateAutoconnect();
}

// Nullopt stands for no monitor and is given before the method returns. A monitor's answer is a
// plain bool, so false means it was asked and said no.
void EngineApplicationEngine::isKillSwitchEnabled(std::function<void(std::optional<bool>)> completion) {
    const auto monitor = engine_->killSwitchMonitor();
    if (!monitor) {
        completion(std::nullopt);
        return;
    }
    monitor->isEnabled([completion = std::move(completion)](bool enabled) { completion(enabled); });
}

void EngineApplicationEngine::findIP(
    std::function<void(std::expected<std::string, platform::Error>)> completion) {
    engine_->ipService()->findIP(std::move(completion));
}

void EngineApplicationEngine::obtainUpdateLinks(
    std::function<void(std::optional<std::vector<std::string>>)> completion) {
    engine_->updateInformationService()->obtainUpdateInfo(
        [completion = std::move(completion)](std::optional<parlon::UpdateInfo> info) {
            if (!info) {
                completion(std::nullopt);
                return;
            }
            // The info is the callback's own copy, so its links can be moved out. Nullopt is kept
            // for no info at all, and is not the same as an empty list.
            completion(std::move(info->urls));
        });
}

void EngineApplicationEngine::setAgreementDelegate(std::weak_ptr<AgreementServiceDelegate> delegate) {
    engine_->agreementService()->setDelegate(std::move(delegate));
}

}  // namespace tavrin
