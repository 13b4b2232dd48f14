#include "tavrin/ApplicationController.h"

#include <algorithm>
#include <utility>

#include "facetta/UIAnalitycsManagement.h"
#include "platform/dispatch/DispatchQueue.h"
#include "tavrin/AgreementController.h"
#include "tavrin/ApplicationScreens.h"
#include "tavrin/ApplicationTraceCategory.h"
#include "tavrin/FootprintStorage.h"
#include "tavrin/Updater.h"
#include "tavrin/Watchman.h"

namespace tavrin {

namespace {

using tessary::ConnectionState;
using Source = facetta::CoreEvent::Source;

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
    context_.engine->setNetworkErrorHandler(
        [weak] { onMainQueue(weak, [](ApplicationController& self) { self.showNoInternetAlert(); }); });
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
    context_.screens->showLoading();
}

void ApplicationController::setupSignedInState() {
    log("Setup Signed In State");
    Watchman::shared()->footprintStorage()->add("User Signed In", ApplicationTraceCategory::auth);
    // One lookup for the whole signed-in session: a lookup per state change would build a
    // location tree and leave an observer behind each time.
    locationLookup_ = context_.makeLocationLookup ? context_.makeLocationLookup() : nullptr;
    if (context_.updater) context_.updater->checkUpdateInformation();
    context_.engine->observeSignedInModules(true);
    context_.screens->showSignedIn();
    context_.engine->setAgreementDelegate(context_.screens->agreementController());
    updateLocationButton();
    updateConnectionState(context_.engine->connectionState());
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
            self.context_.screens->showSignedOut();
            self.context_.engine->invalidate();
            self.locationLookup_.reset();
            self.updateConnectionState(ConnectionState::disconnected);
        });
    };
    if (context_.engine->hasConnectionCommunicator()) {
        context_.engine->disconnect(finish);
    } else {
        finish();
    }
}

void ApplicationController::toggleConnection(Source source) {
    const ConnectionState state = context_.engine->connectionState();
    if (state == ConnectionState::disconnected) send(facetta::CoreEvent::clickConnectButton(source));
    if (state == ConnectionState::connected) send(facetta::CoreEvent::clickDisconnectButton(source));
    if (!context_.engine->hasConnectionCommunicator()) {
        log("Manager absent :cry:");
        return;
    }
    isReconnectingForChange_ = false;
    switch (state) {
        case ConnectionState::disconnected:
            context_.engine->connect();
            return;
        case ConnectionState::disconnecting:
            return;
        case ConnectionState::connected:
        case ConnectionState::connecting:
            shouldNotifyOnDisconnect_ = false;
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
        shouldNotifyOnDisconnect_ = false;
        isReconnectingForChange_ = false;
        context_.engine->disconnect(
            [done = std::move(done)] { platform::DispatchQueue::main()->async([done] { done(); }); });
        return;
    }
    done();
}

void ApplicationController::connectionStateDidChange(ConnectionState state) {
    const bool wasNotifying = shouldNotifyOnDisconnect_;
    // The reconnect's new attempt may report its start before the old tunnel reports its end: only
    // once it has connected is a disconnection a drop again.
    if (state == ConnectionState::connected && isReconnectingForChange_) {
        isReconnectingForChange_ = false;
        shouldNotifyOnDisconnect_ = true;
    }
    if (state == ConnectionState::disconnected || state == ConnectionState::connecting) {
        shouldNotifyOnDisconnect_ = state == ConnectionState::connecting && !isReconnectingForChange_;
        const auto settings = context_.engine->settings();
        if (settings && settings->shouldUseOptimalLocation) updateLocationButton();
    }
    context_.engine->isKillSwitchEnabled(
        [weak = weak_from_this(), state, wasNotifying](std::optional<bool> on) {
            if (!on) return;
            onMainQueue(weak, [state, wasNotifying, on = *on](ApplicationController& self) {
                const auto settings = self.context_.engine->settings();
                if (!settings || !settings->shouldShowNotifications) return;
                if (state == ConnectionState::connected) {
                    self.context_.desktop->postConnectionNotification(true, on);
                } else if (state == ConnectionState::disconnected && wasNotifying) {
                    self.context_.desktop->postConnectionNotification(false, on);
                }
            });
        });
    updateConnectionState(state);
}

void ApplicationController::updateConnectionState(ConnectionState state) {
    context_.screens->update(state);
    if (state == ConnectionState::connected ||
        (state == ConnectionState::disconnected && shouldNotifyOnDisconnect_)) {
        refreshPublicAddress();
    }
}

void ApplicationController::refreshPublicAddress() {
    context_.engine->findIP([weak = weak_from_this()](std::expected<std::string, platform::Error> address) {
        if (!address) {
            log(address.error().description());
            return;
        }
        onMainQueue(weak, [address = *address](ApplicationController& self) {
            self.context_.screens->setupIP(address);
        });
    });
}

void ApplicationController::killSwitchDidChange(bool enabled) { context_.screens->setupKillSwitch(enabled); }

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
    // A change of protocol or location reconnects: that is no disconnection to announce.
    const bool location =
        contains(keys, Key::shouldUseOptimalLocation) || contains(keys, Key::currentLocation);
    if (location) updateLocationButton();
    if (location || contains(keys, Key::vpnProtocol)) {
        shouldNotifyOnDisconnect_ = false;
        const ConnectionState state = context_.engine->connectionState();
        isReconnectingForChange_ =
            state == ConnectionState::connecting || state == ConnectionState::connected;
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

void ApplicationController::showNoInternetAlert() {
    // Errors come in bursts (every failed request of a rotation pass): one alert at a time.
    if (isNoInternetAlertShown_) return;
    isNoInternetAlertShown_ = true;
    context_.screens->presentAlert(ApplicationAlert::noInternetConnection(), [weak = weak_from_this()] {
        if (const auto self = weak.lock()) self->isNoInternetAlertShown_ = false;
    });
}

}  // namespace tavrin
