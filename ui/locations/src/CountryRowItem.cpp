/*
 * Models a country row that takes its favourite state from its region rows. The country observes
 * its regions, and when one reports a change it recomputes its own state and passes that on to its
 * own observers. Changes to the region list go through setRegions, which moves the observation
 * along with it. Favourites and search results come as copies of the country that share the same
 * region objects.
 */
#include "facetta/CountryRowItem.h"

#include <algorithm>
#include <utility>

#include "facetta/CountryResolver.h"
#include "facetta/LocationOrders.h"
#include "placora/LocationDescriptions.h"
#include "platform/dispatch/DispatchQueue.h"

namespace facetta {

std::shared_ptr<CountryRowItem> CountryRowItem::create(const placora::CountryDescription& description) {
    return std::make_shared<CountryRowItem>(
        Private(), description.identifier(), description.name(), description.phrases(),
        description.countryCode(), true);
}

CountryRowItem::CountryRowItem(Private, std::string identifier, std::string name,
                               std::vector<std::string> phrases, std::string countryCode, bool isEnabled)
    : LocationRowItem(std::move(identifier), std::move(name), std::move(phrases)),
      countryCode_(std::move(countryCode)),
      isEnabled_(isEnabled) {}

std::optional<QImage> CountryRowItem::makeIcon() const { return CountryResolver::flag(countryCode_); }

void CountryRowItem::setRegions(std::vector<std::shared_ptr<RegionRowItem>> regions) {
    // Regions can outlive this list because copies of the country share them, so a dropped region
    // would otherwise go on reporting here.
    for (const auto& region : regions_) region->observiationHandler().removeObserver(this);
    regions_ = std::move(regions);
    // shared_from_this needs an existing shared owner, so setRegions cannot be called from the
    // constructor.
    const std::weak_ptr<FavoritesObserver> self =
        std::static_pointer_cast<CountryRowItem>(shared_from_this());
    for (const auto& region : regions_)
        region->observiationHandler().addObserver(self, platform::DispatchQueue::main());
}

void CountryRowItem::sortRegions() {
    auto sorted = regions_;
    facetta::sortRegions(sorted);
    setRegions(std::move(sorted));
}

bool CountryRowItem::isFavorite() const {
    // True for an empty list as well, because all_of finds no counterexample.
    return std::ranges::all_of(regions_, [](const auto& region) { return region->isFavorite(); });
}

void CountryRowItem::setIsFavorite(bool isFavorite) {
    for (const auto& region : regions_) region->setIsFavorite(isFavorite);
    notifyFavoriteState();
}

void CountryRowItem::favoriteStatusDidChange(bool) { notifyFavoriteState(); }

void CountryRowItem::notifyFavoriteState() {
    std::weak_ptr<LocationRowItem> weakSelf = weak_from_this();
    observiationHandler_.notify([weakSelf](FavoritesObserver& observer) {
        // The state is computed when the observer is called, so a later change is not reported
        // with an old value.
        if (const auto self = weakSelf.lock()) observer.favoriteStatusDidChange(self->isFavorite());
    });
}

std::shared_ptr<CountryRowItem> CountryRowItem::favoriteRegionsCopy() const {
    auto copy = std::make_shared<CountryRowItem>(Private(), identifier(), name(), phrases(), countryCode_,
                                                 isEnabled_);
    std::vector<std::shared_ptr<RegionRowItem>> favorites;
    for (const auto& region : regions_) {
        if (region->isFavorite()) favorites.push_back(region);
    }
    // Only favourites go in, so the copy starts out as a favourite itself.
    copy->setRegions(std::move(favorites));
    return copy;
}

std::shared_ptr<CountryRowItem> CountryRowItem::filtered(const SearchPhrase& phrase) {
    // A match on the country itself keeps all its regions, and null means that neither it nor a
    // region matched.
    if (matches(phrase)) return std::static_pointer_cast<CountryRowItem>(shared_from_this());
    std::vector<std::shared_ptr<RegionRowItem>> matched;
    for (const auto& region : regions_) {
        if (region->matches(phrase)) matched.push_back(region);
    }
    if (matched.empty()) return nullptr;
    auto copy = favoriteRegionsCopy();
    // Replaces the favourites the copy came with by the matching regions, favourite or not.
    copy->setRegions(std::move(matched));
    return copy;
}

}  // namespace facetta
