/*
 * Stands between the preferences screens and the settings store: getters read the store, setters
 * write to it, and two builders turn locations and protocols into menu entries whose payload comes
 * back when one is picked. The store and the analytics sink are held weakly, so with the store
 * gone getters answer with a default and setters leave it alone. Values that belong together are
 * written in one update call. Changes come back through the store's observer callback and are
 * passed on by the narrower interface each observer implements. Objects are made by create,
 * because registering for those callbacks needs a shared pointer that already owns the object.
 */
#include "facetta/PreferencesViewModel.h"

#include <algorithm>
#include <any>
#include <string_view>
#include <unordered_map>

#include "facetta/ConnectionProtocolName.h"
#include "facetta/CoreEvent.h"
#include "facetta/CustomActionRowItem.h"
#include "facetta/Localized.h"
#include "facetta/LocationsViewModel.h"
#include "facetta/RegionRowItem.h"
#include "facetta/SettoraAccessors.h"
#include "facetta/UIAnalitycsManagement.h"
#include "pantrel/ImageOperations.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/MainLoop.h"
#include "settora/Settora.h"
#include "tessary/ProtocolsAvailabilityService.h"

namespace facetta {
namespace {

using settora::PreferenceKey;
using tessary::ConnectionProtocol;

// Stored in place of a region identifier when the optimal location is meant. moveOffDoubleVPN
// writes it and currentAutoconnectLocationTitle compares against it, so the text must stay the
// same as in preferences already saved.
constexpr std::string_view kOptimalLocation = "optimalLocation";
constexpr qreal kPopUpIconWidth = 18;

// Only the width is given; the height follows from it because the resize keeps the proportions.
std::optional<QImage> popUpIcon(const std::optional<QImage>& icon) {
    if (!icon) return std::nullopt;
    return pantrel::resizedProportionally(*icon, kPopUpIconWidth);
}

// Disabled so that it cannot be picked, and left without a payload, so the methods that cast a
// payload would turn it down even if it reached them.
MenuEntry header(std::string_view key) {
    MenuEntry entry;
    entry.title = localized(key);
    entry.enabled = false;
    entry.header = true;
    return entry;
}

// The payload must be exactly a ConnectionProtocol, since changeAutoconnectProtocol casts it back
// and any_cast does no conversions.
MenuEntry protocolEntry(ConnectionProtocol protocol) {
    MenuEntry entry;
    entry.title = name(protocol);
    entry.payload = protocol;
    return entry;
}

// The pointer form of any_cast gives null instead of throwing when the payload is empty or of
// another type, so a header or a protocol entry yields a null row. The cast matches only the exact
// shared_ptr type, not a pointer to a derived row.
std::shared_ptr<LocationRowItem> rowOf(const MenuEntry& entry) {
    const auto* row = std::any_cast<std::shared_ptr<LocationRowItem>>(&entry.payload);
    return row ? *row : nullptr;
}

}  // namespace

// Construction has two steps because the weak pointers registered below need a shared_ptr that
// already owns the object, which a constructor cannot supply. locationsViewModel must not be null:
// it is dereferenced here and in later calls without a check.
std::shared_ptr<PreferencesViewModel> PreferencesViewModel::create(
    std::weak_ptr<settora::Settora> settora, std::shared_ptr<LocationsViewModel> locationsViewModel,
    std::weak_ptr<skyvet::WLANStorage> storage, std::weak_ptr<UIAnalitycsManagement> analitycsManager) {
    platform::requireMainThread("PreferencesViewModel.create");
    auto viewModel =
        std::make_shared<PreferencesViewModel>(Private(), std::move(settora), std::move(locationsViewModel),
                                               std::move(storage), std::move(analitycsManager));
    viewModel->locationsViewModel_->setup();
    // With the store already gone the view model is still made, only without store callbacks.
    if (const auto module = viewModel->settora_.lock()) {
        module->addObserver(std::weak_ptr<settora::SettoraObserver>(viewModel),
                            platform::DispatchQueue::main());
    }
    viewModel->locationsViewModel_->addObserver(std::weak_ptr<LocationsViewModelObserver>(viewModel),
                                                platform::DispatchQueue::main());
    return viewModel;
}

// The Private argument lets make_shared reach the constructor while keeping outside code to
// create.
PreferencesViewModel::PreferencesViewModel(Private, std::weak_ptr<settora::Settora> settora,
                                           std::shared_ptr<LocationsViewModel> locationsViewModel,
                                           std::weak_ptr<skyvet::WLANStorage> storage,
                                           std::weak_ptr<UIAnalitycsManagement> analitycsManager)
    : locationsViewModel_(std::move(locationsViewModel)),
      settora_(std::move(settora)),
      storage_(std::move(storage)),
      analitycsManager_(std::move(analitycsManager)) {}

// Only a weak reference is handed on, so registering does not keep the observer alive. Observers
// of the protocol need the main queue, because the call made for them reads connectionProtocol,
// which requires the main thread.
void PreferencesViewModel::addObserver(std::weak_ptr<PreferencesViewModelObserver> observer,
                                       std::shared_ptr<platform::DispatchQueue> queue) {
    observiationHandler_.addObserver(std::move(observer), std::move(queue));
}

void PreferencesViewModel::removeObserver(const PreferencesViewModelObserver* observer) {
    observiationHandler_.removeObserver(observer);
}

bool PreferencesViewModel::shouldUseOptimalLocation() const {
    platform::requireMainThread("PreferencesViewModel.shouldUseOptimalLocation");
    const auto module = settora_.lock();
    return module && module->shouldUseOptimalLocation();
}

std::optional<std::string> PreferencesViewModel::selectedLocationIdentifier() const {
    platform::requireMainThread("PreferencesViewModel.selectedLocationIdentifier");
    const auto module = settora_.lock();
    if (!module) return std::nullopt;
    return module->currentLocation();
}

// Falls back to ipsec both when the store is gone and when it holds no protocol, so a caller has a
// value to test with isProxy in either case. currentProtocolTitle does not use this fallback.
ConnectionProtocol PreferencesViewModel::connectionProtocol() const {
    platform::requireMainThread("PreferencesViewModel.connectionProtocol");
    const auto module = settora_.lock();
    if (!module) return ConnectionProtocol::ipsec;
    return facetta::connectionProtocol(*module).value_or(ConnectionProtocol::ipsec);
}

// Works out where a selection must go when the proxy is chosen while it points at a double-VPN
// region, that is, one with a target identifier. None means that nothing has to move: no location,
// an unknown identifier or a region without a target. For example, a region whose target is "b"
// gives {false, "b"} while a region "b" is listed, and {true, "optimalLocation"} when it is not.
std::optional<PreferencesViewModel::LocationMove> PreferencesViewModel::moveOffDoubleVPN(
    const std::optional<std::string>& location, bool emptyTargetCounts) const {
    if (!location) return std::nullopt;
    const auto region = locationsViewModel_->provideLocation(*location);
    if (!region || !region->targetIdentifier()) return std::nullopt;
    const std::string& target = *region->targetIdentifier();
    // setConnectionProtocol passes false, so a region with an empty target stays selected.
    // changeAutoconnectProtocol passes true, so the same region counts as double VPN and is moved.
    if (target.empty() && !emptyTargetCounts) return std::nullopt;
    const auto regions = locationsViewModel_->allRegions();
    // The target is only an identifier, so it is looked up among the regions before it is used;
    // otherwise the selection could name a region that is not in the list.
    const bool found =
        std::ranges::any_of(regions, [&](const auto& each) { return each->identifier() == target; });
    if (found) return LocationMove{false, target};
    return LocationMove{true, std::string(kOptimalLocation)};
}

// Choosing the proxy may also move the current location off a double-VPN region. The move is
// worked out before the update, so that the update itself only writes.
void PreferencesViewModel::setConnectionProtocol(ConnectionProtocol protocol) {
    platform::requireMainThread("PreferencesViewModel.setConnectionProtocol");
    const auto module = settora_.lock();
    if (!module) return;
    const auto current = facetta::connectionProtocol(*module).value_or(ConnectionProtocol::ipsec);
    std::optional<LocationMove> move;
    // Only a real change to a proxy protocol looks for a move: setting the protocol already in use
    // leaves the location alone.
    if (protocol != current && tessary::isProxy(protocol))
        move = moveOffDoubleVPN(module->currentLocation(), false);
    // The protocol and the location it forces are written in one update, so they are not stored as
    // two separate changes with a mismatched pair in between.
    module->update([&](settora::Settora& s) {
        facetta::setConnectionProtocol(s, protocol);
        if (move) {
            s.setShouldUseOptimalLocation(move->optimal);
            s.setCurrentLocation(move->location);
        }
    });
}

// With the store gone, the result is a default-constructed status.
PreferencesViewModel::KillSwitchStatus PreferencesViewModel::killSwitchStatus() const {
    platform::requireMainThread("PreferencesViewModel.killSwitchStatus");
    const auto module = settora_.lock();
    if (!module) return {};
    return {module->autoenableKillSwitch(), module->shouldPassLAN()};
}

// Both fields are written each time, so a caller that changes one must pass the present value of
// the other. PrivacyPreferencesViewController::killSwitchStatusAction does so by reading both of
// its controls.
void PreferencesViewModel::setKillSwitchStatus(const KillSwitchStatus& status) {
    platform::requireMainThread("PreferencesViewModel.setKillSwitchStatus");
    if (const auto module = settora_.lock()) {
        module->update([&](settora::Settora& s) {
            s.setAutoenableKillSwitch(status.isEnabled);
            s.setShouldPassLAN(status.shouldPassLan);
        });
    }
}

bool PreferencesViewModel::shouldShowNotifications() const {
    platform::requireMainThread("PreferencesViewModel.shouldShowNotifications");
    const auto module = settora_.lock();
    return module && module->shouldShowNotifications();
}

// A single value has nothing to be grouped with, so it goes straight to the store's setter and not
// through update.
void PreferencesViewModel::setShouldShowNotifications(bool value) {
    platform::requireMainThread("PreferencesViewModel.setShouldShowNotifications");
    if (const auto module = settora_.lock()) module->setShouldShowNotifications(value);
}

bool PreferencesViewModel::shouldLaunchOnStartup() const {
    platform::requireMainThread("PreferencesViewModel.shouldLaunchOnStartup");
    const auto module = settora_.lock();
    return module && module->shouldLaunchOnStartup();
}

void PreferencesViewModel::setShouldLaunchOnStartup(bool value) {
    platform::requireMainThread("PreferencesViewModel.setShouldLaunchOnStartup");
    if (const auto module = settora_.lock()) module->setShouldLaunchOnStartup(value);
}

// This and the next two getters each pick one field of the same stored status. The three are kept
// under one key, so a change to one of them is announced by settora() as a change of the whole
// adblock status.
bool PreferencesViewModel::isAdblockEnabled() const {
    platform::requireMainThread("PreferencesViewModel.isAdblockEnabled");
    const auto module = settora_.lock();
    return module && module->adblockStatus().isAdblockEnabled;
}

bool PreferencesViewModel::isMaliciousWebsitesBlockEnabled() const {
    platform::requireMainThread("PreferencesViewModel.isMaliciousWebsitesBlockEnabled");
    const auto module = settora_.lock();
    return module && module->adblockStatus().isMaliciousWebsitesBlockEnabled;
}

bool PreferencesViewModel::isTrackingBlockEnabled() const {
    platform::requireMainThread("PreferencesViewModel.isTrackingBlockEnabled");
    const auto module = settora_.lock();
    return module && module->adblockStatus().isTrackingBlockEnabled;
}

// Replaces all three values at once. They are plain bools, so the compiler cannot notice a swapped
// pair: the order is ads, malicious websites, tracking.
void PreferencesViewModel::setupAdblockStatus(bool isAdblockEnabled, bool isMaliciousWebsitesBlockEnabled,
                                              bool isTrackingBlockEnabled) {
    platform::requireMainThread("PreferencesViewModel.setupAdblockStatus");
    if (const auto module = settora_.lock()) {
        module->update([&](settora::Settora& s) {
            s.setAdblockStatus({isAdblockEnabled, isMaliciousWebsitesBlockEnabled, isTrackingBlockEnabled});
        });
    }
}

PreferencesViewModel::AutoconnectPreferences PreferencesViewModel::autoconnectPreferences() const {
    platform::requireMainThread("PreferencesViewModel.autoconnectPreferences");
    const auto module = settora_.lock();
    if (!module) return {};
    // These values are matched to the fields by position, so a reordered AutoconnectPreferences
    // needs the same change here.
    return {module->isAutoconnectEnabled(), module->autoconnectToOptimal(), module->autoconnectLocation(),
            autoconnectProtocol(*module)};
}

// Writes the values as they are given. The move off a double-VPN region that
// changeAutoconnectProtocol makes does not happen here.
void PreferencesViewModel::setAutoconnectPreferences(const AutoconnectPreferences& preferences) {
    platform::requireMainThread("PreferencesViewModel.setAutoconnectPreferences");
    if (const auto module = settora_.lock()) {
        module->update([&](settora::Settora& s) {
            s.setIsAutoconnectEnabled(preferences.isEnabled);
            s.setAutoconnectToOptimal(preferences.shouldUseOptimal);
            // None leaves the stored location as it is.
            if (preferences.currentIdentifier) s.setAutoconnectLocation(preferences.currentIdentifier);
            setAutoconnectProtocol(s, preferences.vpnProtocol);
        });
    }
}

// Empty when the store is gone or holds no protocol. It does not fall back to ipsec as
// connectionProtocol does, so no title is shown for a protocol that was not stored.
QString PreferencesViewModel::currentProtocolTitle() const {
    platform::requireMainThread("PreferencesViewModel.currentProtocolTitle");
    const auto module = settora_.lock();
    if (!module) return {};
    const auto protocol = facetta::connectionProtocol(*module);
    return protocol ? name(*protocol) : QString();
}

QString PreferencesViewModel::currentAutoconnectProtocolTitle() const {
    platform::requireMainThread("PreferencesViewModel.currentAutoconnectProtocolTitle");
    const auto module = settora_.lock();
    if (!module) return {};
    return name(autoconnectProtocol(*module));
}

// None means that there is no title to give: the store is gone, no location is stored, or the
// locations view model does not know the stored identifier.
std::optional<QString> PreferencesViewModel::currentAutoconnectLocationTitle() const {
    platform::requireMainThread("PreferencesViewModel.currentAutoconnectLocationTitle");
    const auto module = settora_.lock();
    if (!module) return std::nullopt;
    const auto location = module->autoconnectLocation();
    if (!location) return std::nullopt;
    // Compared before the region lookup, because this value is a marker with a localized title and
    // not the identifier of a region.
    if (*location == kOptimalLocation) return localized("locations.optimal_location");
    if (const auto region = locationsViewModel_->provideLocation(*location)) {
        return QString::fromStdString(region->definition());
    }
    return std::nullopt;
}

// With the store gone the answer is skip, as it is for the unsecured rule.
skyvet::WiFiRule PreferencesViewModel::securedWiFiRule() const {
    platform::requireMainThread("PreferencesViewModel.securedWiFiRule");
    const auto module = settora_.lock();
    return module ? facetta::securedWiFiRule(*module) : skyvet::WiFiRule::skip;
}

// The two weak references are checked apart from each other, so the event is sent even when the
// store is gone, and also when the rule is the one already stored.
void PreferencesViewModel::setSecuredWiFiRule(skyvet::WiFiRule rule) {
    platform::requireMainThread("PreferencesViewModel.setSecuredWiFiRule");
    if (const auto module = settora_.lock()) facetta::setSecuredWiFiRule(*module, rule);
    if (const auto sink = analitycsManager_.lock())
        sink->send(CoreEvent::secureRuleChange(std::string(rawValue(rule))));
}

skyvet::WiFiRule PreferencesViewModel::unsecuredWiFiRule() const {
    platform::requireMainThread("PreferencesViewModel.unsecuredWiFiRule");
    const auto module = settora_.lock();
    return module ? facetta::unsecuredWiFiRule(*module) : skyvet::WiFiRule::skip;
}

void PreferencesViewModel::setUnsecuredWiFiRule(skyvet::WiFiRule rule) {
    platform::requireMainThread("PreferencesViewModel.setUnsecuredWiFiRule");
    if (const auto module = settora_.lock()) facetta::setUnsecuredWiFiRule(*module, rule);
    if (const auto sink = analitycsManager_.lock()) {
        sink->send(CoreEvent::unsecureRuleChange(std::string(rawValue(rule))));
    }
}

// Answers true when the store is gone, while the other flags here answer false.
bool PreferencesViewModel::isWLANProtectionEnabled() const {
    platform::requireMainThread("PreferencesViewModel.isWLANProtectionEnabled");
    const auto module = settora_.lock();
    return module ? module->isWLANProtectionEnabled() : true;
}

void PreferencesViewModel::setIsWLANProtectionEnabled(bool enabled) {
    platform::requireMainThread("PreferencesViewModel.setIsWLANProtectionEnabled");
    if (const auto module = settora_.lock()) module->setIsWLANProtectionEnabled(enabled);
    if (const auto sink = analitycsManager_.lock()) sink->send(CoreEvent::toggleWiFiPtotection(enabled));
}

// Builds the autoconnect location menu in the order of flatLocations. The result depends on the
// autoconnect protocol, so it goes stale when that protocol moves into or out of the proxy;
// changeAutoconnectProtocol tells its callback when this happens.
std::vector<MenuEntry> PreferencesViewModel::prepareLocationsItems() const {
    platform::requireMainThread("PreferencesViewModel.prepareLocationsItems");
    std::vector<MenuEntry> entries;
    const auto module = settora_.lock();
    if (!module) return entries;
    // The autoconnect protocol decides here and not the current connection's, because the entries
    // choose the autoconnect location.
    const bool proxy = tessary::isProxy(autoconnectProtocol(*module));
    // The regions of a country share one flag image: each is resized once, not once a region.
    std::unordered_map<qint64, std::optional<QImage>> icons;
    for (const auto& row : locationsViewModel_->flatLocations()) {
        MenuEntry entry;
        if (std::dynamic_pointer_cast<CustomActionRowItem>(row)) {
            entry.title = QString::fromStdString(row->name());
            // An interface image, where the regions show flags.
            entry.templateIcon = true;
        } else if (const auto region = std::dynamic_pointer_cast<RegionRowItem>(row)) {
            // Double-VPN regions are not offered with the proxy.
            if (proxy && region->targetIdentifier()) continue;
            entry.title = QString::fromStdString(region->definition());
        } else {
            // Rows of other types are left out, and changeAutoconnectLocation would refuse them as
            // well.
            continue;
        }
        if (const auto& icon = row->icon()) {
            // Copies of one QImage share a cacheKey until one is modified. try_emplace adds an
            // empty slot for a key not met before, and added tells whether that slot still has to
            // be filled: three rows with the same flag cost one resize and two lookups.
            auto [resized, added] = icons.try_emplace(icon->cacheKey());
            if (added) resized->second = popUpIcon(icon);
            entry.icon = resized->second;
        }
        // The row itself travels with the entry, so changeAutoconnectLocation can take the
        // identifier from it without matching titles.
        entry.payload = row;
        entries.push_back(std::move(entry));
    }
    return entries;
}

// Returns whether the choice was stored. With the store gone, no row in the payload or a row of
// another type, it returns false and writes nothing.
bool PreferencesViewModel::changeAutoconnectLocation(const MenuEntry& entry) {
    platform::requireMainThread("PreferencesViewModel.changeAutoconnectLocation");
    const auto module = settora_.lock();
    const auto row = rowOf(entry);
    if (!module || !row) return false;
    bool optimal = false;
    if (std::dynamic_pointer_cast<CustomActionRowItem>(row)) {
        optimal = true;
    } else if (!std::dynamic_pointer_cast<RegionRowItem>(row)) {
        return false;
    }
    // The flag and the identifier change together: picking a region after a custom action has to
    // clear the flag as well as replace the identifier.
    module->update([&](settora::Settora& s) {
        s.setAutoconnectToOptimal(optimal);
        s.setAutoconnectLocation(row->identifier());
    });
    return true;
}

// Needs nothing from the store. A group without protocols is dropped along with its header, so no
// heading stands over an empty group.
std::vector<MenuEntry> PreferencesViewModel::prepareProtocolItems() const {
    platform::requireMainThread("PreferencesViewModel.prepareProtocolItems");
    std::vector<MenuEntry> entries;
    const auto vpn = tessary::ProtocolsAvailabilityService::vpnProtocols();
    const auto proxy = tessary::ProtocolsAvailabilityService::proxyProtocols();
    if (!vpn.empty()) {
        entries.push_back(header("protocol.vpn.title"));
        for (const auto protocol : vpn) entries.push_back(protocolEntry(protocol));
    }
    if (!proxy.empty()) {
        entries.push_back(MenuEntry::makeSeparator());
        entries.push_back(header("protocol.proxy.title"));
        for (const auto protocol : proxy) entries.push_back(protocolEntry(protocol));
    }
    return entries;
}

// Stores the picked protocol and reports whether the location menu has to be rebuilt. The callback
// may be empty; if given, it is called once before the method returns, with false when the entry
// is refused.
void PreferencesViewModel::changeAutoconnectProtocol(const MenuEntry& entry,
                                                     std::function<void(bool)> shouldRebuildLocations) {
    platform::requireMainThread("PreferencesViewModel.changeAutoconnectProtocol");
    const auto module = settora_.lock();
    const auto* chosen = std::any_cast<ConnectionProtocol>(&entry.payload);
    if (!module || !chosen) {
        if (shouldRebuildLocations) shouldRebuildLocations(false);
        return;
    }
    const auto protocol = *chosen;
    std::optional<LocationMove> move;
    // Passing true counts an empty target as double VPN, in line with prepareLocationsItems, which
    // hides a region with a target whether or not it is empty. The stored protocol is not compared
    // first, so picking the proxy again still checks the location.
    if (tessary::isProxy(protocol)) move = moveOffDoubleVPN(module->autoconnectLocation(), true);
    // Has to be read before the update overwrites the old protocol. Going from ipsec to a proxy or
    // back gives true; going from one VPN protocol to another gives false, because the menu offers
    // the same regions for both.
    const bool rebuild = tessary::isProxy(protocol) || tessary::isProxy(autoconnectProtocol(*module));
    module->update([&](settora::Settora& s) {
        setAutoconnectProtocol(s, protocol);
        if (move) {
            s.setAutoconnectToOptimal(move->optimal);
            s.setAutoconnectLocation(move->location);
        }
    });
    // Called after the update, so a menu built from inside the callback already sees the new
    // protocol.
    if (shouldRebuildLocations) shouldRebuildLocations(rebuild);
}

// Reaches just the observers that also implement Concern: for the others dynamic_cast gives null
// and they are passed over. call is a plain function pointer, so the lambda given for it cannot
// capture anything and works from its two arguments.
template <class Concern>
void PreferencesViewModel::notifyPass(void (*call)(Concern&, PreferencesViewModel&)) {
    // Held weakly, so that a waiting notification does not keep the view model alive; one that
    // finds it gone is dropped.
    observiationHandler_.notify([weak = weak_from_this(), call](PreferencesViewModelObserver& observer) {
        const auto self = weak.lock();
        if (!self) return;
        if (auto* adopter = dynamic_cast<Concern*>(&observer)) call(*adopter, *self);
    });
}

// Each key tested below gets its own pass over the observers, so an update that changed the
// protocol and the current location leads to two passes. Keys that are not tested here are not
// passed on.
void PreferencesViewModel::settora(settora::Settora&,
                                   const std::vector<PreferenceKey>& didUpdatePreferences) {
    // A key listed twice in a batch still counts as one change.
    const auto changed = [&](PreferenceKey key) { return std::ranges::count(didUpdatePreferences, key) > 0; };
    // Checked in this order whatever the batch's order, so that the protocol is heard before the
    // location it moved.
    if (changed(PreferenceKey::vpnProtocol)) {
        // The protocol is read when the observer's call runs and not when the change arrived, so a
        // delayed call reports the present value.
        notifyPass<ProtocolPreferencesObserver>([](ProtocolPreferencesObserver& o, PreferencesViewModel& vm) {
            o.preferencesViewModel(vm, vm.connectionProtocol());
        });
    }
    if (changed(PreferenceKey::autoenableKillSwitch)) {
        notifyPass<PrivacyPreferencesObserver>([](PrivacyPreferencesObserver& o, PreferencesViewModel& vm) {
            o.preferencesViewModelKillSwitchValueDidChange(vm);
        });
    }
    if (changed(PreferenceKey::adblockStatus)) {
        notifyPass<PrivacyPreferencesObserver>([](PrivacyPreferencesObserver& o, PreferencesViewModel& vm) {
            o.preferencesViewModelAdblockStatusDidChange(vm);
        });
    }
    if (changed(PreferenceKey::shouldUseOptimalLocation)) {
        notifyPass<OptimalLocationPreferencesObserver>(
            [](OptimalLocationPreferencesObserver& o, PreferencesViewModel& vm) {
                o.preferencesViewModelShouldUseOptimalLocationDidChange(vm);
            });
    }
    if (changed(PreferenceKey::currentLocation)) {
        notifyPass<SelectedLocationPreferencesObserver>(
            [](SelectedLocationPreferencesObserver& o, PreferencesViewModel& vm) {
                o.preferencesViewModelSelectedLocationDidChange(vm);
            });
    }
}

// Carries no list, only the view model, which an observer can ask for fresh entries through
// prepareLocationsItems.
void PreferencesViewModel::locationsViewModelDidUpdateLocations(LocationsViewModel&) {
    notifyPass<LocationsListObserver>([](LocationsListObserver& o, PreferencesViewModel& vm) {
        o.preferencesViewModelLocationsListChanged(vm);
    });
}

}  // namespace facetta
