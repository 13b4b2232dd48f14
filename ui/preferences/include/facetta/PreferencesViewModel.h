#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "facetta/LocationsViewModelObservers.h"
#include "facetta/MenuEntry.h"
#include "facetta/PreferencesViewModelObservers.h"
#include "settora/SettoraObserver.h"
#include "skyvet/WiFiRule.h"
#include "tessary/ConnectionProtocol.h"
#include "tessary/ObserviationHandler.h"

namespace platform {
class DispatchQueue;
}
namespace settora {
class Settora;
}
namespace skyvet {
class WLANStorage;
}

namespace facetta {

class LocationsViewModel;
class UIAnalitycsManagement;

// The one path from the interface to the user's settings: typed reads and writes, the rules that
// tie two settings together, the entries of the location and protocol pop-ups, and the module's
// changes re-published per concern.
//
// Main thread only: it reads the locations tree, which the main thread rebuilds, so every member
// stops fatally elsewhere (callers on other threads post to the main queue). The module, the
// store and the sink are held weakly; while the module is gone reads give the defaults, writes
// are ignored and the Wi-Fi setters still send their events.
class PreferencesViewModel : public settora::SettoraObserver,
                             public LocationsViewModelUpdateLocationsObserver,
                             public std::enable_shared_from_this<PreferencesViewModel> {
    struct Private {
        explicit Private() = default;
    };

public:
    struct KillSwitchStatus {
        bool isEnabled = false;
        bool shouldPassLan = false;
        friend bool operator==(const KillSwitchStatus&, const KillSwitchStatus&) = default;
    };
    struct AutoconnectPreferences {
        bool isEnabled = false;
        bool shouldUseOptimal = false;
        std::optional<std::string> currentIdentifier;
        tessary::ConnectionProtocol vpnProtocol = tessary::ConnectionProtocol::ipsec;
        friend bool operator==(const AutoconnectPreferences&, const AutoconnectPreferences&) = default;
    };

    // Starts the locations view model (its setup) and registers with the module and with it, both
    // on the main queue.
    static std::shared_ptr<PreferencesViewModel> create(
        std::weak_ptr<settora::Settora> settora, std::shared_ptr<LocationsViewModel> locationsViewModel,
        std::weak_ptr<skyvet::WLANStorage> storage, std::weak_ptr<UIAnalitycsManagement> analitycsManager);
    PreferencesViewModel(Private, std::weak_ptr<settora::Settora> settora,
                         std::shared_ptr<LocationsViewModel> locationsViewModel,
                         std::weak_ptr<skyvet::WLANStorage> storage,
                         std::weak_ptr<UIAnalitycsManagement> analitycsManager);

    void addObserver(std::weak_ptr<PreferencesViewModelObserver> observer,
                     std::shared_ptr<platform::DispatchQueue> queue = nullptr);
    void removeObserver(const PreferencesViewModelObserver* observer);

    const std::shared_ptr<LocationsViewModel>& locationsViewModel() const { return locationsViewModel_; }
    std::weak_ptr<skyvet::WLANStorage> storage() const { return storage_; }

    bool shouldUseOptimalLocation() const;
    std::optional<std::string> selectedLocationIdentifier() const;

    tessary::ConnectionProtocol connectionProtocol() const;
    // Choosing the proxy moves off a double-VPN location, in the same batch.
    void setConnectionProtocol(tessary::ConnectionProtocol protocol);
    KillSwitchStatus killSwitchStatus() const;
    void setKillSwitchStatus(const KillSwitchStatus& status);
    bool shouldShowNotifications() const;
    void setShouldShowNotifications(bool value);
    bool shouldLaunchOnStartup() const;
    void setShouldLaunchOnStartup(bool value);
    bool isAdblockEnabled() const;
    bool isMaliciousWebsitesBlockEnabled() const;
    bool isTrackingBlockEnabled() const;
    void setupAdblockStatus(bool isAdblockEnabled, bool isMaliciousWebsitesBlockEnabled,
                            bool isTrackingBlockEnabled);
    AutoconnectPreferences autoconnectPreferences() const;
    void setAutoconnectPreferences(const AutoconnectPreferences& preferences);

    QString currentProtocolTitle() const;
    QString currentAutoconnectProtocolTitle() const;
    std::optional<QString> currentAutoconnectLocationTitle() const;

    // The setters send their event even when nothing changes, and while the module is gone.
    skyvet::WiFiRule securedWiFiRule() const;
    void setSecuredWiFiRule(skyvet::WiFiRule rule);
    skyvet::WiFiRule unsecuredWiFiRule() const;
    void setUnsecuredWiFiRule(skyvet::WiFiRule rule);
    bool isWLANProtectionEnabled() const;
    void setIsWLANProtectionEnabled(bool enabled);

    // The autoconnect-location pop-up: the optimal location, then every region (without the
    // double-VPN ones when the autoconnect protocol is the proxy). Payload: the row item.
    std::vector<MenuEntry> prepareLocationsItems() const;
    // Stores the location an entry of those stands for; false for any other entry.
    bool changeAutoconnectLocation(const MenuEntry& entry);
    // The protocol pop-up: headed VPN and proxy groups. Payload: the `tessary::ConnectionProtocol`.
    std::vector<MenuEntry> prepareProtocolItems() const;
    // Stores the autoconnect protocol an entry stands for, then answers whether the location
    // pop-up must be rebuilt (false, nothing stored, for an entry that is no protocol).
    void changeAutoconnectProtocol(const MenuEntry& entry, std::function<void(bool)> shouldRebuildLocations);

    void settora(settora::Settora& settora,
                 const std::vector<settora::PreferenceKey>& didUpdatePreferences) override;
    void locationsViewModelDidUpdateLocations(LocationsViewModel& viewModel) override;

private:
    struct LocationMove {
        bool optimal;
        std::string location;
    };
    std::optional<LocationMove> moveOffDoubleVPN(const std::optional<std::string>& location,
                                                 bool emptyTargetCounts) const;
    template <class Concern>
    void notifyPass(void (*call)(Concern&, PreferencesViewModel&));

    const std::shared_ptr<LocationsViewModel> locationsViewModel_;
    const std::weak_ptr<settora::Settora> settora_;
    tessary::ObserviationHandler<PreferencesViewModelObserver> observiationHandler_;
    const std::weak_ptr<skyvet::WLANStorage> storage_;
    const std::weak_ptr<UIAnalitycsManagement> analitycsManager_;
};

}  // namespace facetta
