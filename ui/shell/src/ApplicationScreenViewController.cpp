/*
 * Stands between the rest of the app and the main screen's view, which it holds weakly. Setup
 * calls go down to the view and are dropped when there is none; only the VPN state is remembered,
 * so that a view or touch bar that comes later can catch up. Clicks go the other way, through tell
 * to the delegate, except the location click, which selects a drawer tab. The controller is also
 * the drawer's delegate: it decides which tabs may open and supplies their pages.
 */
#include "facetta/ApplicationScreenViewController.h"

#include "facetta/ApplicationScreenConditionable.h"
#include "facetta/ConfirmationSheetViewController.h"
#include "facetta/CoreEvent.h"
#include "facetta/Storyboard.h"
#include "facetta/UIAnalitycsManagement.h"
#include "pantrel/ImageOperations.h"
#include "platform/dispatch/MainLoop.h"

namespace facetta {
namespace {

// The drawer's location tab draws the flag this wide.
constexpr double kDrawerTabImageWidth = 22;

ApplicationScreenButtonType clickOf(ApplicationScreenButtonType::Kind kind) {
    ApplicationScreenButtonType button;
    button.kind = kind;
    return button;
}

}  // namespace

// The drawer needs a shared pointer to the screen as its delegate, so it is attached after
// make_shared and not in the constructor. Other methods use drawerController_ without a null check
// and rely on this.
std::shared_ptr<ApplicationScreenViewController> ApplicationScreenViewController::create() {
    auto screen = std::make_shared<ApplicationScreenViewController>(Private{});
    screen->drawerController_ = DrawerViewController::create();
    screen->drawerController_->setDelegate(screen);
    return screen;
}

// Main thread only. The result may be null before a view is set or after it has gone, so test it
// on each call and do not store it.
std::shared_ptr<ApplicationScreenView> ApplicationScreenViewController::view() const {
    platform::requireMainThread("ApplicationScreenViewController");
    return view_.lock();
}

// The first line copies the pointer so that the second can still move it on. The drawer thus
// reports to the same manager as the screen.
void ApplicationScreenViewController::setAnalyticsManager(std::weak_ptr<UIAnalitycsManagement> manager) {
    analyticsManager_ = manager;
    drawerController_->setAnalitycsManager(std::move(manager));
}

void ApplicationScreenViewController::setApplicationScreenTouchBarController(
    std::shared_ptr<ApplicationScreenTouchBarControlling> controller) {
    log("touchBarController set");
    touchBarController_ = std::move(controller);
    if (!touchBarController_) return;
    touchBarController_->rebuildTouchBar();
    // A touch bar that arrives late is given the remembered state, or off when none has been set.
    // Passing a null controller just removes the old one.
    touchBarController_->apply(currentState_.value_or(ScreenState::off));
}

std::shared_ptr<touchbar::TouchBar> ApplicationScreenViewController::touchBar() const {
    return touchBarController_ ? touchBarController_->touchBar() : nullptr;
}

void ApplicationScreenViewController::setupVPNState(ScreenState state) {
    // currentState_ is empty until the first call, and an empty optional equals no state. The
    // first call therefore always goes through, even for off, while a repeat of the same state
    // stops here.
    if (currentState_ == state) return;
    const auto previous = std::exchange(currentState_, state);
    // Comes before the view check, so the touch bar follows the state even while no view exists.
    if (touchBarController_) touchBarController_->apply(state);
    auto shown = view();
    if (!shown) return;
    shown->applyInfoState(state);
    if (!previous) {
        // The very first state is put on the button without animation, since there is no earlier
        // state to move from.
        shown->applyButtonState(state, false);
    } else if (shown->buttonLastState() != state) {
        // On a change from off to enabling, a button that has its layer and still shows off is
        // animated. Without a layer the new state is only handed over through setButtonLastState.
        // A button already at the new state is left alone.
        if (shown->buttonHasLayer()) {
            shown->applyButtonState(state, true);
        } else {
            shown->setButtonLastState(state);
        }
    }
}

void ApplicationScreenViewController::setupKillSwitch(bool running) {
    if (auto shown = view()) shown->setupKillSwitch(running);
}

void ApplicationScreenViewController::setupLocationButton(const QString& title, const QImage& locationImage,
                                                          const std::optional<QString>& subtitle) {
    auto shown = view();
    if (!shown) return;
    // When no resized copy can be made, the drawer tab keeps the image it has, while the info area
    // below still gets the full one.
    if (auto tab = pantrel::resizedProportionally(locationImage, kDrawerTabImageWidth)) {
        shown->setDrawerLocationImage(*tab);
    }
    shown->setupLocation(title, locationImage, subtitle);
}

void ApplicationScreenViewController::setupQuality(const QualityRepresentable* quality, bool shouldHide) {
    if (auto shown = view()) shown->setupQuality(quality, shouldHide);
}

void ApplicationScreenViewController::setupIP(const QString& ip) {
    if (auto shown = view()) shown->setupIP(ip);
}

void ApplicationScreenViewController::setupAccountName(const QString& name) {
    if (auto shown = view()) shown->setAccountName(name);
}

// The pages are held weakly, so their owner must keep them alive. One that is gone yields null
// when the drawer asks for it.
void ApplicationScreenViewController::configureDrawer(std::weak_ptr<pantrel::ViewController> locations,
                                                      std::weak_ptr<pantrel::ViewController> general,
                                                      std::weak_ptr<pantrel::ViewController> privacy,
                                                      std::weak_ptr<pantrel::ViewController> advanced) {
    locationsViewController_ = std::move(locations);
    generalViewController_ = std::move(general);
    privacyViewController_ = std::move(privacy);
    advancedViewController_ = std::move(advanced);
}

void ApplicationScreenViewController::select(DrawerItemIdentifier item) { drawerController_->select(item); }

void ApplicationScreenViewController::tell(const ApplicationScreenButtonType& button) {
    if (auto delegate = delegate_.lock()) delegate->applicationScreenDidClick(*this, button);
}

void ApplicationScreenViewController::toggleVPN() {
    tell(clickOf(ApplicationScreenButtonType::Kind::vpnButton));
}

void ApplicationScreenViewController::accountDetailsClick() {
    if (auto sink = analyticsManager_.lock()) sink->send(CoreEvent::myAccountClicked());
    auto shown = view();
    // The view supplies the button's rectangle and whether the window is visible. Without a view a
    // default value is used, and since kind is set afterwards the delegate gets an account details
    // click either way.
    ApplicationScreenButtonType button = shown ? shown->accountButtonPlace() : ApplicationScreenButtonType{};
    button.kind = ApplicationScreenButtonType::Kind::accountDetails;
    tell(button);
}

void ApplicationScreenViewController::helpClick() { tell(clickOf(ApplicationScreenButtonType::Kind::help)); }

void ApplicationScreenViewController::infoDetailsClick() {
    tell(clickOf(ApplicationScreenButtonType::Kind::checkIP));
}

void ApplicationScreenViewController::infoLocationClick() {
    // A click while the location tab is already selected does nothing, so select is not called a
    // second time for it.
    if (drawerController_->selectedItem() == DrawerItemIdentifier::location) return;
    drawerController_->select(DrawerItemIdentifier::location);
}

void ApplicationScreenViewController::viewDidLoad() {
    // The state may have been set before the view was loaded, so the remembered one is shown now,
    // with off as the default.
    if (auto shown = view()) shown->applyInfoState(currentState_.value_or(ScreenState::off));
}

void ApplicationScreenViewController::viewDidAppear() {
    const auto sink = analyticsManager_.lock();
    // The first appearance finds the flag false, reports the initial event and sets the flag; the
    // next one reports the ordinary event. With no condition manager there is nowhere to keep the
    // flag, so each appearance counts as initial.
    if (conditionManager_ && conditionManager_->isApplicationScreenShown()) {
        if (sink) sink->send(CoreEvent::mainScreenShown());
    } else {
        if (sink) sink->send(CoreEvent::mainScreenShownInitial());
        if (conditionManager_) conditionManager_->setIsApplicationScreenShown(true);
    }
    // Hands the view its own current kill switch state, which applies it again without changing
    // it.
    if (auto shown = view()) shown->setupKillSwitch(shown->isKillSwitchShown());
    if (auto delegate = delegate_.lock()) delegate->applicationScreenDidAppear(*this);
}

void ApplicationScreenViewController::showAlertBanner(const QString& message,
                                                      const std::optional<QString>& buttonTitle,
                                                      std::function<void()> action) {
    auto shown = view();
    if (!shown) return;
    // A banner with a button needs both a title and an action to run. If either is missing the
    // message gets the spinner form, and a title given without an action is not shown.
    if (buttonTitle && action) {
        shown->showBanner(message, *buttonTitle, std::move(action));
    } else {
        shown->showSpinnerBanner(message);
    }
}

void ApplicationScreenViewController::hideAlertBanner() {
    if (auto shown = view()) shown->hideBanner();
}

void ApplicationScreenViewController::hideUpdate() {
    if (auto shown = view()) shown->hideUpdate();
}

void ApplicationScreenViewController::showUpdate(std::function<void()> action) {
    if (auto shown = view()) shown->showUpdate(std::move(action));
}

// The sheet gets its texts and handlers before it is presented, so it is complete when it appears.
// presentSheet needs a view; without one the sheet is let go unshown.
void ApplicationScreenViewController::presentConfirmationSheet(const QString& message,
                                                               const QString& agreeTitle,
                                                               const std::optional<QString>& disagreeTitle,
                                                               std::function<void()> agreeHandler,
                                                               std::function<void()> disagreeHandler) {
    auto sheet = controller<ConfirmationSheetViewController>(
        Storyboard::applicationScreen, ConfirmationSheetViewController::storyboardIdentifier);
    sheet->setAgreeTitle(agreeTitle);
    sheet->setDisagreeTitle(disagreeTitle);
    sheet->setAgreeHandler(std::move(agreeHandler));
    sheet->setDisagreeHandler(std::move(disagreeHandler));
    sheet->setMessage(message);
    presentSheet(std::move(sheet));
}

void ApplicationScreenViewController::presentSheet(std::shared_ptr<pantrel::ViewController> controller) {
    if (auto shown = view()) shown->presentSheet(std::move(controller));
}

bool ApplicationScreenViewController::drawerShouldSelect(DrawerViewController&, DrawerItemIdentifier item) {
    // Only the privacy tab can be refused; the others may be selected at any time.
    return item != DrawerItemIdentifier::privacy || privacyTabAvailable();
}

std::shared_ptr<pantrel::ViewController> ApplicationScreenViewController::drawerViewControllerFor(
    DrawerViewController&, DrawerItemIdentifier item) {
    switch (item) {
        case DrawerItemIdentifier::location:
            return locationsViewController_.lock();
        case DrawerItemIdentifier::general:
            return generalViewController_.lock();
        case DrawerItemIdentifier::advanced:
            return advancedViewController_.lock();
        case DrawerItemIdentifier::privacy:
            return privacyViewController_.lock();
    }
    // Reached only by a value outside the four tabs. Null is also what the cases above return for
    // a page that was not configured or has since been destroyed.
    return nullptr;
}

}  // namespace facetta
