#include "tavrin/ApplicationController.h"

#include <algorithm>
#include <utility>

#include "facetta/UIAnalitycsManagement.h"
#include "platform/dispatch/DispatchQueue.h"
#include "tavrin/AgreementController.h"
#include "tavrin/ApplicationScreens.h"
#include "tavrin/ApplicationTraceCategory.h"
#include "tavrin/FootprintStorage.h"
#include "tavrin/NetworkFailureAlert.h"
#include "tavrin/Updater.h"
#include "tavrin/Watchman.h"

namespace tavrin {

namespace {

using tessary::ConnectionState;
using Source = facetta::CoreEvent::Source;

// The states of a tunnel found running when the modules loaded (the program started again over
// it) carry the number of no start (tessary/ConnectionAttempt.h).
constexpr std::uint64_t kFoundAttempt = 0;

bool contains(const std::vector<settora::PreferenceKey>& keys, settora::PreferenceKey key) {
    return std::ranges::find(keys, key) != keys.end();
}

// Runs `body` on the main queue while the controller lives.
template <class Body>
void onMainQueue(const std::weak_ptr<ApplicationController>& weak, Body body) {
    platform::DispatchQueue::main()->async([weak, body = std::move(body)]() mutable {
        if (const auto self = weak.lock()) body(*self);
    });
}

}  // namespace

std::shared_ptr<ApplicationController> ApplicationController::create(ApplicationControllerContext context) {
    return std::make_shared<ApplicationController>(Private{}, std::move(context));
}

ApplicationController::ApplicationController(Private, ApplicationControllerContext context)
    : context_(std::move(context)) {}

void ApplicationController::send(const facetta::CoreEvent& event) const {
    if (const auto analytics = context_.analytics.lock()) analytics->send(event);
}

void ApplicationController::checkVersion() {
    const auto oldVersion = applicationPreferences_.oldVersion();
    if (!oldVersion || *oldVersion == context_.buildNumber) return;
    send(facetta::CoreEvent::updateFrom(*oldVersion));
    applicationPreferences_.setOldVersion(context_.buildNumber);
}

void ApplicationController::start() {
    // Here, not when made: only now do the analytics back-ends run, so the event leaves the machine.
    checkVersion();
    const std::weak_ptr<ApplicationController> weak = weak_from_this();
    context_.engine->setObserver(weak);
    context_.engine->setNetworkErrorHandler([weak](const platform::Error& error) {
        const auto alert = networkFailureAlert(error);
        if (!alert) return;
        onMainQueue(weak, [alert = *alert](ApplicationController& self) { self.showNetworkAlert(alert); });
    });
    onMainQueue(weak, [](ApplicationController& self) { self.launch(); });
}

void ApplicationController::launch() {
    if (applicationPreferences_.isOnboardingPresented()) {
        StartMode mode = StartMode::regular;
        const bool byAgent = context_.desktop->launchedByAgent();
        // Without a tray host the status icon shows nowhere: a start without the window would
        // leave no way to the program.
        if (byAgent && context_.desktop->hasStatusIcon()) {
            context_.desktop->makeAccessory();
            mode = StartMode::accessory;
        }
        send(facetta::CoreEvent::sessionStart(byAgent));
        context_.engine->reloadUser();
        context_.screens->start(mode);
        return;
    }
    send(facetta::CoreEvent::firstLaunch());
    context_.desktop->openThankYouPage();
    platform::DispatchQueue::main()->asyncAfter(kOnboardingDelay, [weak = weak_from_this()] {
        if (const auto self = weak.lock()) self->context_.screens->start(StartMode::onboarding);
    });
}

void ApplicationController::userAvailabilityDidChange(bool available) {
    if (!available) {
        setupSignedOutState();
        return;
    }
    send(facetta::CoreEvent::userLoaded());
    if (context_.engine->isLoaded()) return;
    setupLoadingState();
    context_.engine->load([weak = weak_from_this()](bool loaded) {
        onMainQueue(weak, [loaded](ApplicationController& self) {
            if (loaded) {
                self.setupSignedInState();
            } else {
                self.setupSignedOutState();
            }
        });
    });
}

void ApplicationController::setupLoadingState() {
    log("Setup Loading State");
    isSignedOut_ = false;
    context_.screens->showLoading();
}

void ApplicationController::setupSignedInState() {
    log("Setup Signed In State");
    isSignedOut_ = false;
    // A run that reached the account has no keyring to ask about.
    keyringAsked_ = true;
    Watchman::shared()->footprintStorage()->add("User Signed In", ApplicationTraceCategory::auth);
    // One lookup for the whole signed-in session: a lookup per state change would build a
    // location tree and leave an observer behind each time.
    locationLookup_ = context_.makeLocationLookup ? context_.makeLocationLookup() : nullptr;
    if (context_.updater) context_.updater->checkUpdateInformation();
    context_.engine->observeSignedInModules(true);
    context_.screens->showSignedIn();
    context_.engine->setAgreementDelegate(context_.screens->agreementController());
    updateLocationButton();
    // A tunnel that runs already is up and watched as any attempt: its drop is announced and
    // the address it showed goes with it. What an earlier session heard is no longer.
    const ConnectionState found = context_.engine->connectionState();
    watchedAttempt_.reset();
    endedThrough_.reset();
    tunnelUp_ = false;
    follow(found, kFoundAttempt);
    updateConnectionState(found);
    const auto settings = context_.engine->settings();
    if (settings && settings->shouldLaunchOnStartup) {
        context_.desktop->addAgent();
    } else {
        context_.desktop->removeAgent();
    }
    refreshPublicAddress();
    obtainUpdateLinks();
    log("Set sign in state");
}

void ApplicationController::obtainUpdateLinks() {
    if (!context_.updater) return;
    context_.engine->obtainUpdateLinks(
        [weak = weak_from_this()](std::optional<std::vector<std::string>> links) {
            // No answer, or an empty one, keeps the feeds the updater has: none would stop its checks.
            if (!links || links->empty()) return;
            onMainQueue(weak, [links = std::move(*links)](ApplicationController& self) {
                self.context_.updater->setUpdateLinks(links);
            });
        });
}

void ApplicationController::setupSignedOutState() {
    log("Setup Signed Out State");
    Watchman::shared()->footprintStorage()->add("User Signed Out", ApplicationTraceCategory::auth);
    const auto finish = [weak = weak_from_this()] {
        onMainQueue(weak, [](ApplicationController& self) {
            self.context_.engine->observeSignedInModules(false);
            self.isSignedOut_ = true;
            if (self.keyringAsked_) {
                self.context_.screens->showSignedOut();
            } else {
                self.askKeyringThenOfferSignIn();
            }
            self.context_.engine->invalidate();
            self.locationLookup_.reset();
            self.updateConnectionState(ConnectionState::disconnected);
        });
    };
    if (context_.engine->hasConnectionCommunicator()) {
        endAttemptsHeardOf();
        context_.engine->disconnect(finish);
    } else {
        finish();
    }
}

// The account's tokens live in the Secret Service: a locked or missing keyring reads as no user.
// Before the sign-in is offered at start, the keyring is asked to unlock, and the person is told
// when it stays locked or is not there; nothing of the account is touched either way.
void ApplicationController::askKeyringThenOfferSignIn() {
    keyringAsked_ = true;
    context_.engine->unlockKeyring([weak = weak_from_this()](KeyringAccess access) {
        onMainQueue(weak, [access](ApplicationController& self) {
            // A user found meanwhile is loading or signed in: no sign-in to offer.
            if (!self.isSignedOut_) return;
            self.context_.screens->showSignedOut();
            switch (access) {
                case KeyringAccess::open:
                    return;
                case KeyringAccess::unlocked:
                    log("Keyring unlocked: reading the account again");
                    self.context_.engine->reloadUser();
                    return;
                case KeyringAccess::locked:
                    log("Keyring locked: the account cannot be read");
                    self.context_.screens->presentAlert(ApplicationAlert::keyringLocked(), {});
                    return;
                case KeyringAccess::missing:
                    log("Keyring missing: the account cannot be read");
                    self.context_.screens->presentAlert(ApplicationAlert::keyringMissing(), {});
                    return;
            }
        });
    });
}

void ApplicationController::toggleConnection(Source source) {
    const ConnectionState state = context_.engine->connectionState();
    if (state == ConnectionState::disconnected) send(facetta::CoreEvent::clickConnectButton(source));
    if (state == ConnectionState::connected) send(facetta::CoreEvent::clickDisconnectButton(source));
    if (!context_.engine->hasConnectionCommunicator()) {
        log("Manager absent :cry:");
        return;
    }
    switch (state) {
        case ConnectionState::disconnected:
            context_.engine->connect();
            return;
        case ConnectionState::disconnecting:
            return;
        case ConnectionState::connected:
        case ConnectionState::connecting:
            endAttemptsHeardOf();
            context_.engine->disconnect([weak = weak_from_this()] {
                onMainQueue(weak, [](ApplicationController& self) { self.refreshPublicAddress(); });
            });
            return;
    }
}

void ApplicationController::userInterfaceControllerDidRequest(const UserInterfaceRequest& request) {
    switch (request.kind) {
        case UserInterfaceRequest::Kind::toggleConnection:
            toggleConnection(request.source);
            return;
        case UserInterfaceRequest::Kind::signOut:
            signOut();
            return;
        case UserInterfaceRequest::Kind::windowDidBecomeMain:
            windowDidBecomeMain();
            return;
        case UserInterfaceRequest::Kind::autoconnect:
            autoconnect();
            return;
    }
}

void ApplicationController::signOut() { context_.engine->signOut(); }

void ApplicationController::windowDidBecomeMain() {
    if (context_.engine->hasUser() && context_.engine->connectionState() != ConnectionState::connecting) {
        context_.engine->deviceAlive();
    }
}

void ApplicationController::autoconnect() {
    if (context_.engine->isLoaded()) context_.engine->validateAutoconnect();
}

void ApplicationController::refreshUser() { context_.engine->reloadUser(); }

void ApplicationController::prepareToQuit(std::function<void()> done) {
    const ConnectionState state = context_.engine->connectionState();
    if (context_.engine->hasConnectionCommunicator() &&
        (state == ConnectionState::connecting || state == ConnectionState::connected)) {
        endAttemptsHeardOf();
        context_.engine->disconnect(
            [done = std::move(done)] { platform::DispatchQueue::main()->async([done] { done(); }); });
        return;
    }
    done();
}

void ApplicationController::endAttemptsHeardOf() {
    endedThrough_ = newestAttempt_;
    watchedAttempt_.reset();
}

ApplicationController::Transition ApplicationController::follow(ConnectionState state,
                                                                std::uint64_t attempt) {
    newestAttempt_ = std::max(newestAttempt_, attempt);
    const bool endedByUser = endedThrough_ && attempt <= *endedThrough_;
    // The end of an attempt seen under way that the user did not end: a drop, a failed connect,
    // or the failed new attempt of a reconnect for a protocol or location change. The end of the
    // tunnel a change replaced belongs to an older attempt, whenever it is reported. An attempt
    // first heard connected (a tunnel found running) is under way as well.
    Transition transition;
    switch (state) {
        case ConnectionState::connecting:
            if (!endedByUser) watchedAttempt_ = attempt;
            break;
        case ConnectionState::connected:
            if (!endedByUser && (!watchedAttempt_ || *watchedAttempt_ < attempt)) watchedAttempt_ = attempt;
            break;
        case ConnectionState::disconnected:
            transition.attemptEnded = watchedAttempt_ == attempt;
            if (transition.attemptEnded) watchedAttempt_.reset();
            break;
        case ConnectionState::disconnecting:
            break;
    }
    transition.tunnelEnded = state == ConnectionState::disconnected && tunnelUp_;
    tunnelUp_ = state == ConnectionState::connected || (tunnelUp_ && !transition.tunnelEnded);
    if (state == ConnectionState::connected) lookedAgainWhileUp_ = false;
    return transition;
}

void ApplicationController::connectionStateDidChange(ConnectionState state, std::uint64_t attempt) {
    const auto [attemptEnded, tunnelEnded] = follow(state, attempt);
    if (state == ConnectionState::disconnected || state == ConnectionState::connecting) {
        const auto settings = context_.engine->settings();
        if (settings && settings->shouldUseOptimalLocation) updateLocationButton();
    }
    const auto notice = ++noticesAsked_;
    context_.engine->isKillSwitchEnabled(
        [weak = weak_from_this(), state, attemptEnded, notice](std::optional<bool> on) {
            if (!on) return;
            onMainQueue(weak, [state, attemptEnded, notice, on = *on](ApplicationController& self) {
                const auto settings = self.context_.engine->settings();
                if (!settings || !settings->shouldShowNotifications) return;
                const bool connected = state == ConnectionState::connected;
                if (!(connected || attemptEnded) || notice < self.newestNoticePosted_) return;
                self.newestNoticePosted_ = notice;
                self.context_.desktop->postConnectionNotification(connected, on);
            });
        });
    // The address shown came through the tunnel that just ended: it is no longer the person's.
    if (tunnelEnded) context_.screens->setupIP({});
    updateConnectionState(state);
    if (tunnelEnded || attemptEnded) refreshPublicAddress();
}

void ApplicationController::connectionWillReconnect() { endAttemptsHeardOf(); }

void ApplicationController::updateConnectionState(ConnectionState state) {
    context_.screens->update(state);
    if (state == ConnectionState::connected) refreshPublicAddress();
}

void ApplicationController::refreshPublicAddress() {
    const auto lookup = ++addressLookups_;
    addressLookup_ = AddressLookup::asking;
    lookAgainOnFailure_ = false;
    context_.engine->findIP(
        [weak = weak_from_this(), lookup](std::expected<std::string, platform::Error> address) {
            if (!address) log(address.error().description());
            onMainQueue(weak, [found = address.has_value(), address = address.value_or(std::string()),
                               lookup](ApplicationController& self) {
                if (lookup != self.addressLookups_) return;
                self.addressLookup_ = found ? AddressLookup::answered : AddressLookup::failed;
                self.context_.screens->setupIP(address);
                if (found) return;
                if (std::exchange(self.lookAgainOnFailure_, false)) {
                    self.refreshPublicAddress();
                    return;
                }
                // Asked as a tunnel came up, a look-up may meet its routes still being set: once
                // more a little later, while that tunnel is up.
                if (self.tunnelUp_ && !std::exchange(self.lookedAgainWhileUp_, true)) {
                    platform::DispatchQueue::main()->asyncAfter(
                        kLookAgainWhileUp, [weak = self.weak_from_this(), lookup] {
                            const auto again = weak.lock();
                            if (again && again->tunnelUp_ && lookup == again->addressLookups_)
                                again->refreshPublicAddress();
                        });
                }
            });
        });
}

void ApplicationController::lookAgainAfterFailure() {
    switch (addressLookup_) {
        case AddressLookup::failed:
            refreshPublicAddress();
            return;
        case AddressLookup::asking:
            // The look-up under way may have met the cause: should it fail, once more.
            lookAgainOnFailure_ = true;
            return;
        case AddressLookup::answered:
            return;
    }
}

void ApplicationController::networkDidChange() { lookAgainAfterFailure(); }

void ApplicationController::killSwitchDidChange(bool enabled) {
    context_.screens->setupKillSwitch(enabled);
    // A look-up the block held back may pass now.
    if (!enabled) lookAgainAfterFailure();
}

// The person asked for a block that is not there: the window says so (one alert at a time, as a
// connect may ask twice), and so does a notification where the person takes them.
void ApplicationController::killSwitchDidFailToEnable() {
    log("Kill switch could not be turned on");
    const auto settings = context_.engine->settings();
    if (settings && settings->shouldShowNotifications) context_.desktop->postKillSwitchFailureNotification();
    showNetworkAlert(ApplicationAlert::killSwitchFailed());
}

void ApplicationController::preferencesDidChange(const std::vector<settora::PreferenceKey>& keys) {
    using Key = settora::PreferenceKey;
    if (contains(keys, Key::shouldLaunchOnStartup)) {
        const auto settings = context_.engine->settings();
        if (settings && settings->shouldLaunchOnStartup) {
            context_.desktop->addAgent();
        } else {
            context_.desktop->removeAgent();
        }
    }
    // A change of protocol or location ends the attempts heard of only once the engine says it
    // reconnects for it (connectionWillReconnect): a change it does not act on leaves the running
    // tunnel watched.
    if (contains(keys, Key::shouldUseOptimalLocation) || contains(keys, Key::currentLocation)) {
        updateLocationButton();
    }
}

void ApplicationController::qualitiesDidChange() { updateQuality(); }

void ApplicationController::qualityDidChange(const std::string& identifier) {
    const auto settings = context_.engine->settings();
    if (settings && settings->currentLocation == identifier) updateQuality();
}

void ApplicationController::updateLocationButton() {
    const auto settings = context_.engine->settings();
    if (!settings || !locationLookup_) return;
    if (settings->shouldUseOptimalLocation &&
        context_.engine->connectionState() == ConnectionState::disconnected) {
        context_.screens->setupLocationButton(locationLookup_->optimalLocation());
        updateQuality();
        return;
    }
    if (const auto region = locationLookup_->region(settings->currentLocation)) {
        LocationLabel label;
        if (settings->shouldUseOptimalLocation) {
            label = locationLookup_->optimalLocation();
            label.subtitle = region->definition;
        } else {
            label = {region->countryName, region->name, region->icon};
        }
        context_.screens->setupLocationButton(label);
    }
    updateQuality();
}

void ApplicationController::updateQuality() {
    const auto settings = context_.engine->settings();
    if (!settings || !context_.engine->hasConnectionCommunicator()) return;
    if (settings->shouldUseOptimalLocation &&
        context_.engine->connectionState() == ConnectionState::disconnected) {
        context_.screens->setupQuality(nullptr, true);
        return;
    }
    context_.screens->setupQuality(context_.engine->quality(settings->currentLocation), false);
}

void ApplicationController::applicationStateDidChange(tessary::ApplicationState state) {
    log("API state changed on: " + state.description());
    context_.screens->setOnline(state.sessionState != tessary::SessionState::pending);
}

void ApplicationController::showAlert(const ApplicationAlert& alert) {
    context_.screens->presentAlert(alert, {});
}

void ApplicationController::showNetworkAlert(const ApplicationAlert& alert) {
    // Errors come in bursts (every failed request of a rotation pass): one alert at a time.
    if (isNetworkAlertShown_) return;
    isNetworkAlertShown_ = true;
    context_.screens->presentAlert(alert, [weak = weak_from_this()] {
        if (const auto self = weak.lock()) self->isNetworkAlertShown_ = false;
    });
}

}  // namespace tavrin
