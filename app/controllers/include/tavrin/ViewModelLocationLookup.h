#pragma once

#include <memory>

#include "tavrin/ApplicationScreens.h"

namespace facetta {
class LocationsViewModel;
}

namespace tavrin {

// The location button's lookups over one locations view model that is never set up: it reads the
// locations module when asked and builds no location tree. Make one per signed-in user: each view
// model follows the preferences for as long as it lives. Main queue only.
class ViewModelLocationLookup : public LocationLookup {
public:
    explicit ViewModelLocationLookup(std::shared_ptr<facetta::LocationsViewModel> viewModel);

    LocationLabel optimalLocation() const override;
    std::optional<Region> region(const std::string& identifier) const override;

private:
    const std::shared_ptr<facetta::LocationsViewModel> viewModel_;
};

}  // namespace tavrin
