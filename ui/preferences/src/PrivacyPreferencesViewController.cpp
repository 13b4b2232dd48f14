/*
 * Keeps the privacy pane's controls, its touch-bar buttons and the stored preferences in step. A
 * click or a touch-bar tap ends in one of two actions, which read the window controls, send an
 * event if something changed and write to the view model. A change announced by the view model
 * runs the other way, through reload. The buttons copy their state from the window controls, so
 * those have to be set first. Configuration features decide which controls are offered, and a
 * selected proxy disables them.
 */
#include "facetta/PrivacyPreferencesViewController.h"

#include "facetta/Configuration.h"
#include "facetta/Localized.h"
#include "facetta/PreferencesViewModel.h"
#include "facetta/PrivacyPreferencesView.h"
#include "facetta/UIAnalitycsManagement.h"
#include "facetta/touchbar/Controls.h"
#include "facetta/touchbar/ScrollViewTouchBarItem.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/MainLoop.h"

namespace facetta {

namespace {

using Control = PrivacyPreferencesView::Control;
using Feature = Configuration::Features;

constexpr Control kBlockingControls[] = {Control::blockAds, Control::blockMaliciousWebsites,
                                         Control::blockTracking};

// Either feature is enough for the ads control, while the malicious-websites and tracking controls
// need antitracking itself.
bool hasBlockingFeature() {
    return Configuration::isOn(Feature::antitracking) || Configuration::isOn(Feature::openVPNPureWeb);
}

// The window control's title, which its touch-bar button shows.
const char* privacyTitleKey(Control control) {
    // There is no default case, so a compiler that warns about unhandled enumerators can point out
    // a control added later.
    switch (control) {
        case Control::blockAds:
            return "preferences.privacy.adblock.title";
        case Control::blockMaliciousWebsites:
            return "preferences.privacy.malicious_websites.title";
        case Control::blockTracking:
            return "preferences.privacy.antitracking.title";
        case Control::killSwitch:
        case Control::passLAN:
            break;
    }
    return "preferences.privacy.killswitch.title";
}

}  // namespace

std::shared_ptr<PrivacyPreferencesViewController> PrivacyPreferencesViewController::create() {
    return std::make_shared<PrivacyPreferencesViewController>(Private{});
}

// The controller reaches its view through here: the result is null before the view has loaded and
// after it is gone. The shared pointer keeps the view alive while the caller works with it.
std::shared_ptr<PrivacyPreferencesView> PrivacyPreferencesViewController::loadedView() const {
    platform::requireMainThread("PrivacyPreferencesViewController");
    if (!isViewLoaded()) return nullptr;
    return view_.lock();
}

// The old view model is left first, or its callbacks would keep arriving here. The controls are
// not filled at this point; viewDidLoad does that, and a view that loads without a view model has
// its controls disabled.
void PrivacyPreferencesViewController::setViewModel(std::shared_ptr<PreferencesViewModel> viewModel) {
    platform::requireMainThread("PrivacyPreferencesViewController.viewModel");
    if (viewModel_) viewModel_->removeObserver(this);
    viewModel_ = std::move(viewModel);
    if (viewModel_) viewModel_->addObserver(weak_from_this(), platform::DispatchQueue::main());
}

// The flag is kept even when there is no view yet, so that viewDidLoad can apply it. A blocking
// control is enabled here only if neither processing nor the proxy stands against it.
void PrivacyPreferencesViewController::setProcessing(bool processing) {
    processing_ = processing;
    const auto view = loadedView();
    if (!view || !viewModel_) return;
    for (const Control control : kBlockingControls)
        view->setEnabled(control, !processing_ && !isProxySelected_);
}

void PrivacyPreferencesViewController::setIsProxySelected(bool isProxySelected) {
    // Stored before the view is looked at, because setProcessing and the end of the LAN row's
    // animation read it later.
    isProxySelected_ = isProxySelected;
    const auto view = loadedView();
    if (!view || !viewModel_) return;
    for (const Control control : kBlockingControls) view->setEnabled(control, !isProxySelected_);
    view->setEnabled(Control::passLAN, !isProxySelected_);
    view->setEnabled(Control::killSwitch, !isProxySelected_);
    // touchBarButtons creates the buttons that do not exist yet, so one that is shown later
    // already carries the right enabled state.
    for (const auto& button : touchBarButtons()) button->isEnabled = !isProxySelected_;
}

void PrivacyPreferencesViewController::disableAll(PrivacyPreferencesView& view) {
    for (const Control control : kBlockingControls) view.setEnabled(control, false);
    view.setEnabled(Control::passLAN, false);
    view.setEnabled(Control::killSwitch, false);
}

void PrivacyPreferencesViewController::viewDidLoad() {
    const auto view = loadedView();
    if (!view) return;
    if (!viewModel_) {
        disableAll(*view);
    } else {
        for (const Control control : kBlockingControls) view->setEnabled(control, !processing_);
        reload();
        // Comes after reload, whose updateKillSwitch enables or disables the kill switch by the
        // proxy flag held so far. This call brings that flag and the controls in line with the
        // stored protocol.
        setIsProxySelected(tessary::isProxy(viewModel_->connectionProtocol()));
    }

    if (!Configuration::isOn(Feature::killswitch)) {
        view->setHidden(Control::killSwitch, true);
        view->setHidden(Control::passLAN, true);
    }
    // With neither feature on, all three controls are hidden; with openVPNPureWeb alone, just the
    // ads control stays; with antitracking on, all three stay.
    if (!hasBlockingFeature()) {
        for (const Control control : kBlockingControls) view->setHidden(control, true);
    } else if (!Configuration::isOn(Feature::antitracking)) {
        view->setHidden(Control::blockMaliciousWebsites, true);
        view->setHidden(Control::blockTracking, true);
    }
    view->setRestrictionNoteHidden(!Configuration::isOn(Feature::openVPNPureWeb));
}

// Fills only the controls whose feature is on, which are the ones viewDidLoad leaves visible.
void PrivacyPreferencesViewController::reload() {
    const auto view = loadedView();
    if (!view || !viewModel_) return;
    if (hasBlockingFeature()) {
        view->setOn(Control::blockAds, viewModel_->isAdblockEnabled());
        if (Configuration::isOn(Feature::antitracking)) {
            view->setOn(Control::blockMaliciousWebsites, viewModel_->isMaliciousWebsitesBlockEnabled());
            view->setOn(Control::blockTracking, viewModel_->isTrackingBlockEnabled());
        }
    }
    if (Configuration::isOn(Feature::killswitch)) {
        const auto status = viewModel_->killSwitchStatus();
        updateKillSwitch(*view, status.isEnabled);
        view->setOn(Control::passLAN, status.shouldPassLan);
    }
    // Last, because the buttons take their state from the window controls set above.
    updateTouchBarButtons(*view);
}

// The LAN row is shown only while the kill switch is on, so isEnabled true asks the view for
// hidden false. The switch is disabled while the row moves and handed back by the completion,
// which keeps it from being toggled halfway.
void PrivacyPreferencesViewController::updateKillSwitch(PrivacyPreferencesView& view, bool isEnabled) {
    view.setOn(Control::killSwitch, isEnabled);
    if (Configuration::isOn(Feature::killswitch)) touchBarButton(Control::killSwitch)->isOn = isEnabled;
    view.setEnabled(Control::killSwitch, false);
    // The completion may run after this controller is gone, so it must not rely on this or keep it
    // alive.
    std::weak_ptr<PrivacyPreferencesViewController> weak = weak_from_this();
    view.animateLANRow(!isEnabled, [weak] {
        const auto self = weak.lock();
        if (!self) return;
        // The proxy may have been chosen while the row moved: it keeps the switch disabled.
        if (const auto shown = self->loadedView(); shown && self->viewModel_) {
            shown->setEnabled(Control::killSwitch, !self->isProxySelected_);
        }
    });
}

// Takes the new state from the window controls, so they must show it already, after a click or
// after touchBarButtonTapped has set them.
void PrivacyPreferencesViewController::adBlockStatusAction() {
    const auto view = loadedView();
    if (!view || !viewModel_ || !hasBlockingFeature()) return;
    const bool ads = view->isOn(Control::blockAds);
    bool malicious = ads;
    bool tracking = ads;
    // With openVPNPureWeb on, the ads control speaks for all three: ads on stores malicious
    // websites and tracking as on too. Otherwise each value comes from its own control.
    if (!Configuration::isOn(Feature::openVPNPureWeb)) {
        malicious = view->isOn(Control::blockMaliciousWebsites);
        tracking = view->isOn(Control::blockTracking);
    }
    // Compared before the write below, since afterwards the view model would already hold the new
    // values. The event takes its arguments in a different order from setupAdblockStatus, and the
    // write is made even if nothing changed.
    if (ads != viewModel_->isAdblockEnabled() || malicious != viewModel_->isMaliciousWebsitesBlockEnabled() ||
        tracking != viewModel_->isTrackingBlockEnabled()) {
        if (const auto sink = analitycsManager_.lock())
            sink->send(CoreEvent::toggleAdblock(malicious, tracking, ads));
    }
    viewModel_->setupAdblockStatus(ads, malicious, tracking);
    updateTouchBarButtons(*view);
}

void PrivacyPreferencesViewController::killSwitchStatusAction(CoreEvent::Source source) {
    const auto view = loadedView();
    if (!view || !viewModel_ || !Configuration::isOn(Feature::killswitch)) return;
    const bool killSwitch = view->isOn(Control::killSwitch);
    const bool lan = view->isOn(Control::passLAN);
    // The LAN control shares this action. A click on it alone stores the new status without an
    // event, because only a change of the kill switch is reported.
    if (killSwitch != viewModel_->killSwitchStatus().isEnabled) {
        if (const auto sink = analitycsManager_.lock())
            sink->send(CoreEvent::toggleKillSwitch(killSwitch, source));
    }
    viewModel_->setKillSwitchStatus({.isEnabled = killSwitch, .shouldPassLan = lan});
    updateKillSwitch(*view, killSwitch);
    updateTouchBarButtons(*view);
}

// Built on first request and kept until updateTouchBarButtons drops it.
std::shared_ptr<touchbar::TouchBar> PrivacyPreferencesViewController::touchBar() {
    if (!touchBar_)
        touchBar_ = touchbar::TouchBar::create(weak_from_this(), {std::string(kPrivacyControlsItem)});
    return touchBar_;
}

std::shared_ptr<touchbar::TouchBarItem> PrivacyPreferencesViewController::makeItem(
    touchbar::TouchBar&, const std::string& identifier) {
    if (identifier != kPrivacyControlsItem) return nullptr;
    auto item = touchbar::ScrollViewTouchBarItem::create(identifier);
    item->setup(touchBarButtons());
    return item;
}

// Not a plain read: buttons that do not exist yet are created. With openVPNPureWeb on, the ads
// button stands for all three blocking settings, as it does in adBlockStatusAction.
std::vector<std::shared_ptr<touchbar::ButtonModel>> PrivacyPreferencesViewController::touchBarButtons() {
    std::vector<std::shared_ptr<touchbar::ButtonModel>> buttons;
    if (hasBlockingFeature()) {
        if (Configuration::isOn(Feature::openVPNPureWeb)) {
            buttons.push_back(touchBarButton(Control::blockAds));
        } else {
            for (const Control control : kBlockingControls) buttons.push_back(touchBarButton(control));
        }
    }
    if (Configuration::isOn(Feature::killswitch)) buttons.push_back(touchBarButton(Control::killSwitch));
    return buttons;
}

// Each control has one button model, made on first use and kept in the slot at its enumerator's
// value.
const std::shared_ptr<touchbar::ButtonModel>& PrivacyPreferencesViewController::touchBarButton(
    Control control) {
    auto& button = touchBarButtons_[static_cast<std::size_t>(control)];
    if (button) return button;
    // The controller owns the button and the button owns this handler, so a strong capture would
    // keep both alive for good.
    button = std::make_shared<touchbar::ButtonModel>(
        localized(privacyTitleKey(control)), touchbar::ButtonModel::Type::onOff,
        [weak = weak_from_this(), control](touchbar::ButtonModel& sender) {
            if (const auto self = weak.lock()) self->touchBarButtonTapped(control, sender.isOn);
        });
    if (const auto view = loadedView()) button->isOn = view->isOn(control);
    return button;
}

void PrivacyPreferencesViewController::touchBarButtonTapped(Control control, bool on) {
    const auto view = loadedView();
    if (!view) return;
    // The window control takes the state first, then its own action runs.
    if (control == Control::killSwitch) {
        if (!Configuration::isOn(Feature::killswitch)) return;
        view->setOn(Control::killSwitch, on);
        killSwitchStatusAction(CoreEvent::Source::touchBar);
        return;
    }
    // The same features that leave the control visible in viewDidLoad.
    const bool offered =
        control == Control::blockAds ? hasBlockingFeature() : Configuration::isOn(Feature::antitracking);
    if (!offered) return;
    view->setOn(control, on);
    adBlockStatusAction();
}

void PrivacyPreferencesViewController::updateTouchBarButtons(PrivacyPreferencesView& view) {
    if (Configuration::isOn(Feature::killswitch))
        touchBarButton(Control::killSwitch)->isOn = view.isOn(Control::killSwitch);
    if (hasBlockingFeature()) {
        touchBarButton(Control::blockAds)->isOn = view.isOn(Control::blockAds);
        if (Configuration::isOn(Feature::antitracking)) {
            touchBarButton(Control::blockTracking)->isOn = view.isOn(Control::blockTracking);
            touchBarButton(Control::blockMaliciousWebsites)->isOn =
                view.isOn(Control::blockMaliciousWebsites);
        }
    }
    // The next call to touchBar() then builds a new bar, while the button models are kept and used
    // again.
    touchBar_.reset();
}

// The change may come from this controller's own write; reload then sets the values already shown.
void PrivacyPreferencesViewController::preferencesViewModelKillSwitchValueDidChange(PreferencesViewModel&) {
    reload();
}

void PrivacyPreferencesViewController::preferencesViewModelAdblockStatusDidChange(PreferencesViewModel&) {
    reload();
}

// Only proxy or not matters here, so a change between two VPN protocols sets the same state again.
void PrivacyPreferencesViewController::preferencesViewModel(
    PreferencesViewModel&, tessary::ConnectionProtocol connectionProtocolDidChange) {
    setIsProxySelected(tessary::isProxy(connectionProtocolDidChange));
}

}  // namespace facetta
