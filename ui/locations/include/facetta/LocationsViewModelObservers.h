#pragma once

#include <cstddef>
#include <memory>

#include "tessary/Observer.h"

namespace facetta {

class LocationRowItem;
class LocationsViewModel;

// Observers register under this type; each notice goes to those that adopt its refinement.
class LocationsViewModelObserver : public virtual tessary::Observer {};

class LocationsViewModelReloadDataObserver : public virtual LocationsViewModelObserver {
public:
    // Reload everything.
    virtual void locationsViewModelDidReloadData(LocationsViewModel& viewModel) = 0;
    // Redraw the row at this child position of the parent; no parent is the top level.
    virtual void locationsViewModel(LocationsViewModel& viewModel, std::size_t didReloadItemAt,
                                    const std::shared_ptr<LocationRowItem>& inParent) = 0;
};

class LocationsViewModelUpdateLocationsObserver : public virtual LocationsViewModelObserver {
public:
    // The set of locations changed.
    virtual void locationsViewModelDidUpdateLocations(LocationsViewModel& viewModel) = 0;
};

}  // namespace facetta
