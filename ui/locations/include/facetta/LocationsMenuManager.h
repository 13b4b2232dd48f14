#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "facetta/CustomActionNode.h"
#include "facetta/MenuEntry.h"

namespace facetta {

class CountryRowItem;
class LocationsViewModel;
class RegionRowItem;

// The status menu's locations submenu, as entries: the optimal location, then one entry per
// country (a submenu of its regions when it has two or more), a check mark on the chosen location,
// and the chosen location's title and image on the status menu's location entry. A location
// entry's payload is its item, a std::shared_ptr<LocationRowItem>. Main thread only.
class LocationsMenuManager {
    struct Private {
        explicit Private() = default;
    };

public:
    // Positions from the submenu's top, one per menu level.
    using IndexPath = std::vector<std::size_t>;

    // The status menu's location entry, when it has one.
    static std::shared_ptr<LocationsMenuManager> create(
        std::optional<MenuEntry> locationsMenuItem = std::nullopt);
    LocationsMenuManager(Private, std::optional<MenuEntry> locationsMenuItem);

    std::shared_ptr<LocationsViewModel> viewModel() const { return viewModel_.lock(); }
    void setViewModel(std::weak_ptr<LocationsViewModel> viewModel) { viewModel_ = std::move(viewModel); }
    void setSelectionHandler(std::function<void(const std::shared_ptr<RegionRowItem>&)> handler) {
        selectionHandler_ = std::move(handler);
    }
    void setCustomActionHandler(std::function<void(CustomActionNode)> handler) {
        customActionHandler_ = std::move(handler);
    }
    // Called after each rebuild and each move of the check mark, for the menu to follow.
    void setChangeHandler(std::function<void()> handler) { changeHandler_ = std::move(handler); }

    const std::vector<MenuEntry>& locationsMenu() const { return locationsMenu_; }
    const std::optional<MenuEntry>& locationsMenuItem() const { return locationsMenuItem_; }
    const std::vector<IndexPath>& lastLocationItems() const { return lastLocationItems_; }

    // Rebuilds the submenu from the view model's countries (fresh items on every reload); check
    // marks are not restored. Without a view model the submenu is emptied.
    void reloadMenu();
    // A location entry was chosen.
    void selectLocationItem(const MenuEntry& entry);
    // The entries carrying a region or custom action of this identifier, searched through submenus.
    static std::vector<IndexPath> menuItems(const std::string& identifier,
                                            const std::vector<MenuEntry>& entries);
    // Moves the check mark to these entries of the submenu.
    void select(const std::vector<IndexPath>& entries);
    std::vector<IndexPath> selectLocation(const std::string& identifier);

    static std::vector<MenuEntry> menuItems(const std::vector<std::shared_ptr<CountryRowItem>>& countries);
    static MenuEntry menuItem(const CountryRowItem& country);
    static MenuEntry menuItem(const std::shared_ptr<RegionRowItem>& region);

private:
    MenuEntry* entryAt(const IndexPath& path);
    void changed() const;

    std::weak_ptr<LocationsViewModel> viewModel_;
    std::vector<MenuEntry> locationsMenu_;
    std::function<void(const std::shared_ptr<RegionRowItem>&)> selectionHandler_;
    std::function<void(CustomActionNode)> customActionHandler_;
    std::function<void()> changeHandler_;
    std::vector<IndexPath> lastLocationItems_;
    std::optional<MenuEntry> locationsMenuItem_;
};

}  // namespace facetta
