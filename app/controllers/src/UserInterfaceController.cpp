/*
 * Drives the window, status menu and alerts through the shell, and turns clicks and window events
 * into requests for a weakly held delegate. Showing the window takes two steps on the main queue,
 * so code that needs it on screen passes a completion. The signed-in flag and the autoconnect flag
 * together limit autoconnect to one request per sign-in, whether the main screen's appearance or a
 * timer triggers it. Delayed blocks hold the controller weakly and do nothing once it is gone.
 */
#include "tavrin/UserInterfaceController.h"

#include <utility>

#include "platform/dispatch/DispatchQueue.h"
#include "tavrin/AgreementController.h"
#include "tavrin/ApplicationAlert.h"
#include "tavrin/InterfaceShell.h"

namespace tavrin {

namespace {

constexpr const char* kOpenTitle = "status_item.toggle_tavrin.open";
constexpr const char* kHideTitle = "status_item.toggle_tavrin.hide";

}  // namespace

facetta::ScreenState screenState(tessary::ConnectionState state) {
    switch (state) {
        case tessary::ConnectionState::connected:
            return facetta::ScreenState::on;
        case tessary::ConnectionState::disconnected:
            return facetta::ScreenState::off;
        case tessary::ConnectionState::connecting:
            return facetta::ScreenState::enabling;
        case tessary::ConnectionState::disconnecting:
            return facetta::ScreenState::disabling;
    }
    // The switch has no default, so a compiler can warn about a new state. This line answers for
    // values outside the enumeration.
    return facetta::ScreenState::off;
}

std::shared_ptr<UserInterfaceController> UserInterfaceController::create(
    std::shared_ptr<InterfaceShell> shell) {
    auto controller = std::make_shared<UserInterfaceController>(Private{}, std::move(shell));
    // This cannot move into the constructor, because the controller passes itself as a shared
    // pointer and none exists until make_shared returns.
    controller->agreementController_->setHelperAgreementService(controller);
    return controller;
}

UserInterfaceController::UserInterfaceController(Private, std::shared_ptr<InterfaceShell> shell)
    : shell_(std::move(shell)), agreementController_(AgreementController::create()) {}

void UserInterfaceController::request(UserInterfaceRequest request) {
    // Without a living delegate the request is dropped, not kept for later.
    if (const auto delegate = delegate_.lock()) delegate->userInterfaceControllerDidRequest(request);
}

bool UserInterfaceController::isWindowVisible() const { return shell_->isWindowVisible(); }

void UserInterfaceController::showWindow(std::function<void()> completion) {
    // The title changes in one main queue pass and the window comes up kActivationDelay later, so
    // the window is not yet visible when this method returns. The completion may be empty, and it
    // is not called if the controller dies in between.
    platform::DispatchQueue::main()->async([weak = weak_from_this(), completion = std::move(completion)] {
        const auto self = weak.lock();
        if (!self) return;
        self->shell_->setApplicationActionTitle(kHideTitle);
        platform::DispatchQueue::main()->asyncAfter(kActivationDelay, [weak, completion] {
            const auto later = weak.lock();
            if (!later) return;
            later->shell_->activateAndShowWindow();
            if (completion) completion();
        });
    });
}

void UserInterfaceController::start(StartMode mode) {
    // Accessory mode brings up no window, so the menu title has to offer opening it.
    if (mode == StartMode::accessory) {
        shell_->setApplicationActionTitle(kOpenTitle);
        return;
    }
    showWindow();
    if (mode == StartMode::onboarding) {
        shell_->selectOnboardingStory();
        shell_->selectStatusMenu(StatusMenu::unauthorized);
    }
}

void UserInterfaceController::showLoading() {
    shell_->selectStatusMenu(StatusMenu::loading);
    shell_->selectLoadingScreen();
}

void UserInterfaceController::showSignedIn() {
    isSignedIn_ = true;
    // Cleared before the application story is selected, so that a main screen appearing as a
    // result can already use this sign-in's one autoconnect.
    autoconnectConsidered_ = false;
    // The Wi-Fi rule "ask" is asked at the status item from now on; without it the question
    // would be answered "none" and never shown.
    agreementController_->setWLANAgreementService(shell_->wlanAgreementService());
    shell_->setupSignedIn();
    shell_->selectStatusMenu(StatusMenu::main);
    shell_->selectApplicationStory();
    if (isWindowVisible()) return;  // the main screen's appearance considers it
    // A hidden window's main screen may not appear, so a timer considers autoconnect instead. If
    // the user opens the window during the delay, whichever trigger comes second finds the flag
    // set.
    platform::DispatchQueue::main()->asyncAfter(kHiddenAutoconnectDelay, [weak = weak_from_this()] {
        if (const auto self = weak.lock()) self->autoconnectOnce();
    });
}

void UserInterfaceController::showSignedOut() {
    // Cleared first, so that an autoconnect timer still pending from the sign-in sends nothing.
    isSignedIn_ = false;
    shell_->selectAuthorizationStory();
    shell_->selectStatusMenu(StatusMenu::unauthorized);
    shell_->invalidateStatusItem();
    showWindow();
}

void UserInterfaceController::autoconnectOnce() {
    if (!isSignedIn_ || autoconnectConsidered_) return;
    // Set before the request goes out, so a call coming back in from the delegate cannot send a
    // second one.
    autoconnectConsidered_ = true;
    request({UserInterfaceRequest::Kind::autoconnect});
}

void UserInterfaceController::update(tessary::ConnectionState state) {
    const bool processing =
        state == tessary::ConnectionState::connecting || state == tessary::ConnectionState::disconnecting;
    shell_->showConnectionState(screenState(state), processing);
}

void UserInterfaceController::setupLocationButton(const LocationLabel& label) {
    shell_->setupLocationButton(label);
}
void UserInterfaceController::setupQuality(std::shared_ptr<facetta::QualityRepresentable> quality,
                                           bool hide) {
    shell_->setupQuality(std::move(quality), hide);
}
void UserInterfaceController::setupIP(const std::string& address) { shell_->setupIP(address); }
void UserInterfaceController::setupKillSwitch(bool running) { shell_->setupKillSwitch(running); }
void UserInterfaceController::setOnline(bool online) { shell_->setOnline(online); }

void UserInterfaceController::presentAlert(const ApplicationAlert& alert, std::function<void()> dismissed) {
    if (isWindowVisible()) {
        shell_->presentAlert(alert, std::move(dismissed));
        return;
    }
    // With the window hidden, the alert waits for the completion of showWindow, which runs after
    // the window has been activated. If the controller is gone by then, neither the alert nor the
    // dismissed handler runs.
    showWindow([weak = weak_from_this(), alert, dismissed = std::move(dismissed)] {
        if (const auto self = weak.lock()) self->shell_->presentAlert(alert, dismissed);
    });
}

void UserInterfaceController::requestHelperPermission(std::function<void(bool agreed)> answer) {
    showWindow();
    shell_->presentHelperSheet(std::move(answer));
}

void UserInterfaceController::statusItemDidSelect(StatusItem item) {
    switch (item) {
        case StatusItem::openApplication:
            // The entry is a toggle and goes by the window's real visibility, not by the title
            // last set.
            if (isWindowVisible()) {
                shell_->closeWindow();
            } else {
                showWindow();
            }
            return;
        case StatusItem::logIn:
            // The story is selected at once and the window follows later, so it opens on the
            // authorization screen.
            shell_->selectAuthorizationStory();
            showWindow();
            return;
        case StatusItem::toggleVPN:
            request({UserInterfaceRequest::Kind::toggleConnection, facetta::CoreEvent::Source::menu});
            return;
    }
}

void UserInterfaceController::vpnButtonClicked() {
    request({UserInterfaceRequest::Kind::toggleConnection, facetta::CoreEvent::Source::window});
}

void UserInterfaceController::touchBarToggled() {
    request({UserInterfaceRequest::Kind::toggleConnection, facetta::CoreEvent::Source::touchBar});
}

void UserInterfaceController::mainScreenDidAppear() { autoconnectOnce(); }

void UserInterfaceController::windowDidBecomeMain() {
    request({UserInterfaceRequest::Kind::windowDidBecomeMain});
}

void UserInterfaceController::windowWillClose() { shell_->setApplicationActionTitle(kOpenTitle); }

void UserInterfaceController::signOutChosen() {
    showWindow();
    // Sent straight away, before the window queued above has come up.
    request({UserInterfaceRequest::Kind::signOut});
}

}  // namespace tavrin
