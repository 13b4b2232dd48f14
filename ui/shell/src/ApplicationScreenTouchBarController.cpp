/*
 * Keeps a touch bar in step with the VPN state, the locations and the preferences, and passes the
 * user's choices back to them. A bar is replaced, not edited: state, protocol and locations
 * changes each build a new one with the same four identifiers. The new bar asks makeItem for its
 * items, and makeItem hands out the button and popovers cached here, so they outlive the bars that
 * show them. Choices come back through closures that hold the controller weakly, change a view
 * model and then send an analytics event.
 */
#include "facetta/ApplicationScreenTouchBarController.h"

#include "facetta/ConnectionProtocolName.h"
#include "facetta/CoreEvent.h"
#include "facetta/LocationsPopoverItem.h"
#include "facetta/LocationsViewModel.h"
#include "facetta/PreferencesViewModel.h"
#include "facetta/ProtocolPopoverItem.h"
#include "facetta/ProtocolSelectionItem.h"
#include "facetta/UIAnalitycsManagement.h"
#include "facetta/touchbar/Controls.h"
#include "platform/dispatch/DispatchQueue.h"

namespace facetta {
namespace {

constexpr std::string_view kOptimalLocationEventText = "Optimal Location";

struct ConnectionLook {
    const char* imageName;
    const char* bezelColor;
    bool processing;
};

ConnectionLook connectionLook(ScreenState state) {
    switch (state) {
        case ScreenState::on:
            return {"statusItemEnabled", "systemGreenColor", false};
        case ScreenState::off:
            return {"statusItemDisconnected", "systemPinkColor", false};
        case ScreenState::enabling:
        case ScreenState::disabling:
            return {"statusItemConnecting", "systemOrangeColor", true};
    }
    // Reached only by a value outside the four cases above, which is then drawn like off.
    return {"statusItemDisconnected", "systemPinkColor", false};
}

}  // namespace

// Observers and the items' closures need a shared pointer to the controller, and none exists while
// its constructor runs. That is why the wiring happens here, after make_shared. A button made
// inside the constructor would capture an empty weak pointer, and its clicks would do nothing.
std::shared_ptr<ApplicationScreenTouchBarController> ApplicationScreenTouchBarController::create(
    std::shared_ptr<LocationsViewModel> locationsViewModel,
    std::shared_ptr<PreferencesViewModel> preferencesViewModel,
    std::weak_ptr<UIAnalitycsManagement> analyticsManager, std::function<void()> toggleVPNAction) {
    auto controller = std::make_shared<ApplicationScreenTouchBarController>(
        Private(), std::move(locationsViewModel), std::move(preferencesViewModel),
        std::move(analyticsManager), std::move(toggleVPNAction));
    const auto main = platform::DispatchQueue::main();
    controller->locationsViewModel_->addObserver(controller, main);
    controller->preferencesViewModel_->addObserver(controller, main);
    const auto popover = controller->popoverItem();
    popover->setLocationsViewModel(controller->locationsViewModel_);
    popover->setPreferencesViewModel(controller->preferencesViewModel_);
    // The selection is filled in once by hand, so the popover starts with the current one and does
    // not wait for a change to be reported.
    popover->updateSelectedLocation(*controller->preferencesViewModel_);
    // The controller owns the popover and the popover holds this handler, so a strong capture
    // would be a cycle that keeps both alive.
    popover->setChangeHandler(
        [weak = std::weak_ptr(controller)](const ScrubberLocationsRepresentation& chosen) {
            if (const auto self = weak.lock()) self->chooseLocation(chosen);
        });
    return controller;
}

ApplicationScreenTouchBarController::ApplicationScreenTouchBarController(
    Private, std::shared_ptr<LocationsViewModel> locationsViewModel,
    std::shared_ptr<PreferencesViewModel> preferencesViewModel,
    std::weak_ptr<UIAnalitycsManagement> analyticsManager, std::function<void()> toggleVPNAction)
    : locationsViewModel_(std::move(locationsViewModel)),
      preferencesViewModel_(std::move(preferencesViewModel)),
      toggleVPNAction_(std::move(toggleVPNAction)) {
    log("init");
    analyticsManager_ = std::move(analyticsManager);
}

// Made on first use and then kept, so the image and colour written by apply are still there when a
// later bar asks for the button. Call it only once the controller is held by a shared pointer,
// because weak_from_this is captured on that first call.
std::shared_ptr<touchbar::ButtonModel> ApplicationScreenTouchBarController::connectionItemButton() {
    if (!connectionItemButton_) {
        connectionItemButton_ =
            std::make_shared<touchbar::ButtonModel>(QString(), touchbar::ButtonModel::Type::momentary,
                                                    [weak = weak_from_this()](touchbar::ButtonModel&) {
                                                        if (const auto self = weak.lock()) self->toggleVPN();
                                                    });
    }
    return connectionItemButton_;
}

std::shared_ptr<LocationsPopoverItem> ApplicationScreenTouchBarController::popoverItem() {
    if (!popoverItem_) {
        log("LocationsPopoverItem create");
        popoverItem_ = LocationsPopoverItem::create(std::string(kLocationsListItem));
    }
    return popoverItem_;
}

std::shared_ptr<ProtocolPopoverItem> ApplicationScreenTouchBarController::protocolItem() {
    if (!protocolItem_) {
        protocolItem_ = ProtocolPopoverItem::create(std::string(kVpnProtocolItem));
        // The current protocol is read only when the item is made. Later changes reach the item
        // through the preferencesViewModel callback.
        protocolItem_->configure(preferencesViewModel_->connectionProtocol(),
                                 [weak = weak_from_this()](tessary::ConnectionProtocol protocol) {
                                     if (const auto self = weak.lock()) self->chooseProtocol(protocol);
                                 });
    }
    return protocolItem_;
}

// A bar keeps the items it has made, so a change in what makeItem would answer shows only in a
// fresh bar. The weak pointer passed as delegate keeps bar and controller from owning each other.
void ApplicationScreenTouchBarController::rebuildTouchBar() {
    touchBar_ = touchbar::TouchBar::create(
        weak_from_this(), {std::string(kConnectionItem), std::string(touchbar::kFixedSpaceSmall),
                           std::string(kLocationsListItem), std::string(kVpnProtocolItem)});
}

std::shared_ptr<touchbar::TouchBarItem> ApplicationScreenTouchBarController::makeItem(
    touchbar::TouchBar&, const std::string& identifier) {
    // Tested before processing_, so the button stays in the bar while a connection is being made
    // or dropped. For example, in the enabling state a new bar gets this button but null for the
    // locations and protocol items, and shows the button alone.
    if (identifier == kConnectionItem)
        return touchbar::CustomTouchBarItem::withButton(identifier, connectionItemButton());
    if (processing_) return nullptr;
    if (identifier == kLocationsListItem) return popoverItem();
    if (identifier == kVpnProtocolItem) return protocolItem();
    return nullptr;
}

// Writes the look into the cached button and then replaces the bar. Going from off to enabling
// turns the button from pink to orange and sets processing_, which takes the two popovers out of
// the new bar. Reaching on clears the flag and brings the same popover objects back.
void ApplicationScreenTouchBarController::apply(ScreenState state) {
    const auto look = connectionLook(state);
    // Named images are drawn in their own colours here: there is no template tinting to undo.
    connectionItemButton()->imageName = look.imageName;
    connectionItemButton()->bezelColor = look.bezelColor;
    // Set before the rebuild, so that the new bar's requests for items are answered for this
    // state.
    processing_ = look.processing;
    rebuildTouchBar();
}

void ApplicationScreenTouchBarController::toggleVPN() {
    if (toggleVPNAction_) toggleVPNAction_();
}

void ApplicationScreenTouchBarController::chooseLocation(const ScrubberLocationsRepresentation& chosen) {
    // The optimal entry is told apart by its reserved identifier, not by its region. It has its
    // own call on the view model, and the analytics event carries a fixed text in place of a
    // region.
    const bool optimal = chosen.identifier == LocationsScrubberItem::kOptimalLocationIdentifier;
    if (optimal) {
        locationsViewModel_->selectOptimalLocation();
    } else {
        locationsViewModel_->selectLocation(chosen.identifier);
    }
    if (const auto analytics = analyticsManager_.lock()) {
        analytics->send(CoreEvent::locationChanged(
            CoreEvent::Source::touchBar, optimal ? std::string(kOptimalLocationEventText) : chosen.region));
    }
}

void ApplicationScreenTouchBarController::chooseProtocol(tessary::ConnectionProtocol protocol) {
    // Later, yet on the main queue: the setter reads the locations tree, which only the main
    // thread may touch while it is rebuilt.
    platform::DispatchQueue::main()->async([weak = weak_from_this(), protocol] {
        // The controller may be gone by the time the queue runs this. The choice is then dropped,
        // with neither a setting changed nor an event sent.
        const auto self = weak.lock();
        if (!self) return;
        self->preferencesViewModel_->setConnectionProtocol(protocol);
        if (const auto analytics = self->analyticsManager_.lock()) {
            analytics->send(
                CoreEvent::clickProtocolChange(name(protocol).toStdString(), CoreEvent::Source::touchBar));
        }
    });
}

// Changes the cached item, not a copy, so its selection and collapsed label are already right when
// the new bar asks for it. The locations popover is reloaded last.
void ApplicationScreenTouchBarController::preferencesViewModel(
    PreferencesViewModel&, tessary::ConnectionProtocol connectionProtocolDidChange) {
    protocolItem()->protocolItem()->setSelectedProtocol(connectionProtocolDidChange);
    protocolItem()->setCollapsedRepresentationLabel(name(connectionProtocolDidChange));
    rebuildTouchBar();
    popoverItem()->reloadPopover();
}

void ApplicationScreenTouchBarController::preferencesViewModelSelectedLocationDidChange(
    PreferencesViewModel& viewModel) {
    // The popover is the same object in each bar, so updating it is enough and the bar need not be
    // rebuilt.
    popoverItem()->updateSelectedLocation(viewModel);
}

void ApplicationScreenTouchBarController::preferencesViewModelShouldUseOptimalLocationDidChange(
    PreferencesViewModel& viewModel) {
    popoverItem()->updateSelectedLocation(viewModel);
}

// Only the bar is replaced here. The popover was given this view model in create.
void ApplicationScreenTouchBarController::locationsViewModelDidUpdateLocations(LocationsViewModel&) {
    rebuildTouchBar();
}

}  // namespace facetta
