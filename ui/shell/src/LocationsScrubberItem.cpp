/*
 * Turns the list of locations into scrubber cells and tracks which one is selected. An update
 * rebuilds the cells and then selects the location the preferences name; the cell and size queries
 * read that list by index. Selection by identifier is silent, while a user's choice by index also
 * calls the change handler. Until the first update there are no cells, and queries give empty
 * results.
 */
#include "facetta/LocationsScrubberItem.h"

#include <QFontDatabase>
#include <QFontMetricsF>

#include "facetta/CountryResolver.h"
#include "facetta/CustomActionNode.h"
#include "facetta/CustomActionRowItem.h"
#include "facetta/Localized.h"
#include "facetta/LocationsViewModel.h"
#include "facetta/PreferencesViewModel.h"
#include "facetta/RegionRowItem.h"
#include "pantrel/ImageOperations.h"

namespace facetta {
namespace {

// The system font at its standard size, as cells measure their titles.
constexpr int kScrubberFontPixelSize = 13;
// Added once to the title's width, so it covers both sides and the flag together.
constexpr double kScrubberCellPadding = 40;

// A region's own icon wins over the flag for its country code. With neither, or if resizing fails,
// the cell gets a null image.
QImage scrubberFlag(const RegionRowItem& region) {
    const auto icon = region.icon() ? region.icon() : CountryResolver::flag(region.countryCode());
    if (!icon) return {};
    return pantrel::resizedProportionally(*icon, LocationsScrubberItem::kFlagWidth).value_or(QImage());
}

}  // namespace

// The optimal setting wins even when a location is also selected. With neither, the result is
// empty.
std::string chosenLocationIdentifier(const PreferencesViewModel& preferences) {
    if (preferences.shouldUseOptimalLocation())
        return std::string(LocationsScrubberItem::kOptimalLocationIdentifier);
    return preferences.selectedLocationIdentifier().value_or("");
}

std::shared_ptr<LocationsScrubberItem> LocationsScrubberItem::create(std::string identifier) {
    return std::shared_ptr<LocationsScrubberItem>(new LocationsScrubberItem(std::move(identifier)));
}

// Keeps the order of the flat list and passes over entries of other kinds. The new cells are
// gathered aside and moved in whole.
void LocationsScrubberItem::update(const LocationsViewModel& locations,
                                   const PreferencesViewModel& preferences) {
    const bool proxy = tessary::isProxy(preferences.connectionProtocol());
    std::vector<ScrubberLocationsRepresentation> cells;
    for (const auto& entry : locations.flatLocations()) {
        if (const auto* action = dynamic_cast<const CustomActionRowItem*>(entry.get())) {
            cells.push_back({std::string(kOptimalLocationIdentifier), image(action->actionNode()),
                             localized("locations.optimal_location"), std::string()});
        } else if (const auto* region = dynamic_cast<const RegionRowItem*>(entry.get())) {
            // With a proxy protocol, regions that carry a target identifier are left out, so cell
            // indexes may differ from those of the flat list.
            if (proxy && region->targetIdentifier()) continue;
            cells.push_back({region->identifier(), scrubberFlag(*region),
                             QString::fromStdString(region->name()), region->region()});
        }
    }
    items_ = std::move(cells);
    // Needed because select changes nothing when it finds no match; the old index would then point
    // into the new list.
    selectedIndex_.reset();
    select(chosenLocationIdentifier(preferences));
}

// Takes the first match, should an identifier occur twice. An unknown one leaves the selection as
// it was.
void LocationsScrubberItem::select(std::string_view identifier) {
    if (!items_) return;
    for (std::size_t i = 0; i < items_->size(); ++i) {
        if ((*items_)[i].identifier == identifier) {
            selectedIndex_ = i;
            return;
        }
    }
}

ScrubberCell LocationsScrubberItem::cell(std::size_t index) const {
    if (!items_ || index >= items_->size()) return {};
    return {(*items_)[index].image, (*items_)[index].title};
}

// Measured with the font the cells use: a title 80 wide gives 80 + 40 = 120. An index out of range
// gives a zero size.
QSizeF LocationsScrubberItem::size(std::size_t index) const {
    if (!items_ || index >= items_->size()) return {0, 0};
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(kScrubberFontPixelSize);
    const QFontMetricsF metrics(font);
    return {metrics.horizontalAdvance((*items_)[index].title) + kScrubberCellPadding, kCellHeight};
}

void LocationsScrubberItem::didSelect(std::size_t index) {
    if (!items_ || index >= items_->size()) return;
    // Set before the handler runs, so a handler that asks for the selection gets the new one.
    selectedIndex_ = index;
    if (changeHandler_) changeHandler_((*items_)[index]);
}

}  // namespace facetta
