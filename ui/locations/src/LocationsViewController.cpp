/*
 * Drives the locations list: it answers the outline's questions about rows, decides what may be
 * selected or folded, and passes choices on to the view model and to analytics. Rows are read from
 * the locations view model at each question, so its notices lead to a reload of the view and not
 * to an update of a copy. A touch bar scrubber offers the same choices; its bar is cached and
 * dropped whenever the locations or the processing state change. Both the view and the view models
 * may be absent, and the methods then do less or answer with empty results.
 */
#include "facetta/LocationsViewController.h"

#include <random>

#include "facetta/CoreEvent.h"
#include "facetta/CountryRowItem.h"
#include "facetta/CustomActionRowItem.h"
#include "facetta/FrameworkBundle.h"
#include "facetta/LocationsScrubberItem.h"
#include "facetta/LocationsView.h"
#include "facetta/LocationsViewModel.h"
#include "facetta/PreferencesViewModel.h"
#include "facetta/RegionRowItem.h"
#include "facetta/SectionRowItem.h"
#include "facetta/Storyboard.h"
#include "facetta/UIAnalitycsManagement.h"
#include "pantrel/ControllerRegistry.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/MainLoop.h"

namespace facetta {

namespace {

// The region name reported to analytics for the optimal choice, both from the list and from the
// touch bar.
constexpr std::string_view kOptimalLocationRegion = "Optimal Location";
// Below this offset the list reads as unscrolled and the line under the search box stays hidden.
constexpr double kSeparatorOffset = 16;

// Registered when the library loads, as the controller stands in the library's storyboard.
const bool kControllerRegistered = [] {
    // One factory serves both as the storyboard's initial controller and under the controller's
    // own identifier.
    const auto make = []() -> std::shared_ptr<pantrel::Controller> {
        return LocationsViewController::create();
    };
    pantrel::ControllerRegistry::shared().add(
        std::string(kFrameworkBundleIdentifier), std::string(rawValue(Storyboard::locations)),
        {.initial = make,
         .byIdentifier = {{std::string(LocationsViewController::storyboardIdentifier), make}}});
    // The value itself carries nothing; initialising the constant is what runs the registration.
    return true;
}();

std::size_t systemRandomIndex(std::size_t count) {
    // Seeded once for each thread and then reused, so threads share no engine state.
    static thread_local std::mt19937_64 engine{std::random_device{}()};
    // Both bounds are inclusive: a count of 3 gives 0, 1 or 2. The count must be at least 1, since
    // 0 - 1 would wrap to the largest value.
    return std::uniform_int_distribution<std::size_t>(0, count - 1)(engine);
}

}  // namespace

std::shared_ptr<LocationsViewController> LocationsViewController::create() {
    // Shared ownership is required, because the observers and the touch bar are given
    // weak_from_this, which is empty without it.
    return std::make_shared<LocationsViewController>(Private{});
}

LocationsViewController::LocationsViewController(Private) : randomIndex_(systemRandomIndex) {}

std::shared_ptr<LocationsView> LocationsViewController::view() const {
    // The view is used on the main thread only, so every method that asks for it is bound to that
    // thread too. The result is null once the view is gone, and callers must check it.
    platform::requireMainThread("LocationsViewController");
    return view_.lock();
}

void LocationsViewController::setLocationsViewModel(std::shared_ptr<LocationsViewModel> viewModel) {
    // The old model is left first; otherwise it would go on sending its notices to this
    // controller.
    if (locationsViewModel_) locationsViewModel_->removeObserver(this);
    locationsViewModel_ = std::move(viewModel);
    if (locationsViewModel_) {
        // Registered before setup runs, so that a notice raised by setup finds its observer.
        // Delivery on the main queue fits the thread check in view.
        locationsViewModel_->addObserver(weak_from_this(), platform::DispatchQueue::main());
        locationsViewModel_->setup();
    }
    // Before the view has loaded there is nothing to refresh; viewDidLoad does the first fill.
    if (auto shown = view(); shown && isViewLoaded()) shown->reloadData();
}

void LocationsViewController::setPreferencesViewModel(std::shared_ptr<PreferencesViewModel> viewModel) {
    if (preferencesViewModel_) preferencesViewModel_->removeObserver(this);
    preferencesViewModel_ = std::move(viewModel);
    if (preferencesViewModel_)
        preferencesViewModel_->addObserver(weak_from_this(), platform::DispatchQueue::main());
}

void LocationsViewController::setProcessing(bool processing) {
    // Set before the rest, as shouldSelectItem, shouldExpandItem and makeItem all read it.
    processing_ = processing;
    if (auto shown = view()) {
        shown->showProcessing(processing);
        shown->setSearchEnabled(!processing);
    }
    // Forces a new bar at the next request, because makeItem gives no scrubber while processing
    // and the cached bar would not show the change.
    touchBar_.reset();
}

std::shared_ptr<touchbar::TouchBar> LocationsViewController::touchBar() {
    if (!touchBar_) touchBar_ = makeTouchBar();
    return touchBar_;
}

std::shared_ptr<touchbar::TouchBar> LocationsViewController::makeTouchBar() {
    return touchbar::TouchBar::create(weak_from_this(), {std::string(kLocationsListTouchBarItem)});
}

std::shared_ptr<touchbar::TouchBarItem> LocationsViewController::makeItem(touchbar::TouchBar&,
                                                                          const std::string& identifier) {
    if (processing_ || identifier != kLocationsListTouchBarItem) return nullptr;
    if (!locationsViewModel_ || !preferencesViewModel_) return nullptr;
    auto item = LocationsScrubberItem::create(identifier);
    item->update(*locationsViewModel_, *preferencesViewModel_);
    // The item holds the controller weakly, so a scrubber still on screen does not prolong the
    // controller's life.
    item->setChangeHandler([weak = weak_from_this()](const ScrubberLocationsRepresentation& chosen) {
        if (const auto self = weak.lock()) self->touchBarDidChooseLocation(chosen);
    });
    // Each new scrubber replaces this handler. The item is held weakly, so after its bar is
    // dropped a call does nothing.
    selectLocationInTouchBarHandler_ = [weakItem = std::weak_ptr(item)](PreferencesViewModel& preferences) {
        if (const auto shown = weakItem.lock()) shown->select(chosenLocationIdentifier(preferences));
    };
    return item;
}

void LocationsViewController::touchBarDidChooseLocation(const ScrubberLocationsRepresentation& chosen) {
    // The optimal entry has a reserved identifier that is no location, so it must not reach
    // selectLocation.
    const bool optimal = chosen.identifier == LocationsScrubberItem::kOptimalLocationIdentifier;
    if (locationsViewModel_) {
        if (optimal) {
            locationsViewModel_->selectOptimalLocation();
        } else {
            locationsViewModel_->selectLocation(chosen.identifier);
        }
    }
    // Reported even without a view model, and also when the location was already current, unlike a
    // choice in the list.
    sendLocationChanged(optimal ? std::string(kOptimalLocationRegion) : chosen.region,
                        CoreEvent::Source::touchBar);
}

void LocationsViewController::preferencesViewModelSelectedLocationDidChange(PreferencesViewModel& viewModel) {
    // This notice and the next one run the same handler, which works out the choice from the
    // preferences afresh.
    if (selectLocationInTouchBarHandler_) selectLocationInTouchBarHandler_(viewModel);
}

void LocationsViewController::preferencesViewModelShouldUseOptimalLocationDidChange(
    PreferencesViewModel& viewModel) {
    if (selectLocationInTouchBarHandler_) selectLocationInTouchBarHandler_(viewModel);
}

void LocationsViewController::viewDidLoad() {
    auto shown = view();
    if (!shown) return;
    shown->reloadData();
    shown->setSeparatorHidden(true);
}

void LocationsViewController::viewWillAppear() {
    auto shown = view();
    if (!shown) return;
    // Processing may have begun while there was no view to tell, so the state is applied again
    // here.
    if (processing_) {
        shown->showProcessing(true);
        shown->setSearchEnabled(false);
    }
    shown->deselectAll();
    if (!locationsViewModel_) return;
    // Opens the sections alone; false leaves their countries folded as they were.
    for (const auto& section : locationsViewModel_->sections()) shown->expandItem(section, false);
}

// --- data source

std::size_t LocationsViewController::numberOfChildren(const LocationRowItem* item) const {
    // Must agree with child: each index below the count given here should yield a row there. A
    // null item stands for the top level.
    if (!locationsViewModel_) return 0;
    if (!item) return locationsViewModel_->rootItems().size();
    if (const auto* country = dynamic_cast<const CountryRowItem*>(item)) return country->regions().size();
    if (const auto* section = dynamic_cast<const SectionRowItem*>(item)) return section->childCount();
    return 0;
}

std::shared_ptr<LocationRowItem> LocationsViewController::child(std::size_t index,
                                                                const LocationRowItem* item) const {
    if (!locationsViewModel_) return nullptr;
    if (!item) {
        auto roots = locationsViewModel_->rootItems();
        return index < roots.size() ? roots[index] : nullptr;
    }
    if (const auto* country = dynamic_cast<const CountryRowItem*>(item)) {
        return index < country->regions().size() ? country->regions()[index] : nullptr;
    }
    if (const auto* section = dynamic_cast<const SectionRowItem*>(item)) {
        const auto& actions = section->customActions();
        if (index < actions.size()) return actions[index];
        // A section lists its custom actions first and its countries after them. With one action
        // and three countries, index 0 is the action and index 2 becomes 1, the second country.
        index -= actions.size();
        return index < section->countries().size() ? section->countries()[index] : nullptr;
    }
    return nullptr;
}

bool LocationsViewController::isItemExpandable(const LocationRowItem* item) const {
    if (const auto* country = dynamic_cast<const CountryRowItem*>(item)) {
        // A country with a single region gets no arrow, as choosing the country already leads to
        // that region.
        return country->regions().size() >= 2 && country->isEnabled();
    }
    if (const auto* section = dynamic_cast<const SectionRowItem*>(item)) return section->childCount() > 0;
    return false;
}

// --- delegate

double LocationsViewController::heightOfRow(const LocationRowItem& item) const {
    // The height of a section row depends on whether other sections stand beside it, so it can
    // change when the sections do.
    if (dynamic_cast<const SectionRowItem*>(&item))
        return showsManySections() ? kSectionHeight : kSoleSectionHeight;
    return kRowHeight;
}

bool LocationsViewController::showsManySections() const {
    return locationsViewModel_ && locationsViewModel_->sections().size() > 1;
}

bool LocationsViewController::shouldSelectItem(const LocationRowItem& item) const {
    // A disabled country can never be selected; the other rows are barred only while processing.
    if (const auto* country = dynamic_cast<const CountryRowItem*>(&item); country && !country->isEnabled()) {
        return false;
    }
    return !processing_;
}

bool LocationsViewController::shouldExpandItem(const std::shared_ptr<LocationRowItem>& item) {
    // Answered before the processing check, so that sections can still open when the list appears
    // during processing.
    if (dynamic_cast<const SectionRowItem*>(item.get())) return true;
    if (processing_) return false;
    auto shown = view();
    // The arrow is turned as part of the answer, and for a shown view its result decides whether
    // the country opens.
    return !shown || shown->turnCountryArrow(item, true);
}

bool LocationsViewController::shouldCollapseItem(const std::shared_ptr<LocationRowItem>& item) {
    // A sole section cannot be folded; with two or more, each one can.
    if (dynamic_cast<const SectionRowItem*>(item.get())) return showsManySections();
    if (processing_) return false;
    if (auto shown = view()) shown->turnCountryArrow(item, false);
    return true;
}

void LocationsViewController::selectionDidChange(const std::shared_ptr<LocationRowItem>& selected) {
    if (const auto* country = dynamic_cast<const CountryRowItem*>(selected.get())) {
        const auto& regions = country->regions();
        // Also guards the next step, where a size of zero would break both the random range and
        // the remainder.
        if (regions.empty()) return;
        // The remainder keeps the pick in range whatever randomIndex_ returns: 7 with three
        // regions gives index 1. The shared pointer is copied, so the region outlives a rebuild of
        // the list during the selection.
        const auto pick = regions[randomIndex_(regions.size()) % regions.size()];
        selectRegion(*pick);
    } else if (const auto* region = dynamic_cast<const RegionRowItem*>(selected.get())) {
        selectRegion(*region);
    } else if (dynamic_cast<const CustomActionRowItem*>(selected.get())) {
        if (locationsViewModel_) locationsViewModel_->selectOptimalLocation();
        sendLocationChanged(std::string(kOptimalLocationRegion));
    }
}

void LocationsViewController::selectRegion(const RegionRowItem& region) {
    // Compared before selectLocation, which could make the region current and hide the change.
    // Choosing the current location again is not reported, yet it is still passed to the view
    // model.
    const bool isCurrent =
        locationsViewModel_ && locationsViewModel_->currentLocation() == region.identifier();
    if (!isCurrent) sendLocationChanged(region.region());
    if (locationsViewModel_) locationsViewModel_->selectLocation(region.identifier());
}

void LocationsViewController::sendLocationChanged(std::string region, CoreEvent::Source source) const {
    // The manager is held weakly; once it is gone the event is dropped.
    if (auto analytics = analitycsManager_.lock()) {
        analytics->send(CoreEvent::locationChanged(source, std::move(region)));
    }
}

void LocationsViewController::outlineClick(const std::shared_ptr<LocationRowItem>& clicked) {
    // Clicks fold and unfold section rows only. A null item fails the cast and is ignored.
    if (!dynamic_cast<const SectionRowItem*>(clicked.get()) || !isItemExpandable(clicked)) return;
    auto shown = view();
    if (!shown) return;
    if (shown->isItemExpanded(clicked)) {
        shown->collapseItem(clicked, false);
    } else {
        shown->expandItem(clicked, false);
    }
}

void LocationsViewController::clipBoundsChange(double offset) {
    // The bound itself counts as scrolled: the line is hidden at 15.9 and shown at 16.
    if (auto shown = view()) shown->setSeparatorHidden(offset < kSeparatorOffset);
}

// --- search and the view model's notices

void LocationsViewController::searchPhraseDidChange(const std::string& text) {
    if (!locationsViewModel_) return;
    locationsViewModel_->setSearchPhrase(text);
    // Only an emptied phrase goes further. The search had opened the whole tree, so the countries
    // of both sections are folded again for the plain list.
    if (!text.empty()) return;
    auto shown = view();
    if (!shown) return;
    for (const auto& section : {locationsViewModel_->allSection(), locationsViewModel_->favoriteSection()}) {
        for (const auto& country : section->countries()) shown->collapseItem(country, true);
    }
}

void LocationsViewController::locationsViewModelDidReloadData(LocationsViewModel& viewModel) {
    // Comes before the view check, because the touch bar must take up the new locations even when
    // no list is loaded.
    touchBar_.reset();
    auto shown = view();
    if (!shown || !isViewLoaded()) return;
    shown->setSearchPlaceholder("\"" + viewModel.searchPhrase() + "\"");
    bool anyCountry = false;
    // Looks at countries alone, so a section that holds nothing but custom actions still counts as
    // no match.
    for (const auto& section : viewModel.sections()) anyCountry = anyCountry || !section->countries().empty();
    if (!viewModel.searchPhrase().empty() && !anyCountry) {
        showNoMatches(true);
        // Leaves the rows unreloaded behind the notice; the next reload with matches replaces
        // them.
        return;
    }
    showNoMatches(false);
    shown->reloadData();
    if (!viewModel.searchPhrase().empty()) {
        // The null item stands for the root, and true takes in its children, so search results are
        // open at every level.
        shown->expandItem(nullptr, true);
    } else {
        // Without a search just the two sections open, and their countries stay folded.
        shown->expandItem(viewModel.allSection(), false);
        shown->expandItem(viewModel.favoriteSection(), false);
    }
}

void LocationsViewController::locationsViewModel(LocationsViewModel&, std::size_t didReloadItemAt,
                                                 const std::shared_ptr<LocationRowItem>& inParent) {
    if (auto shown = view()) shown->reloadRow(didReloadItemAt, inParent);
    // The scrubber was filled from the former data, so its bar is dropped even when just one row
    // has changed.
    touchBar_.reset();
}

void LocationsViewController::showNoMatches(bool noMatches) {
    auto shown = view();
    if (!shown) return;
    shown->showNoMatches(noMatches);
    // With no matches the line is hidden whatever the offset; otherwise it follows the list's
    // present position.
    shown->setSeparatorHidden(noMatches || shown->scrollOffset() < 1);
}

}  // namespace facetta
