/*
 * Builds the menu of locations from the view model and keeps its check marks in step with the
 * selection. Entries carry their row item as payload, which lets a chosen entry be traced back to
 * a region or an action. Entries are addressed by index paths, which hold only until the menu is
 * rebuilt. reloadMenu creates unmarked entries, so a selection has to be applied again after it.
 * Both reloading and selecting end by calling the change handler, if one is set.
 */
#include "facetta/LocationsMenuManager.h"

#include <utility>

#include "facetta/CountryRowItem.h"
#include "facetta/CustomActionRowItem.h"
#include "facetta/Images.h"
#include "facetta/Localized.h"
#include "facetta/LocationsViewModel.h"
#include "facetta/RegionRowItem.h"
#include "pantrel/ImageOperations.h"

namespace facetta {
namespace {

constexpr qreal kTrayMenuIconWidth = 22;

std::optional<QImage> trayMenuIcon(const std::optional<QImage>& icon) {
    // A missing icon stays missing, so the entry simply has no picture.
    if (!icon) return std::nullopt;
    return pantrel::resizedProportionally(*icon, kTrayMenuIconWidth);
}

std::shared_ptr<LocationRowItem> locationOf(const MenuEntry& entry) {
    // The pointer form of any_cast yields null for an empty payload or another type instead of
    // throwing.
    const auto* item = std::any_cast<std::shared_ptr<LocationRowItem>>(&entry.payload);
    return item != nullptr ? *item : nullptr;
}

void collect(const std::string& identifier, const std::vector<MenuEntry>& entries,
             LocationsMenuManager::IndexPath& path, std::vector<LocationsMenuManager::IndexPath>& found) {
    // Walks the tree depth first with one shared path, pushing an index before an entry and
    // popping it after. The third region under the second top-level entry is thus recorded as {1,
    // 2}.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        path.push_back(i);
        const auto location = locationOf(entries[i]);
        const bool carries = std::dynamic_pointer_cast<RegionRowItem>(location) != nullptr ||
                             std::dynamic_pointer_cast<CustomActionRowItem>(location) != nullptr;
        if (carries && location->identifier() == identifier) {
            // The search goes on after a hit, so an identifier that appears in several places
            // yields several paths.
            found.push_back(path);
        } else if (!carries && entries[i].submenu) {
            // Only entries that are not themselves a region or an action are searched further
            // down.
            collect(identifier, *entries[i].submenu, path, found);
        }
        path.pop_back();
    }
}

}  // namespace

std::shared_ptr<LocationsMenuManager> LocationsMenuManager::create(
    std::optional<MenuEntry> locationsMenuItem) {
    return std::make_shared<LocationsMenuManager>(Private(), std::move(locationsMenuItem));
}

LocationsMenuManager::LocationsMenuManager(Private, std::optional<MenuEntry> locationsMenuItem)
    : locationsMenuItem_(std::move(locationsMenuItem)) {}

MenuEntry LocationsMenuManager::menuItem(const std::shared_ptr<RegionRowItem>& region) {
    MenuEntry entry;
    entry.title = QString::fromStdString(region->definition());
    entry.icon = trayMenuIcon(region->icon());
    // The conversion to the base pointer matters: std::any remembers the exact type, and
    // locationOf would not find a payload stored as a RegionRowItem pointer.
    entry.payload = std::shared_ptr<LocationRowItem>(region);
    return entry;
}

MenuEntry LocationsMenuManager::menuItem(const CountryRowItem& country) {
    // A country of one region shows as that region.
    if (country.regions().size() == 1) return menuItem(country.regions().front());
    MenuEntry entry;
    entry.title = QString::fromStdString(country.name());
    entry.icon = trayMenuIcon(country.icon());
    entry.enabled = country.isEnabled();
    // Created empty so that menuItems can append the regions; a country without regions keeps the
    // empty submenu.
    entry.submenu.emplace();
    return entry;
}

std::vector<MenuEntry> LocationsMenuManager::menuItems(
    const std::vector<std::shared_ptr<CountryRowItem>>& countries) {
    std::vector<MenuEntry> entries;
    entries.reserve(countries.size());
    for (const auto& country : countries) {
        auto entry = menuItem(*country);
        // Has to agree with menuItem: a country of one region comes back as a plain region entry
        // without a submenu, so there would be nothing to push into.
        if (country->regions().size() >= 2) {
            for (const auto& region : country->regions()) entry.submenu->push_back(menuItem(region));
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

void LocationsMenuManager::reloadMenu() {
    // Cleared first, so the menu ends up empty if the view model has gone, and listeners are still
    // told.
    locationsMenu_.clear();
    if (const auto model = viewModel_.lock()) {
        locationsMenu_ = menuItems(model->countries());
        std::vector<MenuEntry> actions;
        for (const auto node : model->customActions()) {
            MenuEntry entry;
            entry.title = localized("locations.optimal_location");
            entry.icon = trayMenuIcon(image(node));
            // A white glyph: drawn in the menu's text colour, so it reads on a light menu too.
            entry.templateIcon = true;
            // A new item is made at each reload, so actions are recognised by identifier and not
            // by pointer.
            entry.payload = std::shared_ptr<LocationRowItem>(CustomActionRowItem::create(node));
            actions.push_back(std::move(entry));
        }
        // Actions go in front and shift the countries: with one action the first country sits at
        // index 1. Paths must be looked up after this step.
        locationsMenu_.insert(locationsMenu_.begin(), actions.begin(), actions.end());
    }
    changed();
}

std::vector<LocationsMenuManager::IndexPath> LocationsMenuManager::menuItems(
    const std::string& identifier, const std::vector<MenuEntry>& entries) {
    std::vector<IndexPath> found;
    IndexPath path;
    collect(identifier, entries, path, found);
    return found;
}

// Returns null for an empty path or one that no longer fits the menu. The pointer is valid only
// until locationsMenu_ changes.
MenuEntry* LocationsMenuManager::entryAt(const IndexPath& path) {
    auto* entries = &locationsMenu_;
    MenuEntry* entry = nullptr;
    for (const auto index : path) {
        if (entries == nullptr || index >= entries->size()) return nullptr;
        entry = &(*entries)[index];
        // An entry without a submenu ends the descent, so a longer path fails at the next step.
        entries = entry->submenu ? &*entry->submenu : nullptr;
    }
    return entry;
}

void LocationsMenuManager::select(const std::vector<IndexPath>& entries) {
    // Paths of an earlier build may name other entries now; those carry no mark after a rebuild.
    for (const auto& path : lastLocationItems_) {
        if (auto* entry = entryAt(path)) entry->checked = false;
    }
    // Runs after the old marks are cleared, so an entry in both the old and the new selection ends
    // up checked.
    for (const auto& path : entries) {
        if (auto* entry = entryAt(path)) entry->checked = true;
    }
    lastLocationItems_ = entries;
    if (locationsMenuItem_) {
        // When several entries match, the first lends its title and icon to the parent item; an
        // empty selection blanks both.
        const auto* first = entries.empty() ? nullptr : entryAt(entries.front());
        locationsMenuItem_->title = first != nullptr ? first->title : QString();
        locationsMenuItem_->icon = first != nullptr ? first->icon : std::nullopt;
    }
    changed();
}

std::vector<LocationsMenuManager::IndexPath> LocationsMenuManager::selectLocation(
    const std::string& identifier) {
    auto entries = menuItems(identifier, locationsMenu_);
    // An unknown identifier gives no paths, which removes the current marks.
    select(entries);
    return entries;
}

// Handles a choice made in the menu. Unlike selectLocation it also calls the matching handler, so
// a selection set from code is not reported as a choice. An entry with no region or action as
// payload changes nothing.
void LocationsMenuManager::selectLocationItem(const MenuEntry& entry) {
    const auto location = locationOf(entry);
    if (const auto region = std::dynamic_pointer_cast<RegionRowItem>(location)) {
        // Marks every entry with this identifier, not just the chosen one, and does so before the
        // handler runs.
        select(menuItems(region->identifier(), locationsMenu_));
        if (selectionHandler_) selectionHandler_(region);
    } else if (const auto action = std::dynamic_pointer_cast<CustomActionRowItem>(location)) {
        select(menuItems(action->identifier(), locationsMenu_));
        if (customActionHandler_) customActionHandler_(action->actionNode());
    }
}

void LocationsMenuManager::changed() const {
    if (changeHandler_) changeHandler_();
}

}  // namespace facetta
