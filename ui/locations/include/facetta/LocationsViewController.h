#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "facetta/CoreEvent.h"
#include "facetta/LocationsViewModelObservers.h"
#include "facetta/PreferencesViewModelObservers.h"
#include "facetta/Processable.h"
#include "facetta/touchbar/TouchBar.h"
#include "pantrel/Controller.h"

namespace facetta {

class LocationRowItem;
class LocationsView;
class LocationsViewModel;
class PreferencesViewModel;
class RegionRowItem;
class UIAnalitycsManagement;
struct ScrubberLocationsRepresentation;

// The locations pane of the drawer: the tree of a locations view model in an outline with a
// search box, a no-matches page and a busy cover. Widget-free: the outline's data-source and
// delegate questions are member calls, and what it shows goes to a LocationsView. Main thread
// only.
class LocationsViewController : public pantrel::ViewController,
                                public Processable,
                                public LocationsViewModelReloadDataObserver,
                                public OptimalLocationPreferencesObserver,
                                public SelectedLocationPreferencesObserver,
                                public touchbar::TouchBarDelegate,
                                public std::enable_shared_from_this<LocationsViewController> {
    struct Private {
        explicit Private() = default;
    };

public:
    static constexpr std::string_view kTypeName = "LocationsViewController";
    static constexpr std::string_view storyboardIdentifier = "locationsViewController";
    static constexpr double kRowHeight = 40;
    static constexpr double kSectionHeight = 25;
    static constexpr double kSoleSectionHeight = 1;
    static constexpr std::string_view kLocationsListTouchBarItem = "locations.locationsList";
    // A region index in [0, count): which region a country row picks.
    using RandomIndex = std::function<std::size_t(std::size_t count)>;

    static std::shared_ptr<LocationsViewController> create();
    explicit LocationsViewController(Private);

    std::string_view typeName() const override { return kTypeName; }

    // The widget hands its view over when it takes this controller.
    void setView(std::weak_ptr<LocationsView> view) { view_ = std::move(view); }

    const std::shared_ptr<LocationsViewModel>& locationsViewModel() const { return locationsViewModel_; }
    // Observes and starts the new view model, then reloads the outline.
    void setLocationsViewModel(std::shared_ptr<LocationsViewModel> viewModel);
    const std::shared_ptr<PreferencesViewModel>& preferencesViewModel() const {
        return preferencesViewModel_;
    }
    // Observed on the main queue for the touch bar's picker.
    void setPreferencesViewModel(std::shared_ptr<PreferencesViewModel> viewModel);
    std::weak_ptr<UIAnalitycsManagement> analitycsManager() const { return analitycsManager_; }
    void setAnalitycsManager(std::weak_ptr<UIAnalitycsManagement> manager) {
        analitycsManager_ = std::move(manager);
    }
    void setRandomIndex(RandomIndex randomIndex) { randomIndex_ = std::move(randomIndex); }

    bool processing() const override { return processing_; }
    void setProcessing(bool processing) override;

    void viewDidLoad() override;
    void viewWillAppear() override;

    // --- outline data source; an item of none is the top level
    std::size_t numberOfChildren(const LocationRowItem* item) const;
    std::shared_ptr<LocationRowItem> child(std::size_t index, const LocationRowItem* item) const;
    bool isItemExpandable(const LocationRowItem* item) const;
    std::size_t numberOfChildren(const std::shared_ptr<LocationRowItem>& item) const {
        return numberOfChildren(item.get());
    }
    std::shared_ptr<LocationRowItem> child(std::size_t index,
                                           const std::shared_ptr<LocationRowItem>& item) const {
        return child(index, item.get());
    }
    bool isItemExpandable(const std::shared_ptr<LocationRowItem>& item) const {
        return isItemExpandable(item.get());
    }

    // --- outline delegate
    double heightOfRow(const LocationRowItem& item) const;
    bool shouldSelectItem(const LocationRowItem& item) const;
    bool shouldExpandItem(const std::shared_ptr<LocationRowItem>& item);
    bool shouldCollapseItem(const std::shared_ptr<LocationRowItem>& item);
    // Rows light up under the pointer only while the pane is not busy.
    bool shouldHoverRows() const { return !processing_; }
    // Every selection change is a pick.
    void selectionDidChange(const std::shared_ptr<LocationRowItem>& selected);
    // A click on a row: a section header toggles.
    void outlineClick(const std::shared_ptr<LocationRowItem>& clicked);
    // The list scrolled to this offset in points.
    void clipBoundsChange(double offset);

    void searchPhraseDidChange(const std::string& text);

    // The pane's touch bar: the locations strip alone. Made when first asked for after it was
    // dropped (on a busy change, a reload, a redrawn row).
    std::shared_ptr<touchbar::TouchBar> touchBar();
    std::shared_ptr<touchbar::TouchBar> makeTouchBar();
    std::shared_ptr<touchbar::TouchBarItem> makeItem(touchbar::TouchBar& bar,
                                                     const std::string& identifier) override;

    void preferencesViewModelSelectedLocationDidChange(PreferencesViewModel& viewModel) override;
    void preferencesViewModelShouldUseOptimalLocationDidChange(PreferencesViewModel& viewModel) override;

    void locationsViewModelDidReloadData(LocationsViewModel& viewModel) override;
    void locationsViewModel(LocationsViewModel& viewModel, std::size_t didReloadItemAt,
                            const std::shared_ptr<LocationRowItem>& inParent) override;

private:
    std::shared_ptr<LocationsView> view() const;
    void showNoMatches(bool noMatches);
    void selectRegion(const RegionRowItem& region);
    void sendLocationChanged(std::string region, CoreEvent::Source source = CoreEvent::Source::window) const;
    void touchBarDidChooseLocation(const ScrubberLocationsRepresentation& chosen);
    bool showsManySections() const;

    std::shared_ptr<LocationsViewModel> locationsViewModel_;
    std::shared_ptr<PreferencesViewModel> preferencesViewModel_;
    bool processing_ = false;
    std::shared_ptr<touchbar::TouchBar> touchBar_;
    std::function<void(PreferencesViewModel&)> selectLocationInTouchBarHandler_;
    std::weak_ptr<UIAnalitycsManagement> analitycsManager_;
    std::weak_ptr<LocationsView> view_;
    RandomIndex randomIndex_;
};

}  // namespace facetta
