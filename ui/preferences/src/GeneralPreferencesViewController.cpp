/*
 * Drives the general pane: start-up, notification and autoconnect switches plus the protocol and
 * location pop-ups, each change going to the view model and, where it is reported, to analytics.
 * reload() fills the view and the touch bar check items from the view model. Window actions read
 * the new state from the view; touch bar checks first set the view and then run the same actions,
 * while a protocol picked in the touch bar is written on its own path. Changes made by the view
 * model come back through the observer methods on the main queue.
 */
#include "facetta/GeneralPreferencesViewController.h"

#include <any>

#include "facetta/CheckboxTouchBarItem.h"
#include "facetta/ConnectionProtocolName.h"
#include "facetta/CoreEvent.h"
#include "facetta/GeneralPreferencesView.h"
#include "facetta/Localized.h"
#include "facetta/MenuEntry.h"
#include "facetta/PreferencesViewModel.h"
#include "facetta/ProtocolPopoverItem.h"
#include "facetta/ProtocolSelectionItem.h"
#include "facetta/UIAnalitycsManagement.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/MainLoop.h"

namespace facetta {

namespace {

using Check = GeneralPreferencesView::Check;
using PopUp = GeneralPreferencesView::PopUp;

// Ties a check box to its touch bar identifier and the key of its title.
struct GeneralCheckItem {
    Check check;
    std::string_view identifier;
    const char* titleKey;
};

// checkItem() uses a Check's numeric value as the index into this table, so the rows must stay in
// the order of the enumerators. makeItem() searches it by identifier instead.
constexpr GeneralCheckItem kGeneralCheckItems[] = {
    {Check::startup, GeneralPreferencesViewController::kStartupCheckItem,
     "preferences.general.startup.title"},
    {Check::notifications, GeneralPreferencesViewController::kNotificationsCheckItem,
     "preferences.general.notifications.title"},
    {Check::autoconnect, GeneralPreferencesViewController::kAutoconnectCheckItem,
     "preferences.general.auto_connection.title"},
};

}  // namespace

std::shared_ptr<GeneralPreferencesViewController> GeneralPreferencesViewController::create() {
    return std::make_shared<GeneralPreferencesViewController>(Private{});
}

// Null until the view is loaded and after it has gone; the methods below then leave the view
// alone.
std::shared_ptr<GeneralPreferencesView> GeneralPreferencesViewController::loadedView() const {
    platform::requireMainThread("GeneralPreferencesViewController");
    if (!isViewLoaded()) return nullptr;
    return view_.lock();
}

void GeneralPreferencesViewController::send(const CoreEvent& event) const {
    // The sink is held weakly; once it is gone, events are dropped.
    if (const auto sink = analitycsManager_.lock()) sink->send(event);
}

void GeneralPreferencesViewController::setViewModel(std::shared_ptr<PreferencesViewModel> viewModel) {
    platform::requireMainThread("GeneralPreferencesViewController.viewModel");
    // The old model is left before the pointer is replaced, or it would go on reporting to this
    // pane. Callbacks from the new one are asked for on the main queue, where loadedView() may be
    // called.
    if (viewModel_) viewModel_->removeObserver(this);
    viewModel_ = std::move(viewModel);
    if (viewModel_) viewModel_->addObserver(weak_from_this(), platform::DispatchQueue::main());
}

void GeneralPreferencesViewController::setProcessing(bool processing) {
    processing_ = processing;
    // The next touchBar() call builds a new bar, and makeItem() leaves the protocol picker out of
    // it while processing.
    touchBar_.reset();
    // Without a view model the pop-up stays disabled, as reload() left it.
    if (const auto view = loadedView(); view && viewModel_)
        view->setPopUpEnabled(PopUp::protocol, !processing);
}

void GeneralPreferencesViewController::viewDidLoad() { reload(); }

void GeneralPreferencesViewController::reload() {
    const auto view = loadedView();
    if (!view) return;
    // Covers both ways: the checks are enabled with a view model and disabled without one.
    view->setChecksEnabled(viewModel_ != nullptr);
    if (!viewModel_) {
        for (const PopUp popUp : {PopUp::protocol, PopUp::autoconnectLocation, PopUp::autoconnectProtocol}) {
            view->setPopUpEnabled(popUp, false);
        }
        return;
    }
    view->setOn(Check::notifications, viewModel_->shouldShowNotifications());
    view->setOn(Check::startup, viewModel_->shouldLaunchOnStartup());
    const auto autoconnect = viewModel_->autoconnectPreferences();
    view->setOn(Check::autoconnect, autoconnect.isEnabled);
    checkItem(Check::startup)->isOn(viewModel_->shouldLaunchOnStartup());
    checkItem(Check::notifications)->isOn(viewModel_->shouldShowNotifications());
    checkItem(Check::autoconnect)->isOn(autoconnect.isEnabled);
    // The two autoconnect pop-ups can be used only while autoconnect is on.
    view->setPopUpEnabled(PopUp::autoconnectLocation, autoconnect.isEnabled);
    view->setPopUpEnabled(PopUp::autoconnectProtocol, autoconnect.isEnabled);
    // Follows processing_, so a reload in the middle of processing does not enable the pop-up
    // again.
    view->setPopUpEnabled(PopUp::protocol, !processing_);

    rebuildLocations(*view);
    // Each pop-up is filled before its title is selected, since the title has to be among the
    // entries.
    view->fill(PopUp::autoconnectProtocol, viewModel_->prepareProtocolItems());
    view->selectTitle(PopUp::autoconnectProtocol, viewModel_->currentAutoconnectProtocolTitle());
    view->fill(PopUp::protocol, viewModel_->prepareProtocolItems());
    view->selectTitle(PopUp::protocol, viewModel_->currentProtocolTitle());
}

// Needs a view model; callers check for one. With no stored location title, the selection is left
// as fill() made it.
void GeneralPreferencesViewController::rebuildLocations(GeneralPreferencesView& view) {
    view.fill(PopUp::autoconnectLocation, viewModel_->prepareLocationsItems());
    if (const auto title = viewModel_->currentAutoconnectLocationTitle()) {
        view.selectTitle(PopUp::autoconnectLocation, *title);
    }
}

void GeneralPreferencesViewController::startupAction() {
    const auto view = loadedView();
    if (!view || !viewModel_) return;
    const bool on = view->isOn(Check::startup);
    // Compared before the write, while the view model still holds the old value; afterwards the
    // two would match and the event would not be sent. If the box is on and the stored value is
    // already on, no event goes out.
    if (on != viewModel_->shouldLaunchOnStartup()) send(CoreEvent::toggleLaunchAtStart(on));
    viewModel_->setShouldLaunchOnStartup(on);
    checkItem(Check::startup)->isOn(on);
}

void GeneralPreferencesViewController::notificationAction() {
    const auto view = loadedView();
    if (!view || !viewModel_) return;
    const bool on = view->isOn(Check::notifications);
    // The event must go before the write here too, for the same comparison.
    if (on != viewModel_->shouldShowNotifications()) send(CoreEvent::toggleNotifications(on));
    viewModel_->setShouldShowNotifications(on);
    checkItem(Check::notifications)->isOn(on);
}

void GeneralPreferencesViewController::protocolAction() {
    const auto view = loadedView();
    if (!view || !viewModel_) return;
    const auto entry = view->selected(PopUp::protocol);
    // The pointer form of any_cast gives null for a payload of another type instead of throwing,
    // so an entry that carries no protocol is ignored.
    const auto* chosen = entry ? std::any_cast<tessary::ConnectionProtocol>(&entry->payload) : nullptr;
    if (!chosen) return;
    if (*chosen != viewModel_->connectionProtocol()) {
        send(CoreEvent::clickProtocolChange(name(*chosen).toStdString(), CoreEvent::Source::window));
    }
    viewModel_->setConnectionProtocol(*chosen);
}

void GeneralPreferencesViewController::autoconnectAction() {
    const auto view = loadedView();
    if (!view || !viewModel_) return;
    const bool on = view->isOn(Check::autoconnect);
    // A copy is changed and written back whole, so the other autoconnect settings keep their
    // values.
    auto preferences = viewModel_->autoconnectPreferences();
    if (on != preferences.isEnabled) send(CoreEvent::toggleAutoconnect(on));
    preferences.isEnabled = on;
    viewModel_->setAutoconnectPreferences(preferences);

    if (on) {
        // Turning autoconnect on also stores what the two pop-ups show at that moment, location
        // first, so the settings match what the user sees without a further pick.
        if (const auto location = view->selected(PopUp::autoconnectLocation)) {
            viewModel_->changeAutoconnectLocation(*location);
        }
        if (const auto protocol = view->selected(PopUp::autoconnectProtocol)) {
            std::weak_ptr<GeneralPreferencesViewController> weak = weak_from_this();
            // The answer may come after the pane has closed or lost its view model, so the
            // controller is held weakly and everything is checked again. The locations are rebuilt
            // only when the view model asks for it.
            viewModel_->changeAutoconnectProtocol(*protocol, [weak](bool shouldRebuild) {
                const auto self = weak.lock();
                if (!self || !shouldRebuild || !self->viewModel_) return;
                if (const auto shown = self->loadedView()) self->rebuildLocations(*shown);
            });
        }
    } else {
        // The module ignores an absent location, so the stored autoconnect location stays.
        viewModel_->setAutoconnectPreferences({.isEnabled = false,
                                               .shouldUseOptimal = false,
                                               .currentIdentifier = std::nullopt,
                                               .vpnProtocol = tessary::ConnectionProtocol::ipsec});
        // The titles are read after the write, so the pop-ups show what is stored now. If there is
        // no location title, the first entry is selected.
        view->selectTitle(PopUp::autoconnectProtocol, viewModel_->currentAutoconnectProtocolTitle());
        if (const auto title = viewModel_->currentAutoconnectLocationTitle()) {
            view->selectTitle(PopUp::autoconnectLocation, *title);
        } else {
            view->selectFirst(PopUp::autoconnectLocation);
        }
    }
    // Also run when the tap came from this very item; it then sets the state the item was tapped
    // to.
    checkItem(Check::autoconnect)->isOn(on);
    view->setPopUpEnabled(PopUp::autoconnectLocation, on);
    view->setPopUpEnabled(PopUp::autoconnectProtocol, on);
}

void GeneralPreferencesViewController::preferencesViewModelLocationsListChanged(PreferencesViewModel&) {
    const auto view = loadedView();
    if (view && viewModel_) rebuildLocations(*view);
}

void GeneralPreferencesViewController::preferencesViewModel(
    PreferencesViewModel&, tessary::ConnectionProtocol connectionProtocolDidChange) {
    // The pop-up is changed only if a view is loaded, but the touch bar item is brought in step
    // either way, being created here if need be.
    if (const auto view = loadedView()) view->selectTitle(PopUp::protocol, name(connectionProtocolDidChange));
    protocolItem()->protocolItem()->setSelectedProtocol(connectionProtocolDidChange);
    protocolItem()->setCollapsedRepresentationLabel(name(connectionProtocolDidChange));
}

std::shared_ptr<touchbar::TouchBar> GeneralPreferencesViewController::touchBar() {
    // Kept between calls until setProcessing() drops it.
    if (!touchBar_) {
        touchBar_ = touchbar::TouchBar::create(
            weak_from_this(), {std::string(kStartupCheckItem), std::string(kNotificationsCheckItem),
                               std::string(kAutoconnectCheckItem), std::string(kConnectionProtocolItem)});
    }
    return touchBar_;
}

std::shared_ptr<touchbar::TouchBarItem> GeneralPreferencesViewController::makeItem(
    touchbar::TouchBar&, const std::string& identifier) {
    for (const auto& item : kGeneralCheckItems) {
        if (identifier == item.identifier) return checkItem(item.check);
    }
    // While processing, the picker's identifier gets null, as an unknown one does.
    if (identifier == kConnectionProtocolItem && !processing_) return protocolItem();
    return nullptr;
}

const std::shared_ptr<CheckboxTouchBarItem>& GeneralPreferencesViewController::checkItem(Check check) {
    // A reference into the cache, so the item made below is stored there and reused. It outlives
    // the bar, which may be rebuilt many times.
    auto& item = checkItems_[static_cast<std::size_t>(check)];
    if (item) return item;
    const auto& row = kGeneralCheckItems[static_cast<std::size_t>(check)];
    item = CheckboxTouchBarItem::create(std::string(row.identifier));
    // A tap takes the window's path: the box shows the state, then its action runs.
    item->title(localized(row.titleKey)).callback([weak = weak_from_this(), check](bool on) {
        const auto self = weak.lock();
        const auto view = self ? self->loadedView() : nullptr;
        if (!view) return;
        // Must come before the action, which takes the state from the view. A tap that turns
        // start-up on sets the box, and startupAction() then reads true, reports the change and
        // stores it; in the other order it would store the old state.
        view->setOn(check, on);
        switch (check) {
            case Check::startup:
                self->startupAction();
                break;
            case Check::notifications:
                self->notificationAction();
                break;
            case Check::autoconnect:
                self->autoconnectAction();
                break;
        }
    });
    return item;
}

const std::shared_ptr<ProtocolPopoverItem>& GeneralPreferencesViewController::protocolItem() {
    if (!protocolItem_) {
        protocolItem_ = ProtocolPopoverItem::create(std::string(kConnectionProtocolItem));
        // The protocol given here is just the starting value, ipsec when there is no view model.
        // Later changes arrive through preferencesViewModel().
        protocolItem_->configure(
            viewModel_ ? viewModel_->connectionProtocol() : tessary::ConnectionProtocol::ipsec,
            [weak = weak_from_this()](tessary::ConnectionProtocol chosen) {
                if (const auto self = weak.lock()) self->touchBarDidChooseProtocol(chosen);
            });
    }
    return protocolItem_;
}

void GeneralPreferencesViewController::touchBarDidChooseProtocol(tessary::ConnectionProtocol protocol) {
    // The view model's tree is the main thread's: the write is posted there, its event after it.
    platform::DispatchQueue::main()->async([weak = weak_from_this(), protocol] {
        const auto self = weak.lock();
        // The view model may have been taken away between the pick and this block, so it is
        // checked here and not before posting.
        if (!self || !self->viewModel_) return;
        self->viewModel_->setConnectionProtocol(protocol);
        self->send(CoreEvent::clickProtocolChange(name(protocol).toStdString(), CoreEvent::Source::touchBar));
    });
}

}  // namespace facetta
