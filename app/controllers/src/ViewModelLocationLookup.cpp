/*
 * Answers location lookups from the locations view model, turning its rows into plain labels and
 * regions.
 */
#include "tavrin/ViewModelLocationLookup.h"

#include <utility>

#include "facetta/CustomActionNode.h"
#include "facetta/LocationsViewModel.h"
#include "facetta/RegionRowItem.h"

namespace tavrin {

ViewModelLocationLookup::ViewModelLocationLookup(std::shared_ptr<facetta::LocationsViewModel> viewModel)
    : viewModel_(std::move(viewModel)) {}

LocationLabel ViewModelLocationLookup::optimalLocation() const {
    using facetta::CustomActionNode;
    return {facetta::title(CustomActionNode::optimalLocation).toStdString(), std::nullopt,
            facetta::image(CustomActionNode::optimalLocation)};
}

std::optional<LocationLookup::Region> ViewModelLocationLookup::region(const std::string& identifier) const {
    // An identifier the model does not know gives no region. A row without an icon still gives
    // one, with a null QImage in its place.
    const auto item = viewModel_->provideLocation(identifier);
    if (!item) return std::nullopt;
    return Region{item->countryName(), item->name(), item->definition(), item->icon().value_or(QImage())};
}

}  // namespace tavrin
