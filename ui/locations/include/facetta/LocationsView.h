#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace facetta {

class LocationRowItem;

// What the locations list controller asks of its widget. An item of none is the outline's top
// level. Every expansion and collapse asked here still goes through the controller's
// shouldExpandItem/shouldCollapseItem before the outline moves.
class LocationsView {
public:
    virtual ~LocationsView() = default;

    // The outline forgets its rows and asks the controller again.
    virtual void reloadData() = 0;
    // Removes the row at this position under the parent and inserts it again.
    virtual void reloadRow(std::size_t index, const std::shared_ptr<LocationRowItem>& parent) = 0;
    virtual void expandItem(const std::shared_ptr<LocationRowItem>& item, bool expandChildren) = 0;
    virtual void collapseItem(const std::shared_ptr<LocationRowItem>& item, bool collapseChildren) = 0;
    virtual bool isItemExpanded(const std::shared_ptr<LocationRowItem>& item) const = 0;
    virtual void deselectAll() = 0;
    // Turns the arrow of the country's row, when the outline has a row for it; false when that
    // row is disabled.
    virtual bool turnCountryArrow(const std::shared_ptr<LocationRowItem>& item, bool expanded) = 0;

    // The busy cover, faded in or out.
    virtual void showProcessing(bool processing) = 0;
    virtual void setSearchEnabled(bool enabled) = 0;
    // The no-matches page in place of the list, and the phrase it quotes.
    virtual void showNoMatches(bool noMatches) = 0;
    virtual void setSearchPlaceholder(const std::string& text) = 0;
    virtual void setSeparatorHidden(bool hidden) = 0;
    // How far the list is scrolled, in points.
    virtual double scrollOffset() const = 0;
};

}  // namespace facetta
