/*
 * Carries out a move between two sections and describes it as removed, added and updated child
 * positions. The item is looked up by identifier, then moved as a whole country or as a single
 * region, and both sections' lists are changed before the result is returned. Removed positions
 * count in the list before the removal, added ones in the sorted list after the insertion. An
 * empty result means that nothing was found and nothing changed. The last function thins such a
 * result, so that rows below a reloaded row are not changed a second time.
 */
#include <algorithm>
#include <utility>

#include "facetta/LocationOrders.h"
#include "facetta/SectionRowItem.h"

// Moving a starred or unstarred item between the all-locations and the favourites sections, and
// the outline rows the move changed. A country with one region is a row that does not expand, so a
// country whose region count goes to or from one is reported as a row to reload.
namespace facetta {
namespace {

// Compares addresses, unlike childPosition, which compares identifiers. A country split between
// two sections has one object in each, so the address tells exactly which object was placed.
template <class Item>
std::optional<std::size_t> positionOf(const std::vector<std::shared_ptr<Item>>& items, const Item* item) {
    const auto found =
        std::ranges::find_if(items, [item](const auto& candidate) { return candidate.get() == item; });
    if (found == items.end()) return std::nullopt;
    return static_cast<std::size_t>(found - items.begin());
}

LocationChildChange change(std::shared_ptr<LocationRowItem> parent, std::size_t position) {
    return LocationChildChange{std::move(parent), {position}};
}

// Returns a fresh list that shares ownership of the items. Rows that are neither sections nor
// countries give an empty list, which ends the recursion in isUnder.
std::vector<std::shared_ptr<LocationRowItem>> childrenOf(const LocationRowItem& item) {
    if (const auto* section = dynamic_cast<const SectionRowItem*>(&item)) return section->children();
    if (const auto* country = dynamic_cast<const CountryRowItem*>(&item))
        return {country->regions().begin(), country->regions().end()};
    return {};
}

// Whether `parent` is `row` or lies below it.
bool isUnder(const LocationRowItem& row, const LocationRowItem* parent) {
    if (&row == parent) return true;
    return std::ranges::any_of(childrenOf(row),
                               [parent](const auto& child) { return isUnder(*child, parent); });
}

}  // namespace

// Custom actions come before countries, in the order that children() uses, so country positions
// are shifted by the number of actions. With 2 actions, the country at index 1 is child 3. If an
// action and a country had the same identifier, the action would be found.
std::optional<std::size_t> SectionRowItem::childPosition(const std::string& identifier) const {
    for (std::size_t i = 0; i < customActions_.size(); ++i) {
        if (customActions_[i]->identifier() == identifier) return i;
    }
    for (std::size_t i = 0; i < countries_.size(); ++i) {
        if (countries_[i]->identifier() == identifier) return customActions_.size() + i;
    }
    return std::nullopt;
}

std::optional<LocationChanges> SectionRowItem::move(const std::shared_ptr<LocationRowItem>& item,
                                                    const std::shared_ptr<SectionRowItem>& destination) {
    if (const auto country = std::dynamic_pointer_cast<CountryRowItem>(item))
        return moveCountry(*country, destination);
    const auto region = std::dynamic_pointer_cast<RegionRowItem>(item);
    if (!region) return std::nullopt;
    // Regions are matched by identifier, so the given item need not be the object held here. The
    // given object is the one handed on to moveRegion; k is its position within the country, not
    // within the section.
    for (const auto& country : countries_) {
        const auto& regions = country->regions();
        for (std::size_t k = 0; k < regions.size(); ++k) {
            if (regions[k]->identifier() == region->identifier())
                return moveRegion(region, k, country, destination);
        }
    }
    return std::nullopt;
}

std::optional<LocationChanges> SectionRowItem::moveCountry(
    const CountryRowItem& country, const std::shared_ptr<SectionRowItem>& destination) {
    const auto found = std::ranges::find_if(countries_, [&country](const auto& candidate) {
        return candidate->identifier() == country.identifier();
    });
    if (found == countries_.end()) return std::nullopt;
    const auto i = static_cast<std::size_t>(found - countries_.begin());
    // This shared_ptr keeps the country alive after it is erased from countries_, since the
    // parameter is only a reference.
    const auto moved = countries_[i];
    const auto self = std::static_pointer_cast<LocationRowItem>(shared_from_this());
    // Before the removal; the first child of that identifier.
    const std::size_t j = *childPosition(country.identifier());

    const auto e = destination->childPosition(country.identifier());
    // The cast gives null when the child with that identifier is not a country; the moved country
    // then gets a row of its own below.
    const auto existing =
        e ? std::dynamic_pointer_cast<CountryRowItem>(destination->children()[*e]) : nullptr;
    if (existing) {
        // The count is taken before the merge, because it tells whether the destination's row
        // expanded until now.
        const std::size_t n = existing->regions().size();
        auto merged = existing->regions();
        merged.insert(merged.end(), moved->regions().begin(), moved->regions().end());
        existing->setRegions(std::move(merged));
        existing->sortRegions();
        std::set<std::size_t> inserted;
        // Positions are looked up only after sorting, since sorting can spread the new regions
        // among the old ones. If A and C receive B and D and sort to A, B, C, D, the set is 1 and
        // 3.
        for (const auto& region : moved->regions()) {
            if (const auto p = positionOf(existing->regions(), region.get())) inserted.insert(*p);
        }
        countries_.erase(countries_.begin() + static_cast<std::ptrdiff_t>(i));
        // The destination's row did not expand before, so it is reloaded as a whole. The reload
        // brings in the merged regions, and no separate addition is reported.
        if (n == 1) {
            return LocationChanges{.removed = change(self, j),
                                   .added = std::nullopt,
                                   .updated = std::vector{change(destination, *e)}};
        }
        return LocationChanges{.removed = change(self, j),
                               .added = LocationChildChange{existing, std::move(inserted)},
                               .updated = std::nullopt};
    }

    auto countries = destination->countries();
    countries.push_back(moved);
    sortCountries(countries);
    destination->setCountries(std::move(countries));
    // The position is taken after sorting and shifted past the custom actions: with 2 actions and
    // sorted index 0, the new row is child 2.
    const std::size_t d =
        destination->customActions().size() + *positionOf(destination->countries(), moved.get());
    countries_.erase(countries_.begin() + static_cast<std::ptrdiff_t>(i));
    return LocationChanges{
        .removed = change(self, j), .added = change(destination, d), .updated = std::nullopt};
}

std::optional<LocationChanges> SectionRowItem::moveRegion(
    const std::shared_ptr<RegionRowItem>& region, std::size_t position,
    const std::shared_ptr<CountryRowItem>& country, const std::shared_ptr<SectionRowItem>& destination) {
    // A country never stays behind empty.
    if (country->regions().size() == 1) return moveCountry(*country, destination);
    const auto self = std::static_pointer_cast<LocationRowItem>(shared_from_this());
    // Works on a copy of the list and sets it back through setRegions. It must run just once,
    // because position refers to the list as it was before the removal.
    const auto removeFromSource = [&] {
        auto remaining = country->regions();
        remaining.erase(remaining.begin() + static_cast<std::ptrdiff_t>(position));
        country->setRegions(std::move(remaining));
    };

    const auto e = destination->childPosition(country->identifier());
    const auto existing =
        e ? std::dynamic_pointer_cast<CountryRowItem>(destination->children()[*e]) : nullptr;
    if (existing) {
        // Both counts matter: n is the destination's size before the region arrives, and m below
        // is the source's size after it has left. Either being 1 means that the country's row
        // changes between expanding and not expanding.
        const std::size_t n = existing->regions().size();
        auto regions = existing->regions();
        regions.push_back(region);
        existing->setRegions(std::move(regions));
        existing->sortRegions();
        const std::size_t p = *positionOf(existing->regions(), region.get());
        removeFromSource();
        const std::size_t m = country->regions().size();
        std::vector<LocationChildChange> updated;
        if (m == 1) updated.push_back(change(self, *childPosition(country->identifier())));
        // The position e is still right here: only the regions inside the existing country
        // changed, not the order of the countries.
        if (n == 1) updated.push_back(change(destination, *e));
        // The removal and addition are reported even when a row is updated too. For a source going
        // from 2 regions to 1 and a destination going from 1 to 2, both countries are in updated,
        // and outlineBatch then drops the other two entries.
        return LocationChanges{.removed = change(country, position),
                               .added = change(existing, p),
                               .updated = updated.empty() ? std::nullopt : std::optional(std::move(updated))};
    }

    // The source keeps its own country object with the remaining regions, so the destination needs
    // a separate one. Its region list is replaced by the single moved region.
    auto added = country->favoriteRegionsCopy();
    added->setRegions({region});
    auto countries = destination->countries();
    countries.push_back(added);
    sortCountries(countries);
    destination->setCountries(std::move(countries));
    const std::size_t d =
        destination->customActions().size() + *positionOf(destination->countries(), added.get());
    removeFromSource();
    // Going from 2 regions to 1 turns the source country into a row that does not expand. Its
    // reload already accounts for the lost region, so no removal is reported.
    if (country->regions().size() == 1) {
        return LocationChanges{.removed = std::nullopt,
                               .added = change(destination, d),
                               .updated = std::vector{change(self, *childPosition(country->identifier()))}};
    }
    return LocationChanges{
        .removed = change(country, position), .added = change(destination, d), .updated = std::nullopt};
}

// Reads the children as they are now, so it has to be called after the move has changed the model.
// It leaves the given changes as they are and returns a reduced copy.
LocationChanges outlineBatch(const LocationChanges& changes) {
    std::vector<std::shared_ptr<LocationRowItem>> reloaded;
    const auto underReloaded = [&reloaded](const LocationChildChange& entry) {
        return std::ranges::any_of(reloaded,
                                   [&entry](const auto& row) { return isUnder(*row, entry.parent.get()); });
    };
    LocationChanges batch;
    if (changes.updated) {
        batch.updated.emplace();
        for (const auto& entry : *changes.updated) {
            // An entry is tested only against rows reloaded by entries before it, so the order of
            // the updates matters.
            if (underReloaded(entry)) continue;
            batch.updated->push_back(entry);
            // Updated rows keep their positions: the row there now is the one reloaded.
            const auto children = childrenOf(*entry.parent);
            for (const auto row : entry.indexSet) {
                if (row < children.size()) reloaded.push_back(children[row]);
            }
        }
    }
    // A reload reads the whole subtree anew, so it already shows additions and removals below it.
    // Sending those as well would apply the same change twice.
    if (changes.added && !underReloaded(*changes.added)) batch.added = changes.added;
    if (changes.removed && !underReloaded(*changes.removed)) batch.removed = changes.removed;
    return batch;
}

}  // namespace facetta
