#pragma once

#include <QPointer>
#include <memory>

class QAbstractItemView;

namespace facetta {

class CountryRowItem;
class CountryTableRowView;
class CustomActionRowItem;
class CustomActionRowView;
class LocationRowItem;
class LocationsOutlineModel;
class LocationsViewModel;
class RegionRowItem;
class RegionTableRowView;
class SectionRowItem;
class SectionTableRowView;

// The outline rows are made for: the item view the row classes are registered with, its model,
// and how a row opens or closes (through the list's controller).
class LocationsOutline {
public:
    virtual ~LocationsOutline() = default;
    virtual QAbstractItemView& itemView() = 0;
    virtual LocationsOutlineModel& outlineModel() = 0;
    virtual bool isItemExpanded(const std::shared_ptr<LocationRowItem>& item) const = 0;
    // Closes an open row, opens a closed one, when the outline calls it expandable.
    virtual void toggleItem(const std::shared_ptr<LocationRowItem>& item) = 0;
};

// A row made and filled for the item, owned by the item view; null when none is registered or
// (a section) when the list shows a single section, whose header is not shown.
SectionTableRowView* rowView(const std::shared_ptr<SectionRowItem>& item, LocationsOutline& outline,
                             const std::shared_ptr<LocationsViewModel>& viewModel);
CustomActionRowView* rowView(const std::shared_ptr<CustomActionRowItem>& item, LocationsOutline& outline,
                             const std::shared_ptr<LocationsViewModel>& viewModel);
CountryTableRowView* rowView(const std::shared_ptr<CountryRowItem>& item, LocationsOutline& outline,
                             const std::shared_ptr<LocationsViewModel>& viewModel);
RegionTableRowView* rowView(const std::shared_ptr<RegionRowItem>& item, LocationsOutline& outline,
                            const std::shared_ptr<LocationsViewModel>& viewModel);

}  // namespace facetta
