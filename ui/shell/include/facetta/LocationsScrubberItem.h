#pragma once

#include <QImage>
#include <QSizeF>
#include <QString>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "facetta/touchbar/TouchBarItem.h"

namespace facetta {

class LocationsViewModel;
class PreferencesViewModel;

// One cell of the strip.
struct ScrubberLocationsRepresentation {
    std::string identifier;  // as the setting stores it; "optimalLocation" for the optimal location
    QImage image;            // empty when the region has none
    QString title;
    std::string region;  // the region code; empty for the optimal location
};

// What a cell shows.
struct ScrubberCell {
    QImage image;
    QString title;
};

// The optimal location and every selectable region as a strip of flag-and-name cells; a tap
// hands the cell's location on. Main thread only.
class LocationsScrubberItem : public touchbar::TouchBarItem {
public:
    static constexpr std::string_view kOptimalLocationIdentifier = "optimalLocation";
    static constexpr double kCellHeight = 30;
    static constexpr double kFlagWidth = 20;
    using ChangeHandler = std::function<void(const ScrubberLocationsRepresentation&)>;

    static std::shared_ptr<LocationsScrubberItem> create(std::string identifier);

    Kind kind() const override { return Kind::scrubber; }

    const std::optional<std::vector<ScrubberLocationsRepresentation>>& items() const { return items_; }
    std::optional<std::size_t> selectedIndex() const { return selectedIndex_; }
    void setChangeHandler(ChangeHandler handler) { changeHandler_ = std::move(handler); }

    // Rebuilds the cells (without the regions reached through another while a proxy is chosen)
    // and selects the chosen location.
    void update(const LocationsViewModel& locations, const PreferencesViewModel& preferences);
    // Selects the first cell of the identifier; an identifier of no cell changes nothing.
    void select(std::string_view identifier);

    // --- the strip's data source and delegate
    std::size_t numberOfItems() const { return items_ ? items_->size() : 0; }
    // An empty cell outside the items.
    ScrubberCell cell(std::size_t index) const;
    // The title's width in the system font plus 40, by 30; (0, 0) without items.
    QSizeF size(std::size_t index) const;
    // A tap on a cell.
    void didSelect(std::size_t index);

private:
    explicit LocationsScrubberItem(std::string identifier) : TouchBarItem(std::move(identifier)) {}

    std::optional<std::vector<ScrubberLocationsRepresentation>> items_;
    std::optional<std::size_t> selectedIndex_;
    ChangeHandler changeHandler_;
};

// The identifier the scrubber and the picker select: the optimal location while it is used,
// else the current location, else empty.
std::string chosenLocationIdentifier(const PreferencesViewModel& preferences);

}  // namespace facetta
