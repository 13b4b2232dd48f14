/*
 * Builds the row item for one region, supplies its icon and its descriptive text, and reports
 * favourite changes to observers. The constructor stores the first favourite status silently;
 * later changes go through setIsFavorite, which stores the value and then notifies.
 */
#include "facetta/RegionRowItem.h"

#include <utility>

#include "facetta/CountryResolver.h"
#include "placora/LocationDescriptions.h"

namespace facetta {
namespace {

// Strips spaces and tabs at both ends only. The result is a view into the caller's text, so that
// text must outlive it.
std::string_view trimmedBlanks(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

}  // namespace

std::shared_ptr<RegionRowItem> RegionRowItem::create(const placora::RegionDescription& description,
                                                     bool isFavorite, std::string countryName,
                                                     const std::optional<DoubleVPNInfo>& doubleVPNInfo) {
    return std::make_shared<RegionRowItem>(Private(), description, isFavorite, std::move(countryName),
                                           doubleVPNInfo);
}

RegionRowItem::RegionRowItem(Private, const placora::RegionDescription& description, bool isFavorite,
                             std::string countryName, const std::optional<DoubleVPNInfo>& doubleVPNInfo)
    : LocationRowItem(description.identifier(), description.name(), description.phrases()),
      doubleFlagCodes_(doubleVPNInfo ? std::optional(doubleVPNInfo->countryCodes) : std::nullopt),
      region_(description.region()),
      countryCode_(description.countryCode()),
      countryName_(std::move(countryName)) {
    if (doubleVPNInfo) targetIdentifier_ = doubleVPNInfo->targetIdentifier;
    // The qualified call skips the notifying override. No shared_ptr owns the object while its
    // constructor runs, so weak_from_this would still be empty.
    LocationRowItem::setIsFavorite(isFavorite);
}

std::optional<QImage> RegionRowItem::makeIcon() const {
    // When double flag codes are present they win over the region's own country code.
    if (doubleFlagCodes_) return CountryResolver::doubleFlag(doubleFlagCodes_->target, doubleFlagCodes_->via);
    return CountryResolver::regionFlag(countryCode_);
}

std::string RegionRowItem::definition() const {
    // A country name of " Spain " and a region named "Madrid" give "Spain - Madrid".
    return std::string(trimmedBlanks(countryName_)) + " - " + name();
}

void RegionRowItem::setIsFavorite(bool isFavorite) {
    // The base value is stored first because the callback reads it back through isFavorite. The
    // callback holds the item weakly, so it does nothing once the item is gone.
    LocationRowItem::setIsFavorite(isFavorite);
    std::weak_ptr<LocationRowItem> weakSelf = weak_from_this();
    observiationHandler_.notify([weakSelf](FavoritesObserver& observer) {
        if (const auto self = weakSelf.lock()) observer.favoriteStatusDidChange(self->isFavorite());
    });
}

}  // namespace facetta
