#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "facetta/LocationsScrubberItem.h"
#include "facetta/touchbar/TouchBar.h"
#include "facetta/touchbar/TouchBarItem.h"

namespace facetta {

class LocationsViewModel;
class PreferencesViewModel;

// The chosen location as a collapsed label and image that open the locations strip. Main thread
// only.
class LocationsPopoverItem : public touchbar::PopoverTouchBarItem, public touchbar::TouchBarDelegate {
public:
    static constexpr std::string_view kScrubberIdentifier = "com.tavrin.locationsScrubber";

    static std::shared_ptr<LocationsPopoverItem> create(std::string identifier);

    const std::shared_ptr<LocationsViewModel>& locationsViewModel() const { return locationsViewModel_; }
    void setLocationsViewModel(std::shared_ptr<LocationsViewModel> model) {
        locationsViewModel_ = std::move(model);
    }
    const std::shared_ptr<PreferencesViewModel>& preferencesViewModel() const {
        return preferencesViewModel_;
    }
    void setPreferencesViewModel(std::shared_ptr<PreferencesViewModel> model) {
        preferencesViewModel_ = std::move(model);
    }
    // The installer's handler, run after a choice has relabelled the item and closed its popover.
    void setChangeHandler(LocationsScrubberItem::ChangeHandler handler);
    // The strip made last, while its bar keeps it.
    std::shared_ptr<LocationsScrubberItem> scrubber() const { return scrubber_.lock(); }

    std::shared_ptr<touchbar::TouchBarItem> makeItem(touchbar::TouchBar& bar,
                                                     const std::string& identifier) override;

    // Shows the location chosen in `preferences`, collapsed and in the strip.
    void updateSelectedLocation(const PreferencesViewModel& preferences);
    // The label and image of a location identifier; an unknown one changes nothing.
    void setupCollapsedRepresentation(const std::string& identifier);
    // A new popover bar, so that the strip is made again from current data; a shown popover is
    // closed and shown again.
    void reloadPopover();

private:
    explicit LocationsPopoverItem(std::string identifier) : PopoverTouchBarItem(std::move(identifier)) {}
    std::shared_ptr<touchbar::TouchBar> makePopoverBar();

    std::shared_ptr<LocationsViewModel> locationsViewModel_;
    std::shared_ptr<PreferencesViewModel> preferencesViewModel_;
    LocationsScrubberItem::ChangeHandler changeHandler_;
    std::weak_ptr<LocationsScrubberItem> scrubber_;
};

}  // namespace facetta
