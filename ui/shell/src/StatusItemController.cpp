/*
 * Keeps the state behind the status item's menus and turns it into entry lists for a weakly held
 * view. Changes update the stored lines and flags, and publish() then rebuilds a menu's whole
 * list. A user's choice comes back through didChoose(), which runs the status action in the
 * entry's payload or hands the entry to the locations menu manager. configure() attaches the
 * user's models and settings and starts observing them; invalidate() lets the models go. Creation,
 * configuration, state changes and choices are required to happen on the main thread.
 */
#include "facetta/StatusItemController.h"

#include <QPainter>
#include <utility>

#include "acctora/DeviceInformationService.h"
#include "facetta/Configuration.h"
#include "facetta/ConnectionProtocolName.h"
#include "facetta/CoreEvent.h"
#include "facetta/CustomActionNode.h"
#include "facetta/Images.h"
#include "facetta/Localized.h"
#include "facetta/LocationsMenuManager.h"
#include "facetta/LocationsViewModel.h"
#include "facetta/Palette.h"
#include "facetta/PreferencesViewModel.h"
#include "facetta/RegionRowItem.h"
#include "facetta/ScreenStateTitle.h"
#include "facetta/SettoraAccessors.h"
#include "facetta/UIAnalitycsManagement.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/MainLoop.h"
#include "settora/Settora.h"

namespace facetta {
namespace {

namespace action = status_item_action;

// Menus exported over D-Bus show plain text: a coloured title becomes a dot of its colour.
QImage statusDot(const QColor& color) {
    constexpr int kDotSide = 10;
    constexpr qreal kScale = 2;
    // The image has 20 by 20 pixels, but with a device pixel ratio of 2 the painter works in 10 by
    // 10 units, so the 8-unit circle at (1, 1) leaves a margin of one unit on each side.
    QImage dot(QSize(kDotSide, kDotSide) * kScale, QImage::Format_ARGB32_Premultiplied);
    dot.setDevicePixelRatio(kScale);
    dot.fill(Qt::transparent);
    QPainter painter(&dot);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QRectF(1, 1, kDotSide - 2, kDotSide - 2));
    return dot;
}

std::string_view vpnActionKey(ScreenState state) {
    switch (state) {
        case ScreenState::off:
            return "status_item.vpn_action.connect";
        case ScreenState::enabling:
            return "status_item.vpn_action.connecting";
        case ScreenState::on:
            return "status_item.vpn_action.disconnect";
        case ScreenState::disabling:
            return "status_item.vpn_action.disconnecting";
    }
    return "status_item.vpn_action.connect";
}

ImageName statusImage(ScreenState state) {
    switch (state) {
        case ScreenState::on:
            return ImageName::statusItemEnabled;
        case ScreenState::off:
            return ImageName::statusItemDisconnected;
        // Both transitions share one image; the menu's texts tell them apart.
        case ScreenState::enabling:
        case ScreenState::disabling:
            return ImageName::statusItemConnecting;
    }
    return ImageName::statusItemDisconnected;
}

template <class Payload>
MenuEntry statusEntry(QString title, bool enabled, Payload payload) {
    MenuEntry entry;
    entry.title = std::move(title);
    entry.enabled = enabled;
    // The wrapper type is what didChoose() looks for. A bare payload would not match there and the
    // entry would go to the locations manager.
    entry.payload = StatusItemAction(payload);
    return entry;
}

}  // namespace

std::string_view rawValue(StatusItemMenu menu) {
    switch (menu) {
        case StatusItemMenu::unauthorized:
            return "unauthorized";
        case StatusItemMenu::loading:
            return "loading";
        case StatusItemMenu::main:
            return "main";
    }
    return "main";
}

std::shared_ptr<StatusItemController> StatusItemController::create(std::weak_ptr<StatusItemView> view) {
    platform::requireMainThread("StatusItemController.create");
    auto controller = std::make_shared<StatusItemController>(Private(), std::move(view));
    // The start state is applied directly because setCurrentState() ignores a state equal to the
    // current one. The menus then get their entries before one of them is selected.
    controller->applyState();
    for (const auto menu : platform::RawValues<Menu>::allCases) controller->publish(menu);
    controller->selectMenu(Menu::loading);
    Configuration::addObserver(controller);
    return controller;
}

StatusItemController::StatusItemController(Private, std::weak_ptr<StatusItemView> view)
    : view_(std::move(view)) {
    // Until the settings are known the line has the disabled text and no dot;
    // setupKillSwitchTitle() fills in both.
    if (Configuration::isOn(Configuration::Features::killswitch))
        killSwitchStatusItem_ = Line{localized("status_item.killswitch.disabled"), true, std::nullopt};
}

void StatusItemController::configurationDidChange() {
    platform::requireMainThread("StatusItemController.configurationDidChange");
    const bool offered = Configuration::isOn(Configuration::Features::killswitch);
    // Whether the line exists doubles as the record of the feature's last known value, so changes
    // to other settings end here.
    if (offered == killSwitchStatusItem_.has_value()) return;
    if (!offered) {
        killSwitchStatusItem_.reset();
        publish(Menu::main);
        return;
    }
    // As if the feature had been there when the user's modules came.
    killSwitchStatusItem_ = Line{localized("status_item.killswitch.disabled"), true, std::nullopt};
    // Before the user's modules are attached the proxy choice is not applied, and the line stays
    // enabled as built.
    if (locationsViewModel_) killSwitchStatusItem_->enabled = !isProxySelected_;
    setupKillSwitchTitle();
    publish(Menu::main);
}

StatusItemController::~StatusItemController() = default;

void StatusItemController::setDeviceInformationService(
    std::shared_ptr<acctora::DeviceInformationService> service) {
    deviceInformationService_ = std::move(service);
}

// --- state

void StatusItemController::setCurrentState(ScreenState state) {
    platform::requireMainThread("StatusItemController.currentState");
    if (state == currentState_) return;
    currentState_ = state;
    applyState();
}

void StatusItemController::applyState() {
    // The texts must be set before makeVPNItemsEnabledIfNeeded(), which publishes the main menu at
    // its end.
    vpnActionItem_.title = localized(vpnActionKey(currentState_));
    const auto status = statusAttributedTitle(currentState_);
    vpnStatusItem_ = Line{status.text, false, statusDot(status.color)};
    makeVPNItemsEnabledIfNeeded();
    if (const auto view = view_.lock()) view->setImage(Images::named(statusImage(currentState_)));
    log("Setup VPN State: " + status.text.toStdString());
}

void StatusItemController::makeVPNItemsEnabledIfNeeded() {
    // With no sheet up, on and off enable the action, protocol and location entries; enabling
    // leaves only the action; disabling leaves none. A presented sheet disables all three whatever
    // the state.
    const bool steady = currentState_ == ScreenState::on || currentState_ == ScreenState::off;
    // A connection attempt can be cancelled; a disconnection cannot.
    vpnActionItem_.enabled = !isSheetPresented_ && (steady || currentState_ == ScreenState::enabling);
    protocolAndLocationEnabled_ = !isSheetPresented_ && steady;
    publish(Menu::main);
}

void StatusItemController::setIsSheetPresented(bool presented) {
    isSheetPresented_ = presented;
    openCloseApplication_.enabled = !presented;
    mainQuitItem_.enabled = !presented;
    // This also publishes the main menu, so the flags above have to be set first.
    makeVPNItemsEnabledIfNeeded();
}

void StatusItemController::setupApplicationActionTitle(const QString& title) {
    openCloseApplication_.title = title;
    publish(Menu::main);
}

void StatusItemController::setIsProxySelected(bool selected) {
    isProxySelected_ = selected;
    // The flag is kept even without a locations model, but the menu is adjusted only once there is
    // one.
    if (!locationsViewModel_) return;
    if (killSwitchStatusItem_) killSwitchStatusItem_->enabled = !selected;
    setupLocation();
    publish(Menu::main);
}

// --- menus

void StatusItemController::selectMenu(Menu menu) {
    const auto view = view_.lock();
    // The menu shown before is closed first; on the first selection there is none to close.
    if (view && shownMenu_) view->closeMenu();
    shownMenu_ = menu;
    if (view) view->showMenu(menu);
    log("Select Menu: " + std::string(rawValue(menu)));
}

void StatusItemController::setCheckForUpdatesAction(std::function<void()> check) {
    checkForUpdatesAction_ = std::move(check);
    // Each of the menus ends with the closing entries, so all of them have to be rebuilt for the
    // update entry to appear or vanish.
    for (const auto menu : platform::RawValues<Menu>::allCases) publish(menu);
}

void StatusItemController::appendClosingEntries(std::vector<MenuEntry>& entries, bool quitEnabled) const {
    if (checkForUpdatesAction_)
        entries.push_back(
            statusEntry(localized("application_menu.check_updates"), true, action::CheckForUpdates{}));
    entries.push_back(statusEntry(localized("status_item.quit.title"), quitEnabled, action::Quit{}));
}

std::vector<MenuEntry> StatusItemController::entries(Menu menu) const {
    std::vector<MenuEntry> entries;
    switch (menu) {
        case Menu::unauthorized:
            entries.push_back(statusEntry(localized("status_item.log_in.title"), true, action::LogIn{}));
            appendClosingEntries(entries, true);
            return entries;
        case Menu::loading: {
            MenuEntry loading;
            loading.title = localized("status_item.loading.title");
            loading.enabled = false;
            entries.push_back(std::move(loading));
            appendClosingEntries(entries, true);
            return entries;
        }
        case Menu::main:
            return mainEntries();
    }
    return {};
}

std::vector<MenuEntry> StatusItemController::mainEntries() const {
    std::vector<MenuEntry> entries;
    MenuEntry status;
    status.title = vpnStatusItem_.title;
    status.enabled = false;
    status.icon = vpnStatusItem_.icon;
    status.iconKeepsColour = true;
    entries.push_back(std::move(status));
    entries.push_back(statusEntry(vpnActionItem_.title, vpnActionItem_.enabled, action::ToggleVPN{}));
    entries.push_back(MenuEntry::makeSeparator());

    MenuEntry location;
    // Without a manager the row still gets a submenu, though an empty one, so the main menu keeps
    // its shape before the user's modules arrive.
    if (locationsMenuManager_) {
        if (const auto& shown = locationsMenuManager_->locationsMenuItem()) location = *shown;
        location.submenu = locationsMenuManager_->locationsMenu();
    } else {
        location.submenu.emplace();
    }
    location.enabled = protocolAndLocationEnabled_;
    // The row is a copy of the selected location's entry; without its payload, a click on the row
    // itself cannot be taken for choosing that location.
    location.payload.reset();
    entries.push_back(std::move(location));

    MenuEntry protocol;
    // The row shows the checked protocol's title, and none while no protocol is checked.
    if (lastProtocolItem_) protocol.title = protocolMenu_[*lastProtocolItem_].title;
    protocol.enabled = protocolAndLocationEnabled_;
    protocol.submenu = protocolMenu_;
    entries.push_back(std::move(protocol));

    if (killSwitchStatusItem_) {
        entries.push_back(MenuEntry::makeSeparator());
        MenuEntry killSwitch = statusEntry(killSwitchStatusItem_->title, killSwitchStatusItem_->enabled,
                                           action::ToggleKillSwitch{});
        killSwitch.icon = killSwitchStatusItem_->icon;
        killSwitch.iconKeepsColour = true;
        entries.push_back(std::move(killSwitch));
    }
    entries.push_back(
        statusEntry(openCloseApplication_.title, openCloseApplication_.enabled, action::OpenApplication{}));
    appendClosingEntries(entries, mainQuitItem_.enabled);
    return entries;
}

void StatusItemController::publish(Menu menu) const {
    // Entries are built from the state as it is at this moment, so callers finish their changes
    // before publishing. Nothing is built when the view is gone.
    if (const auto view = view_.lock()) view->setEntries(menu, entries(menu));
}

// --- the user

void StatusItemController::didChoose(const MenuEntry& entry) {
    platform::requireMainThread("StatusItemController.didChoose");
    // The pointer form of any_cast gives null for another type instead of throwing, which is how
    // location entries fall through to the manager below.
    if (const auto* chosen = std::any_cast<StatusItemAction>(&entry.payload)) {
        std::visit(
            [this](const auto& what) {
                using What = std::decay_t<decltype(what)>;
                if constexpr (std::is_same_v<What, action::OpenApplication>) {
                    tell(Item::openApplication);
                } else if constexpr (std::is_same_v<What, action::LogIn>) {
                    tell(Item::logIn);
                } else if constexpr (std::is_same_v<What, action::ToggleVPN>) {
                    tell(Item::toggleVPN);
                } else if constexpr (std::is_same_v<What, action::Quit>) {
                    if (quitAction_) quitAction_();
                } else if constexpr (std::is_same_v<What, action::CheckForUpdates>) {
                    if (checkForUpdatesAction_) checkForUpdatesAction_();
                } else if constexpr (std::is_same_v<What, action::ToggleKillSwitch>) {
                    toggleKillSwitch();
                } else {
                    // The last branch takes whatever alternative is left and needs its protocol
                    // member, so a new action without a branch of its own normally fails to
                    // compile here.
                    selectProtocol(what.protocol);
                }
            },
            *chosen);
        return;
    }
    if (locationsMenuManager_) locationsMenuManager_->selectLocationItem(entry);
}

void StatusItemController::menuWillOpen(Menu menu) {
    if (menu != Menu::main) return;
    // deviceAlive() is called only for the main menu and in a steady state, not in the middle of
    // connecting or disconnecting.
    if (currentState_ == ScreenState::enabling || currentState_ == ScreenState::disabling) return;
    if (deviceInformationService_) deviceInformationService_->deviceAlive();
}

void StatusItemController::tell(Item item) {
    if (const auto delegate = delegate_.lock()) delegate->statusItemController(*this, item);
}

// --- protocols

void StatusItemController::buildProtocolMenu() {
    // The preferences' protocol pop-up has the same groups; here a choice is a status action.
    protocolMenu_ = preferencesViewModel_->prepareProtocolItems();
    // The index belongs to the replaced list and could point to another row, or past the end, in
    // the new one.
    lastProtocolItem_.reset();
    for (auto& entry : protocolMenu_) {
        // The preferences' entries carry a bare protocol. Rewrapped as a status action, they reach
        // selectProtocol() through didChoose(); separators and headers without a protocol are left
        // as they are.
        if (const auto* protocol = std::any_cast<tessary::ConnectionProtocol>(&entry.payload))
            entry.payload = StatusItemAction(action::SelectProtocol{*protocol});
    }
}

std::optional<std::size_t> StatusItemController::protocolItem(tessary::ConnectionProtocol protocol) const {
    const QString title = name(protocol);
    for (std::size_t i = 0; i < protocolMenu_.size(); ++i) {
        const auto& entry = protocolMenu_[i];
        // Rows are matched by title, so name() has to give the same text as the preferences'
        // items. Separators and headers are skipped even if their title matches.
        if (!entry.separator && !entry.header && entry.title == title) return i;
    }
    return std::nullopt;
}

void StatusItemController::checkProtocolItem(std::size_t index) {
    // The old mark is cleared before the new one is set, so choosing the checked item again leaves
    // it checked.
    if (lastProtocolItem_) protocolMenu_[*lastProtocolItem_].checked = false;
    protocolMenu_[index].checked = true;
    lastProtocolItem_ = index;
    log("Select Protocol: " + protocolMenu_[index].title.toStdString());
    publish(Menu::main);
}

void StatusItemController::selectProtocol(tessary::ConnectionProtocol protocol) {
    // The view model's notice of this very change is not for us.
    if (preferencesViewModel_) preferencesViewModel_->removeObserver(this);
    if (const auto index = protocolItem(protocol)) checkProtocolItem(*index);
    if (preferencesViewModel_) preferencesViewModel_->setConnectionProtocol(protocol);
    isProxySelected_ = tessary::isProxy(protocol);
    // A proxy protocol disables the kill switch line. configurationDidChange(),
    // setIsProxySelected() and the protocol notice below apply the same rule, so a change to it
    // has to be made in all of them.
    if (killSwitchStatusItem_) killSwitchStatusItem_->enabled = !isProxySelected_;
    setupLocation();
    publish(Menu::main);
    if (const auto analytics = analyticsManager_.lock())
        analytics->send(
            CoreEvent::clickProtocolChange(name(protocol).toStdString(), CoreEvent::Source::menu));
    if (preferencesViewModel_) {
        preferencesViewModel_->addObserver(std::weak_ptr<PreferencesViewModelObserver>(shared_from_this()),
                                           platform::DispatchQueue::main());
    }
}

void StatusItemController::preferencesViewModel(PreferencesViewModel&, tessary::ConnectionProtocol protocol) {
    // The notice of our own choice arrives after we listen again: its item is checked already.
    if (const auto index = protocolItem(protocol); index && index != lastProtocolItem_)
        checkProtocolItem(*index);
    // The flag is updated even without a locations model, so that it is right when
    // configurationDidChange() or a later setup reads it.
    isProxySelected_ = tessary::isProxy(protocol);
    if (!locationsViewModel_) return;
    if (killSwitchStatusItem_) killSwitchStatusItem_->enabled = !isProxySelected_;
    setupLocation();
    publish(Menu::main);
}

// --- kill switch

void StatusItemController::setupKillSwitchTitle() {
    if (!killSwitchStatusItem_) return;
    const auto settora = settora_.lock();
    // Settings that are gone count as switched off, which gives the disabled text and a red dot.
    const bool enabled = settora && settora->autoenableKillSwitch();
    killSwitchStatusItem_->title =
        localized(enabled ? "status_item.killswitch.enabled" : "status_item.killswitch.disabled");
    killSwitchStatusItem_->icon =
        statusDot(enabled ? Palette::systemGreenColor() : Palette::systemRedColor());
    publish(Menu::main);
}

void StatusItemController::toggleKillSwitch() {
    if (!killSwitchStatusItem_ || !preferencesViewModel_) return;
    const auto settora = settora_.lock();
    const bool wasEnabled = settora && settora->autoenableKillSwitch();
    const bool passLan = settora && settora->shouldPassLAN();
    // The LAN setting is read and passed back as it was, because both values are set together and
    // toggling one should leave the other alone.
    preferencesViewModel_->setKillSwitchStatus({!wasEnabled, passLan});
    // The value is read again rather than assumed to be the opposite, so the event and the log
    // report what the settings hold after the change.
    const bool enabled = settora && settora->autoenableKillSwitch();
    if (const auto analytics = analyticsManager_.lock())
        analytics->send(CoreEvent::toggleKillSwitch(enabled, CoreEvent::Source::menu));
    log(std::string("Make Kill Switch: ") + (enabled ? "true" : "false"));
    setupKillSwitchTitle();
}

void StatusItemController::preferencesViewModelKillSwitchValueDidChange(PreferencesViewModel&) {
    setupKillSwitchTitle();
}

// --- locations

LocationsMenuManager& StatusItemController::locationsMenuManager() {
    // Created on first use. The handlers capture a weak pointer because the controller holds the
    // manager; a strong one would form a cycle and keep both alive.
    if (!locationsMenuManager_) {
        locationsMenuManager_ = LocationsMenuManager::create(MenuEntry{});
        std::weak_ptr<StatusItemController> weakSelf = weak_from_this();
        locationsMenuManager_->setChangeHandler([weakSelf] {
            if (const auto self = weakSelf.lock()) self->publish(Menu::main);
        });
        locationsMenuManager_->setSelectionHandler([weakSelf](const std::shared_ptr<RegionRowItem>& region) {
            if (const auto self = weakSelf.lock()) self->chooseLocation(region);
        });
        locationsMenuManager_->setCustomActionHandler([weakSelf](CustomActionNode) {
            if (const auto self = weakSelf.lock()) self->chooseOptimalLocation();
        });
    }
    return *locationsMenuManager_;
}

void StatusItemController::chooseLocation(const std::shared_ptr<RegionRowItem>& region) {
    // Taken before selectLocation(), so the test at the end goes by the state at the moment of the
    // choice even if the call changes currentState_.
    const auto state = currentState_;
    if (locationsViewModel_) locationsViewModel_->selectLocation(region->identifier());
    if (const auto analytics = analyticsManager_.lock())
        analytics->send(CoreEvent::locationChanged(CoreEvent::Source::menu, region->region()));
    // Choosing a location while disconnected connects.
    if (state == ScreenState::off) tell(Item::toggleVPN);
}

void StatusItemController::chooseOptimalLocation() {
    if (locationsViewModel_) locationsViewModel_->selectOptimalLocation();
}

void StatusItemController::setupLocation() {
    // Without a preferences model the settings are ignored even if they are still alive, as can
    // happen after invalidate(), and the manager gets an empty identifier.
    const auto settora = preferencesViewModel_ ? settora_.lock() : nullptr;
    if (settora && settora->shouldUseOptimalLocation()) {
        locationsMenuManager().selectLocation(std::string(rawValue(CustomActionNode::optimalLocation)));
    } else {
        locationsMenuManager().selectLocation(settora ? settora->currentLocation() : std::string());
    }
}

void StatusItemController::preferencesViewModelShouldUseOptimalLocationDidChange(PreferencesViewModel&) {
    setupLocation();
}

void StatusItemController::preferencesViewModelSelectedLocationDidChange(PreferencesViewModel&) {
    setupLocation();
}

void StatusItemController::locationsViewModelDidReloadData(LocationsViewModel&) {
    locationsMenuManager().reloadMenu();
}

void StatusItemController::locationsViewModel(LocationsViewModel&, std::size_t,
                                              const std::shared_ptr<LocationRowItem>&) {
    // The menu is rebuilt first so that the selection is applied to the new entries.
    locationsMenuManager().reloadMenu();
    setupLocation();
}

// --- the user's modules

void StatusItemController::configure(std::shared_ptr<LocationsViewModel> locationsViewModel,
                                     std::shared_ptr<PreferencesViewModel> preferencesViewModel,
                                     std::weak_ptr<settora::Settora> settora,
                                     std::weak_ptr<UIAnalitycsManagement> analyticsManager) {
    platform::requireMainThread("StatusItemController.configure");
    // Both models must be non-null, as they are used without a test. setup() is called while the
    // parameter still holds the model, which is moved away further down.
    locationsViewModel->setup();

    // Leaving the previous model first lets configure() run again for another user without notices
    // from the old one.
    if (preferencesViewModel_) preferencesViewModel_->removeObserver(this);
    preferencesViewModel_ = std::move(preferencesViewModel);
    settora_ = std::move(settora);
    analyticsManager_ = std::move(analyticsManager);
    // The model gets a weak pointer, so observing does not keep the controller alive, and notices
    // are asked for on the main queue. shared_from_this() works because create() puts the
    // controller in a shared_ptr.
    preferencesViewModel_->addObserver(std::weak_ptr<PreferencesViewModelObserver>(shared_from_this()),
                                       platform::DispatchQueue::main());

    buildProtocolMenu();
    const auto module = settora_.lock();
    // Without settings there is no stored protocol or location to show, so setup ends with the
    // protocol list published and its row untitled.
    if (!module) {
        publish(Menu::main);
        return;
    }
    // A missing protocol counts as IPsec. The same fallback is used for the proxy flag below, so
    // the check mark and the flag agree.
    const auto stored = connectionProtocol(*module).value_or(tessary::ConnectionProtocol::ipsec);
    if (const auto index = protocolItem(stored)) checkProtocolItem(*index);
    setupKillSwitchTitle();

    if (locationsViewModel_) locationsViewModel_->removeObserver(this);
    locationsViewModel_ = std::move(locationsViewModel);
    locationsViewModel_->addObserver(std::weak_ptr<LocationsViewModelObserver>(shared_from_this()),
                                     platform::DispatchQueue::main());

    // This has to follow the assignment of locationsViewModel_, since setIsProxySelected() stops
    // early without it.
    setIsProxySelected(
        tessary::isProxy(connectionProtocol(*module).value_or(tessary::ConnectionProtocol::ipsec)));

    // setIsProxySelected() has already selected the location once, but before the manager had this
    // model. The selection is therefore repeated after the reload.
    locationsMenuManager().setViewModel(locationsViewModel_);
    locationsMenuManager().reloadMenu();
    setupLocation();
}

void StatusItemController::invalidate() {
    // With both models gone, toggleKillSwitch() does nothing and a protocol or location choice no
    // longer reaches a model. The menus last published stay in the view until something publishes
    // again.
    preferencesViewModel_.reset();
    locationsViewModel_.reset();
}

}  // namespace facetta
