/*
 * Keeps a touch bar popover whose collapsed face shows the chosen location and whose bar holds the
 * locations scrubber. The popover's bar names this item as its delegate and gets its scrubber from
 * makeItem, which needs both view models to be set. A choice in the scrubber passes through one
 * wrapped handler, which updates the collapsed face, closes the popover and then tells the owner.
 * After the view models change, reloadPopover installs a new bar.
 */
#include "facetta/LocationsPopoverItem.h"

#include "facetta/CustomActionNode.h"
#include "facetta/Localized.h"
#include "facetta/LocationsViewModel.h"
#include "facetta/PreferencesViewModel.h"
#include "facetta/RegionRowItem.h"
#include "pantrel/ImageOperations.h"

namespace facetta {

std::shared_ptr<LocationsPopoverItem> LocationsPopoverItem::create(std::string identifier) {
    auto item = std::shared_ptr<LocationsPopoverItem>(new LocationsPopoverItem(std::move(identifier)));
    // The bar is set after construction because makePopoverBar calls shared_from_this, which needs
    // a shared pointer already owning the item.
    item->setPopoverTouchBar(item->makePopoverBar());
    return item;
}

std::shared_ptr<touchbar::TouchBar> LocationsPopoverItem::makePopoverBar() {
    return touchbar::TouchBar::create(std::static_pointer_cast<touchbar::TouchBarDelegate>(
                                          std::static_pointer_cast<LocationsPopoverItem>(shared_from_this())),
                                      {std::string(kScrubberIdentifier)});
}

void LocationsPopoverItem::setChangeHandler(LocationsScrubberItem::ChangeHandler handler) {
    // Holds the item weakly, since the item stores this handler and a strong pointer would keep it
    // alive through itself. The owner's handler is still called when the item is gone.
    changeHandler_ = [weak = weakSelf<LocationsPopoverItem>(),
                      handler = std::move(handler)](const ScrubberLocationsRepresentation& chosen) {
        if (const auto self = weak.lock()) {
            self->setCollapsedRepresentationLabel(chosen.title);
            self->setCollapsedRepresentationImage(chosen.image);
            self->dismissPopover();
        }
        if (handler) handler(chosen);
    };
    // Covers a scrubber that already exists; one made later takes the stored handler in makeItem.
    if (const auto made = scrubber()) made->setChangeHandler(changeHandler_);
}

std::shared_ptr<touchbar::TouchBarItem> LocationsPopoverItem::makeItem(touchbar::TouchBar&,
                                                                       const std::string& identifier) {
    if (identifier != kScrubberIdentifier) return nullptr;
    if (!locationsViewModel_ || !preferencesViewModel_) return nullptr;
    auto made = LocationsScrubberItem::create(identifier);
    made->update(*locationsViewModel_, *preferencesViewModel_);
    made->setChangeHandler(changeHandler_);
    scrubber_ = made;
    return made;
}

void LocationsPopoverItem::updateSelectedLocation(const PreferencesViewModel& preferences) {
    // With no chosen location the collapsed face stays as it was, while the scrubber below is
    // still given the empty identifier.
    if (const auto chosen = chosenLocationIdentifier(preferences); !chosen.empty()) {
        setupCollapsedRepresentation(chosen);
    }
    if (const auto made = scrubber()) made->select(chosenLocationIdentifier(preferences));
}

void LocationsPopoverItem::setupCollapsedRepresentation(const std::string& identifier) {
    // The optimal choice is not looked up as a location, so its title and image are supplied here.
    if (identifier == LocationsScrubberItem::kOptimalLocationIdentifier) {
        setCollapsedRepresentationLabel(localized("locations.optimal_location"));
        setCollapsedRepresentationImage(image(CustomActionNode::optimalLocation));
        return;
    }
    const auto region = locationsViewModel_ ? locationsViewModel_->provideLocation(identifier) : nullptr;
    // An identifier the view model does not know leaves the former label and image in place.
    if (!region) return;
    setCollapsedRepresentationLabel(QString::fromStdString(region->name()));
    // A missing icon or a failed resize sets an empty image, so that the previous location's flag
    // does not stay beside the new name.
    setCollapsedRepresentationImage(
        region->icon() ? pantrel::resizedProportionally(*region->icon(), LocationsScrubberItem::kFlagWidth)
                             .value_or(QImage())
                       : QImage());
}

void LocationsPopoverItem::reloadPopover() {
    // Read before dismissing, because it decides whether the popover is opened again once the new
    // bar is in place.
    const bool wasShown = isPopoverShown();
    if (wasShown) dismissPopover();
    setPopoverTouchBar(makePopoverBar());
    if (wasShown) showPopover();
}

}  // namespace facetta
