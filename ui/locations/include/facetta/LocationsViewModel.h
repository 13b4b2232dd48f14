#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "echovan/ConnectionQuality.h"
#include "facetta/CustomActionNode.h"
#include "facetta/LocationsViewModelObservers.h"
#include "placora/LocationsObservers.h"
#include "settora/SettoraObserver.h"
#include "tessary/ObserviationHandler.h"

namespace placora {
class Placora;
}
namespace settora {
class Settora;
}

namespace facetta {

class CountryRowItem;
class LocationRowItem;
class OutlineUpdater;
class RegionRowItem;
class SectionRowItem;
class UIAnalitycsManagement;

// The locations tree one client browses: the favourites and all-locations sections built from the
// locations module's forest, the sections shown now, the search phrase, and whether the
// double-VPN country may be used with the chosen protocol. A pick here becomes the two location
// preferences; a star moves an item between the two sections and keeps the favourites in step.
//
// Every client gets its own. It lives on the main thread: the module notices that arrive
// elsewhere (locations and qualities on a global queue, preferences on the thread that changed
// them) move there before they touch anything, and every other call stops fatally off it. The
// modules and the analytics sink are held weakly; what needs one that is gone is skipped.
class LocationsViewModel : public placora::LocationsReloadObserver,
                           public placora::QualitiesReloadObserver,
                           public settora::SettoraObserver,
                           public std::enable_shared_from_this<LocationsViewModel> {
    struct Private {
        explicit Private() = default;
    };

public:
    static constexpr std::string_view kFavoritesQueueLabel = "Locations Favorites";

    // Follows the protocol preference from now on; registers with the locations module only in
    // setup().
    static std::shared_ptr<LocationsViewModel> create(std::weak_ptr<placora::Placora> placora,
                                                      std::weak_ptr<settora::Settora> settora,
                                                      std::weak_ptr<UIAnalitycsManagement> analitycsManager);
    LocationsViewModel(Private, std::weak_ptr<placora::Placora> placora,
                       std::weak_ptr<settora::Settora> settora,
                       std::weak_ptr<UIAnalitycsManagement> analitycsManager);

    // Registers with the locations module, builds the sections and tells the observers.
    void setup();

    void addObserver(std::weak_ptr<LocationsViewModelObserver> observer,
                     std::shared_ptr<platform::DispatchQueue> queue);
    void removeObserver(const LocationsViewModelObserver* observer);
    // The reload notice for one observer, when it hears reloads.
    void notifyReloadData(LocationsViewModelObserver& observer);

    // --- the tree
    const std::vector<std::shared_ptr<SectionRowItem>>& sections();
    // The outline's top level: the all-locations section's children while it is shown alone
    // without a search, else the sections.
    std::vector<std::shared_ptr<LocationRowItem>> rootItems();
    std::vector<CustomActionNode> customActions() const { return {CustomActionNode::optimalLocation}; }
    const std::shared_ptr<SectionRowItem>& favoriteSection() const { return favoriteSection_; }
    const std::shared_ptr<SectionRowItem>& allSection() const { return allSection_; }
    const std::string& searchPhrase() const { return searchPhrase_; }
    void setSearchPhrase(std::string phrase);
    bool isDoubleVPNEnabled() const { return isDoubleVPNEnabled_; }
    void setIsDoubleVPNEnabled(bool enabled);
    std::shared_ptr<UIAnalitycsManagement> analitycsManager() const { return analitycsManager_.lock(); }
    void setAnalitycsManager(std::weak_ptr<UIAnalitycsManagement> manager) {
        analitycsManager_ = std::move(manager);
    }
    bool reloadingQualities() const { return reloadingQualities_; }
    void setReloadingQualities(bool reloading) { reloadingQualities_ = reloading; }

    // Fresh builds of the forest on every read: not the items the sections hold.
    std::vector<std::shared_ptr<CountryRowItem>> countries() const;
    std::vector<std::shared_ptr<RegionRowItem>> allRegions() const;
    // The optimal location and every region; with a search, only the matching regions.
    std::vector<std::shared_ptr<LocationRowItem>> flatLocations() const;
    std::shared_ptr<RegionRowItem> provideLocation(const std::string& identifier) const;

    void rebuildSections();
    void updateVisibleSections();
    std::vector<std::shared_ptr<SectionRowItem>> filteredSections();

    // A star clicked on a country or region shown in `outline`.
    void toggleFavorite(const std::shared_ptr<LocationRowItem>& item, bool isFavorite,
                        OutlineUpdater& outline);

    // --- the location preferences
    void selectLocation(const std::string& identifier);
    void selectOptimalLocation();
    std::optional<std::string> currentLocation() const;
    // The locations module's measurement for the region; none without one or without the module.
    std::optional<echovan::ConnectionQuality> quality(const std::string& identifier) const;

    // --- module notices
    void locationsDidChange(placora::Placora& placora) override;
    void qualitiesDidChange(placora::Placora& placora) override;
    void qualityDidChange(placora::Placora& placora, const std::string& item) override;
    void settora(settora::Settora& settora,
                 const std::vector<settora::PreferenceKey>& didUpdatePreferences) override;

private:
    bool doubleVPNFromPreferences() const;
    void reloadLocations();
    void markRegions(bool asFavorite, std::vector<std::string> identifiers) const;
    void notifyReloadDataToAll();
    void notifyReloadItem(std::size_t index, const std::shared_ptr<LocationRowItem>& parent);
    bool showsFavoriteSection() const;

    bool reloadingQualities_ = false;
    const std::weak_ptr<placora::Placora> placora_;
    const std::weak_ptr<settora::Settora> settora_;
    tessary::ObserviationHandler<LocationsViewModelObserver> observiationHandler_;
    std::optional<std::vector<std::shared_ptr<SectionRowItem>>> sections_;
    bool isDoubleVPNEnabled_ = true;
    std::weak_ptr<UIAnalitycsManagement> analitycsManager_;
    const std::shared_ptr<SectionRowItem> favoriteSection_;
    const std::shared_ptr<SectionRowItem> allSection_;
    std::string searchPhrase_;
};

}  // namespace facetta
