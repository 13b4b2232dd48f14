/*
 * Carries out the controller's requests on the main window, the status item, the dock and the
 * panes, and turns their callbacks into controller calls. Requests for the main screen go through
 * makeWindow, so the first of them builds the window, hidden, and wires its callbacks. The
 * signed-in setup makes the panes once, then hands the same two view models to the status menu,
 * the panes and the touch bar. Stored callbacks that lead back to the shell hold it weakly and
 * lock it, and then the controller, when they fire, so a late event finds nothing to call instead
 * of a dead object.
 */
#include "tavrin/FacettaInterfaceShell.h"

#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QObject>
#include <utility>

#include "acctora/UserService.h"
#include "bedrune/Logger.h"
#include "facetta/AccountDetailsViewController.h"
#include "facetta/AccountViewModel.h"
#include "facetta/AdvancedPreferencesViewController.h"
#include "facetta/AlertPresenter.h"
#include "facetta/ApplicationPreferences.h"
#include "facetta/ApplicationScreenTouchBarController.h"
#include "facetta/AuthorizationTabViewController.h"
#include "facetta/Configuration.h"
#include "facetta/CoreEvent.h"
#include "facetta/DockTileManager.h"
#include "facetta/DockTileWindowIcon.h"
#include "facetta/GeneralPreferencesViewController.h"
#include "facetta/Links.h"
#include "facetta/Localized.h"
#include "facetta/LocationsViewController.h"
#include "facetta/Open.h"
#include "facetta/PopoverController.h"
#include "facetta/PrivacyPreferencesViewController.h"
#include "facetta/RootViewController.h"
#include "facetta/RootWindow.h"
#include "facetta/RootWindowController.h"
#include "facetta/StatusItemWidget.h"
#include "facetta/SupportViewsManager.h"
#include "facetta/UIAnalitycsManagement.h"
#include "facetta/UserInterfaceProvider.h"
#include "facetta/ViewModelProvider.h"
#include "tavrin/ApplicationAlert.h"
#include "tavrin/ApplicationTraceCategory.h"
#include "tavrin/EngineContainer.h"
#include "tavrin/StatusItemWLANAgreement.h"
#include "tavrin/UserInterfaceController.h"
#include "tavrin/Watchman.h"

namespace tavrin {

namespace {

// Tells of the window going away: closing only hides it, and the window manager may hide it too.
class WindowHideWatcher final : public QObject {
public:
    // `hidden` must hold a function: the filter calls it without a check.
    explicit WindowHideWatcher(std::function<void()> hidden) : hidden_(std::move(hidden)) {}

protected:
    // Returning false lets the window go on to handle the event itself; the watcher just listens.
    // It reacts to the hide rather than the close event, which covers both ways of going away.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Hide && watched->isWidgetType()) hidden_();
        return false;
    }

private:
    const std::function<void()> hidden_;
};

// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// new kind. The no-connection case breaks out to the final return, which also serves as the result
// for a value outside the enumeration.
facetta::AlertPresenter::Alert presentedAlert(const ApplicationAlert& alert) {
    switch (alert.kind) {
        case ApplicationAlert::Kind::resetPassword:
            return facetta::AlertPresenter::ResetPassword{QString::fromStdString(alert.email)};
        case ApplicationAlert::Kind::serviceUnreachable:
            return facetta::AlertPresenter::Offline{};
        case ApplicationAlert::Kind::keyringLocked:
            return facetta::AlertPresenter::Custom{facetta::localized("alert.keyring_locked.title"),
                                                   facetta::localized("alert.keyring_locked.message")};
        case ApplicationAlert::Kind::keyringMissing:
            return facetta::AlertPresenter::Custom{facetta::localized("alert.keyring_missing.title"),
                                                   facetta::localized("alert.keyring_missing.message")};
        case ApplicationAlert::Kind::killSwitchFailed:
            return facetta::AlertPresenter::Custom{facetta::localized("alert.killswitch_failed.title"),
                                                   facetta::localized("alert.killswitch_failed.message")};
        case ApplicationAlert::Kind::noInternetConnection:
            break;
    }
    return facetta::AlertPresenter::NoInternetConnection{};
}

// Built like presentedAlert: the main menu is the final return, so a value outside the enumeration
// also gives the main menu.
facetta::StatusItemController::Menu statusItemMenu(StatusMenu menu) {
    switch (menu) {
        case StatusMenu::loading:
            return facetta::StatusItemController::Menu::loading;
        case StatusMenu::unauthorized:
            return facetta::StatusItemController::Menu::unauthorized;
        case StatusMenu::main:
            break;
    }
    return facetta::StatusItemController::Menu::main;
}

// A missing link opens nothing and reports nothing; the callers send their analytics event either
// way.
void openLink(const std::optional<platform::URL>& link) {
    if (link) facetta::open(link->absoluteString());
}

}  // namespace

// The delegates are set here and not in the constructor, because weak_from_this is empty until the
// shared pointer owns the object. Being weak, they don't keep the shell alive.
std::shared_ptr<FacettaInterfaceShell> FacettaInterfaceShell::create(Services services) {
    auto shell = std::make_shared<FacettaInterfaceShell>(Private{}, std::move(services));
    shell->statusItemController()->setDelegate(shell->weak_from_this());
    if (shell->services_.updater) shell->services_.updater->setDelegate(shell->weak_from_this());
    return shell;
}

// Members are built in the order the header declares them, and three steps rely on it: provider_
// reads analytics from services_, since the parameter has been moved from by then; dockManager_
// takes the view of dockIcon_; and wlanAgreement_ keeps a reference to the widget in statusItem_.
FacettaInterfaceShell::FacettaInterfaceShell(Private, Services services)
    : services_(std::move(services)),
      provider_(facetta::UserInterfaceProvider::create(services_.analytics)),
      viewModels_(facetta::ViewModelProvider::create()),
      dockIcon_(std::make_unique<facetta::DockTileWindowIcon>()),
      dockManager_(facetta::DockTileManager::create(dockIcon_->view())),
      supportViewsManager_(facetta::SupportViewsManager::create()),
      statusItem_(std::make_unique<facetta::StatusItemWidget>()),
      wlanAgreement_(std::make_shared<StatusItemWLANAgreement>(*statusItem_)) {
    statusItemController()->setQuitAction(services_.quit);
    // Dereferences the engine without a check, so a shell can't be made without one.
    statusItemController()->setDeviceInformationService(services_.engine->deviceInformationService());
}

FacettaInterfaceShell::~FacettaInterfaceShell() {
    // The watcher first: the window's last hide must not call back into a shell being torn down.
    if (window_ && windowWatcher_) window_->removeEventFilter(windowWatcher_.get());
}

const std::shared_ptr<facetta::StatusItemController>& FacettaInterfaceShell::statusItemController() const {
    return statusItem_->controller();
}

// Wires the root and its callbacks before the window is built around them, so nothing the window
// does at first is missed. The callbacks are stored in objects the shell owns; a strong capture
// would form a cycle and the shell would never be destroyed.
void FacettaInterfaceShell::makeWindow() {
    if (window_) return;
    rootWindowController_ = provider_->rootWindowController();
    const auto& root = rootWindowController_->contentViewController();
    root->setAnalyticsManager(services_.analytics);
    root->setConditionManager(std::make_shared<facetta::ApplicationPreferences>());
    root->mainScreenViewController()->setDelegate(weak_from_this());
    const std::weak_ptr<FacettaInterfaceShell> weak = weak_from_this();
    // This pair keeps the status item informed while a sheet is open. The two must stay matched:
    // without the end action the flag would remain true after the sheet has closed.
    rootWindowController_->beginSheetAction = [weak] {
        if (const auto self = weak.lock()) self->statusItemController()->setIsSheetPresented(true);
    };
    rootWindowController_->endSheetAction = [weak] {
        if (const auto self = weak.lock()) self->statusItemController()->setIsSheetPresented(false);
    };
    // Two locks are needed, as the shell and the controller end independently. With either gone
    // the event is dropped.
    rootWindowController_->becomeMainAction = [weak] {
        const auto self = weak.lock();
        if (!self) return;
        if (const auto controller = self->controller_.lock()) controller->windowDidBecomeMain();
    };
    window_ = std::make_unique<facetta::RootWindow>(rootWindowController_);
    // Runs for any hide of the window, not just one that closeWindow started, so windowWillClose
    // can reach the controller without a request from it.
    windowWatcher_ = std::make_unique<WindowHideWatcher>([weak] {
        const auto self = weak.lock();
        if (!self) return;
        if (const auto controller = self->controller_.lock()) controller->windowWillClose();
    });
    // Qt doesn't take ownership of an event filter, so windowWatcher_ keeps it alive for as long
    // as it is installed.
    window_->installEventFilter(windowWatcher_.get());
}

facetta::RootWindow& FacettaInterfaceShell::window() {
    makeWindow();
    return *window_;
}

// Also the way to the main screen for the rest of the class, which is why calls such as setupIP
// work before the window was ever shown.
const std::shared_ptr<facetta::RootViewController>& FacettaInterfaceShell::rootViewController() {
    makeWindow();
    return rootWindowController_->contentViewController();
}

facetta::ApplicationScreenViewController& FacettaInterfaceShell::mainScreen() {
    return *rootViewController()->mainScreenViewController();
}

// A minimised window counts as visible. The test on window_ comes first and makes nothing, so
// asking before first use gives false and builds no window.
bool FacettaInterfaceShell::isWindowVisible() const {
    return window_ && (window_->isVisible() || window_->isMinimized());
}

void FacettaInterfaceShell::activateAndShowWindow() {
    dockManager_->display();
    auto& shown = window();
    // show() alone keeps the minimised state, so a minimised window has to be restored first.
    // raise() then puts it above its siblings and activateWindow() asks for the keyboard focus.
    if (shown.isMinimized()) shown.showNormal();
    shown.show();
    shown.raise();
    shown.activateWindow();
    // The support log then says when the window came up; the start-up benchmark waits for it.
    bedrune::Logger::log(std::string(kWindowShownLine));
}

void FacettaInterfaceShell::closeWindow() {
    // The hide that follows reaches the watcher, so the controller's windowWillClose can run while
    // the controller is still inside this call.
    if (window_) window_->close();
}

// The four story calls build the window if needed but don't show it, so the page can be chosen
// before activateAndShowWindow brings it up.
void FacettaInterfaceShell::selectOnboardingStory() { rootViewController()->selectOnboardingStory(); }
void FacettaInterfaceShell::selectAuthorizationStory() { rootViewController()->selectAuthorizationStory(); }
void FacettaInterfaceShell::selectApplicationStory() { rootViewController()->selectApplicationStory(); }
void FacettaInterfaceShell::selectLoadingScreen() { rootViewController()->selectLoadingScreen(); }

// `key` is a localisation key, not the text to show; it is looked up here.
void FacettaInterfaceShell::setApplicationActionTitle(const std::string& key) {
    statusItemController()->setupApplicationActionTitle(facetta::localized(key));
}

void FacettaInterfaceShell::selectStatusMenu(StatusMenu menu) {
    statusItemController()->selectMenu(statusItemMenu(menu));
}

void FacettaInterfaceShell::invalidateStatusItem() { statusItemController()->invalidate(); }

// `processing` goes to the panes, while `state` goes to the main screen, the status item and the
// dock. Before the first sign-in the pane pointers are null and are skipped; the main screen is
// made on demand, so it needs no such test.
void FacettaInterfaceShell::showConnectionState(facetta::ScreenState state, bool processing) {
    if (locationsViewController_) locationsViewController_->setProcessing(processing);
    if (generalPreferencesViewController_) generalPreferencesViewController_->setProcessing(processing);
    if (advancedPreferencesViewController_) advancedPreferencesViewController_->setProcessing(processing);
    if (privacyPreferencesViewController_) privacyPreferencesViewController_->setProcessing(processing);
    mainScreen().setupVPNState(state);
    statusItemController()->setCurrentState(state);
    dockManager_->setState(state);
}

void FacettaInterfaceShell::makePanes() {
    // On a second sign-in the same panes are reused. Returning here also keeps the sign-out
    // handler below from being registered twice.
    if (locationsViewController_) return;
    locationsViewController_ = provider_->locationsViewController();
    generalPreferencesViewController_ = provider_->generalPeferencesViewController();
    privacyPreferencesViewController_ = provider_->privacyPreferencesViewController();
    advancedPreferencesViewController_ = provider_->advancedPeferencesViewController();
    accountDetailsController_ = provider_->accountDetailsController();
    accountDetailsPopover_ = facetta::PopoverController::create(accountDetailsController_);
    const std::weak_ptr<FacettaInterfaceShell> weak = weak_from_this();
    // The locked `self` keeps the shell alive to the end of the handler, even if signOutChosen
    // leads to its last outside owner letting go. That matters because the popover is still used
    // afterwards.
    accountDetailsController_->on(facetta::AccountDetailsAction::signOut, [weak] {
        const auto self = weak.lock();
        if (!self) return;
        self->services_.analytics->send(facetta::CoreEvent::logoutClicked());
        if (const auto controller = self->controller_.lock()) controller->signOutChosen();
        self->accountDetailsPopover_->hide();
    });
}

// Fills the signed-in interface in dependency order: panes, view models, then the places that show
// them. The account name and e-mail are read from the engine's user service on each run, so a
// later sign-in with another account replaces the earlier values.
void FacettaInterfaceShell::setupSignedIn() {
    const auto& engine = services_.engine;
    const auto& userService = engine->userService();
    // Must come before the code below, which uses the pane pointers without checking them.
    makePanes();
    // The view models are set up with the engine's services before the two provide calls ask for
    // them.
    viewModels_->setup(engine->modelStorage().wlanStorage, engine->placora(), engine->settora(),
                       services_.analytics);

    auto& screen = mainScreen();
    screen.setupAccountName(QString::fromStdString(userService->accountName()));
    // One pair of view models is shared by the status menu, the panes and the touch bar, so they
    // work from the same data.
    const auto locations = viewModels_->provideLocationsViewModel();
    const auto preferences = viewModels_->providePreferencesViewModel();
    statusItemController()->configure(locations, preferences, engine->settora(), services_.analytics);
    // Selected after configure, so the controller already has its view models when the main menu
    // is chosen.
    statusItemController()->selectMenu(facetta::StatusItemController::Menu::main);

    // The block captures this function's locals by reference, so it is valid only while
    // setupSignedIn runs and must not be kept for later.
    accountDetailsController_->configure([&](facetta::AccountDetailsViewController::Context& context) {
        context.viewModel =
            facetta::AccountViewModel::create(engine->accountAuthenticationService(), userService->email());
    });

    locationsViewController_->setLocationsViewModel(locations);
    locationsViewController_->setPreferencesViewModel(preferences);
    privacyPreferencesViewController_->setViewModel(preferences);
    // Each of the three preference panes is reloaded after its view model is set; in the other
    // order the reload would work with the previous one.
    privacyPreferencesViewController_->reload();
    advancedPreferencesViewController_->setViewModel(preferences);
    advancedPreferencesViewController_->reload();
    generalPreferencesViewController_->setViewModel(preferences);
    generalPreferencesViewController_->reload();
    // One enabled feature is enough to show the pane: with antitracking off and the kill switch on
    // it is shown. With both off the drawer gets an empty weak pointer in its place. Both branches
    // name the weak pointer type, as the conditional operator needs a common one.
    const bool privacyShown = facetta::Configuration::isOn(facetta::Configuration::Features::antitracking) ||
                              facetta::Configuration::isOn(facetta::Configuration::Features::killswitch);
    screen.configureDrawer(locationsViewController_, generalPreferencesViewController_,
                           privacyShown
                               ? std::weak_ptr<pantrel::ViewController>(privacyPreferencesViewController_)
                               : std::weak_ptr<pantrel::ViewController>(),
                           advancedPreferencesViewController_);

    // The presenter, user service, analytics and updater are all handed over before the validate
    // calls at the end, so those calls see this sign-in's objects.
    supportViewsManager_->setSupportViewsPresenter(rootViewController()->mainScreenViewController());
    supportViewsManager_->setUserService(userService);
    supportViewsManager_->setAnalyticsManager(services_.analytics);
    supportViewsManager_->setUpdater(services_.updater);

    bedrune::Logger::log("TouchBarSupport start");
    const std::weak_ptr<FacettaInterfaceShell> weak = weak_from_this();
    // A new touch bar controller is made on each sign-in, because it is bound to the view models
    // passed here. Assigning it drops the shell's hold on the previous one.
    touchBarController_ = facetta::ApplicationScreenTouchBarController::create(
        locations, preferences, services_.analytics, [weak] {
            const auto self = weak.lock();
            if (!self) return;
            if (const auto controller = self->controller_.lock()) controller->touchBarToggled();
        });
    screen.setApplicationScreenTouchBarController(touchBarController_);
    supportViewsManager_->validateBanners(false);
    supportViewsManager_->validateUpdate();
}

// The alert is shown whether or not the caller wants to hear of its end; an empty `dismissed` just
// skips the rest.
void FacettaInterfaceShell::presentAlert(const ApplicationAlert& alert, std::function<void()> dismissed) {
    auto& presenter = facetta::AlertPresenter::shared();
    presenter.presentAlert(presentedAlert(alert));
    QMessageBox* box = presenter.alertWindow();
    if (!dismissed) return;
    // Without a box no destroyed signal would ever come, so the caller is told at once and isn't
    // left waiting.
    if (box == nullptr) {
        dismissed();
        return;
    }
    // Listening for the box's destruction covers every way of closing it. No context object is
    // given, so the connection lasts as long as the box and can outlive the shell; the callback
    // must not count on the shell still being there.
    QObject::connect(box, &QObject::destroyed, [dismissed = std::move(dismissed)] { dismissed(); });
}

void FacettaInterfaceShell::presentHelperSheet(std::function<void(bool agreed)> answer) {
    Watchman::shared()->footprintStorage()->add("Present sheet", ApplicationTraceCategory::main);
    // Whichever answer comes first counts; the sheet itself answers at most once.
    auto once = std::make_shared<std::function<void(bool)>>(std::move(answer));
    const auto reply = [once](bool agreed) {
        // The stored function is emptied before it is called. If agree comes first, the exchange
        // takes the function out and leaves null, so a later decline finds nothing, even when it
        // arrives during the first call. An empty `answer` is skipped by the same test.
        if (const auto pending = std::exchange(*once, nullptr)) pending(agreed);
    };
    // Asking for the main screen makes the window if needed but doesn't show it; bringing it up is
    // a separate call.
    mainScreen().presentConfirmationSheet(
        facetta::localized("sheet.helper_permission.text"),
        facetta::localized("sheet.helper_permission.agree_action"),
        facetta::localized("sheet.helper_permission.decline_action"), [reply] { reply(true); },
        [reply] { reply(false); });
}

std::weak_ptr<WLANAgreementService> FacettaInterfaceShell::wlanAgreementService() const {
    // Handed out weakly, so a holder has to lock it before asking and finds it expired once the
    // shell has let it go.
    return wlanAgreement_;
}

void FacettaInterfaceShell::setupLocationButton(const LocationLabel& label) {
    // An absent subtitle stays absent instead of becoming an empty string, so the screen can tell
    // the two apart.
    std::optional<QString> subtitle;
    if (label.subtitle) subtitle = QString::fromStdString(*label.subtitle);
    mainScreen().setupLocationButton(QString::fromStdString(label.title), label.image, subtitle);
}

void FacettaInterfaceShell::setupQuality(std::shared_ptr<facetta::QualityRepresentable> quality, bool hide) {
    // The screen receives a plain pointer, null if `quality` is null. The parameter keeps the
    // object alive just for the length of this call.
    mainScreen().setupQuality(quality.get(), hide);
}

void FacettaInterfaceShell::setupIP(const std::string& address) {
    mainScreen().setupIP(QString::fromStdString(address));
}

void FacettaInterfaceShell::setupKillSwitch(bool running) { mainScreen().setupKillSwitch(running); }

// Needs neither window nor panes, as the support manager exists from construction; it can be
// called before sign-in.
void FacettaInterfaceShell::setOnline(bool online) { supportViewsManager_->setIsOnline(online); }

// Translates the status item's own enumeration into the controller's. The strong reference taken
// first keeps the controller alive during the call, and without a controller the choice is
// ignored.
void FacettaInterfaceShell::statusItemController(facetta::StatusItemController&, Item didSelect) {
    const auto controller = controller_.lock();
    if (!controller) return;
    switch (didSelect) {
        case Item::openApplication:
            controller->statusItemDidSelect(UserInterfaceController::StatusItem::openApplication);
            return;
        case Item::logIn:
            controller->statusItemDidSelect(UserInterfaceController::StatusItem::logIn);
            return;
        case Item::toggleVPN:
            controller->statusItemDidSelect(UserInterfaceController::StatusItem::toggleVPN);
            return;
    }
}

// Help and the IP check are dealt with here and work without a controller; the VPN button needs
// one, since the decision to connect or disconnect isn't made in the shell.
void FacettaInterfaceShell::applicationScreenDidClick(facetta::ApplicationScreenViewController&,
                                                      const facetta::ApplicationScreenButtonType& button) {
    using Kind = facetta::ApplicationScreenButtonType::Kind;
    switch (button.kind) {
        case Kind::help:
            openLink(facetta::Links::help());
            services_.analytics->send(facetta::CoreEvent::helpClick());
            return;
        case Kind::vpnButton:
            if (const auto controller = controller_.lock()) controller->vpnButtonClicked();
            return;
        case Kind::checkIP:
            openLink(facetta::Links::checkIP());
            services_.analytics->send(facetta::CoreEvent::ipDetailsClick());
            return;
        case Kind::accountDetails:
            showAccountDetails(button);
            return;
    }
}

void FacettaInterfaceShell::showAccountDetails(const facetta::ApplicationScreenButtonType& button) {
    // The popover is made with the panes, so a click before the first signed-in setup is ignored.
    if (!accountDetailsPopover_) return;
    accountDetailsPopover_->show(button.accountButtonRect, button.windowVisible, true,
                                 facetta::PopoverCorner::trailing, 10);
}

void FacettaInterfaceShell::applicationScreenDidAppear(facetta::ApplicationScreenViewController&) {
    if (const auto controller = controller_.lock()) controller->mainScreenDidAppear();
}

// The availability flag isn't passed on; the support manager is asked to validate again, with the
// same call that ends the signed-in setup.
void FacettaInterfaceShell::updaterDidChangeUpdateAvailability(Updater&, bool) {
    supportViewsManager_->validateUpdate();
}

}  // namespace tavrin
