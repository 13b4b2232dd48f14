/*
 * Tests the Touch Bar controls for picking a location or a protocol: the strip of location cells,
 * the popover that holds it, the bar of the locations pane and the bar of the main screen. The
 * base fixture puts a preferences view model and a locations view model over the same settings;
 * tests write settings through it, drain the UI queue so that the notices arrive, then read the
 * controls. Picks are made by calling the controls directly, and their effect is read from the
 * settings and the recorded events. Bars and strips are often replaced instead of changed, so many
 * checks compare pointers and fetch the item again.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "LocationsViewModelFixture.h"
#include "facetta/ApplicationScreenTouchBarController.h"
#include "facetta/ConnectionProtocolName.h"
#include "facetta/CountryResolver.h"
#include "facetta/Localized.h"
#include "facetta/LocationsPopoverItem.h"
#include "facetta/LocationsScrubberItem.h"
#include "facetta/LocationsViewController.h"
#include "facetta/PreferencesViewModel.h"
#include "facetta/ProtocolPopoverItem.h"
#include "facetta/ProtocolSelectionItem.h"
#include "facetta/RegionRowItem.h"
#include "facetta/SettoraAccessors.h"
#include "facetta/touchbar/Controls.h"
#include "testbed_desktop/WaitForUi.h"

namespace facetta_locations_test {
namespace {

using tessary::ConnectionProtocol;

// A preferences view model over the fixture's module, with its own started locations view model.
class LocationsTouchBarTest : public LocationsViewModelTest {
protected:
    // The regions arrive some time after the view model is made, so setup waits for them; without
    // that the strips would be filled from an empty list. The drain then delivers the notices
    // still queued, so they do not land in the middle of a test.
    void SetUp() override {
        preferences = PreferencesViewModel::create(settora, make(), {}, analytics);
        ASSERT_TRUE(testbed_desktop::waitForUi([&] { return !viewModel->allRegions().empty(); }));
        testbed_desktop::drainUi();
    }
    // Released here, while the fixture is still whole, before its destructors run.
    void TearDown() override { preferences.reset(); }

    // Writes the three settings in one update and drains the queue, so the view models have heard
    // of the choice when this returns. The location is stored even when the optimal one is asked
    // for, which lets a test show that the flag wins over it.
    void choose(std::optional<ConnectionProtocol> protocol, bool optimal, std::string_view location) {
        settora->update([&](settora::Settora& s) {
            facetta::setConnectionProtocol(s, protocol);
            s.setShouldUseOptimalLocation(optimal);
            s.setCurrentLocation(std::string(location));
        });
        testbed_desktop::drainUi();
    }
    // Makes a new strip per call, so its cells and selection come from this one update and not
    // from an earlier choice.
    std::shared_ptr<LocationsScrubberItem> filled() {
        auto item = LocationsScrubberItem::create("com.tavrin.locationsScrubber");
        item->update(*viewModel, *preferences);
        return item;
    }
    // Needs a strip that has been updated, since its items are dereferenced without a check.
    static Strings identifiers(const LocationsScrubberItem& item) {
        Strings found;
        for (const auto& cell : *item.items()) found.push_back(cell.identifier);
        return found;
    }
    // Regions the tree reaches only through another.
    Strings throughAnother() const {
        Strings found;
        for (const auto& region : viewModel->allRegions()) {
            if (region->targetIdentifier()) found.push_back(region->identifier());
        }
        return found;
    }
    // Turns a missing selection into "none", so that the tests can compare plain strings.
    std::string selectedIdentifier(const LocationsScrubberItem& item) const {
        return item.selectedIndex() ? (*item.items())[*item.selectedIndex()].identifier : "none";
    }

    std::shared_ptr<PreferencesViewModel> preferences;
};

// Under sws the strip drops the regions reached through another; under the other two protocols
// such a region appears exactly once. The optimal location comes first in all three.
TEST_F(LocationsTouchBarTest, TheStripLeavesOutRegionsThroughAnotherOnlyForTheProxy) {
    // Without such a region in the fixture the loop over hidden ones would check nothing and still
    // pass.
    ASSERT_FALSE(throughAnother().empty());
    for (const auto protocol : {ConnectionProtocol::sws, ConnectionProtocol::wg, ConnectionProtocol::udp}) {
        SCOPED_TRACE(std::string(rawValue(protocol)));
        choose(protocol, false, Fixtures::paris);
        const auto ids = identifiers(*filled());
        ASSERT_FALSE(ids.empty());
        EXPECT_EQ(ids.front(), "optimalLocation");
        for (const auto& hidden : throughAnother()) {
            EXPECT_EQ(std::count(ids.begin(), ids.end(), hidden), protocol == ConnectionProtocol::sws ? 0 : 1)
                << hidden;
        }
        // The hidden regions are added back for sws, so one total serves the three protocols: with
        // 10 flat locations and 2 hidden, the strip holds 8 and 8 + 2 is 10. The flat list counts
        // the optimal location as well.
        EXPECT_EQ(ids.size() + (protocol == ConnectionProtocol::sws ? throughAnother().size() : 0),
                  viewModel->flatLocations().size());
    }
}

TEST_F(LocationsTouchBarTest, CellsCarryTitlesRegionCodesAndFlags) {
    choose(ConnectionProtocol::wg, false, Fixtures::paris);
    const auto item = filled();
    const auto& cells = *item->items();
    EXPECT_EQ(cells.front().title, localized("locations.optimal_location"));
    EXPECT_EQ(cells.front().region, "");
    EXPECT_FALSE(cells.front().image.isNull());
    for (const auto& cell : cells) {
        const auto region = viewModel->provideLocation(cell.identifier);
        // Cells without a region behind them have nothing to compare with and are passed over; the
        // optimal one was checked above.
        if (!region) continue;
        SCOPED_TRACE(cell.identifier);
        EXPECT_EQ(cell.region, region->region());
        EXPECT_EQ(cell.title.toStdString(), region->name());
        // A region's own icon or its country's flag is enough for a picture; only when both are
        // missing is the image empty.
        const bool hasImage = region->icon() || CountryResolver::flag(region->countryCode());
        EXPECT_EQ(cell.image.isNull(), !hasImage) << "no icon and no flag: an empty image, the cell kept";
        if (hasImage) {
            EXPECT_EQ(cell.image.deviceIndependentSize().width(), LocationsScrubberItem::kFlagWidth);
        }
    }
    // Sizes: the title's width plus a margin, always one height; nothing without items.
    const auto longest = std::max_element(cells.begin(), cells.end(), [](const auto& a, const auto& b) {
        // Titles are ranked by their number of characters, which stands in for their drawn width.
        return a.title.size() < b.title.size();
    });
    const auto shortest = std::min_element(cells.begin(), cells.end(), [](const auto& a, const auto& b) {
        return a.title.size() < b.title.size();
    });
    // The distance from the first cell is the index that the strip expects.
    const auto wide = item->size(static_cast<std::size_t>(longest - cells.begin()));
    const auto narrow = item->size(static_cast<std::size_t>(shortest - cells.begin()));
    EXPECT_GT(wide.width(), narrow.width());
    EXPECT_GT(narrow.width(), 40);
    EXPECT_EQ(wide.height(), LocationsScrubberItem::kCellHeight);
    EXPECT_EQ(LocationsScrubberItem::create("empty")->size(0), QSizeF(0, 0));
}

// Filling a strip selects from the settings: the optimal flag goes before the stored location, and
// a stored location with no cell leaves nothing selected.
TEST_F(LocationsTouchBarTest, TheStripSelectsTheChosenLocation) {
    struct Case {
        const char* name;
        bool optimal;
        std::string_view current;
        std::string selected;
    };
    const Case cases[] = {
        {"a region", false, Fixtures::berlin, std::string(Fixtures::berlin)},
        {"optimal whatever the current location", true, Fixtures::berlin, "optimalLocation"},
        {"an unknown location selects nothing", false, "r.gone", "none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        choose(ConnectionProtocol::wg, c.optimal, c.current);
        const auto item = filled();
        EXPECT_EQ(selectedIdentifier(*item), c.selected);
        // Selecting by hand treats an unknown identifier differently from filling: it is ignored
        // and Paris stays selected, where a fill would have ended with no selection.
        item->select(Fixtures::paris);
        item->select("r.unknown");
        EXPECT_EQ(selectedIdentifier(*item), Fixtures::paris) << "an unknown identifier keeps the selection";
    }
}

TEST_F(LocationsTouchBarTest, CellsOutsideTheStripAreEmptyAndTapsThereReachNobody) {
    const auto item = filled();
    std::vector<std::string> chosen;
    item->setChangeHandler(
        [&](const ScrubberLocationsRepresentation& cell) { chosen.push_back(cell.identifier); });
    // The count is the first index past the last cell, so it tests the edge of the range.
    const auto count = item->numberOfItems();
    EXPECT_TRUE(item->cell(count).title.isEmpty());
    EXPECT_TRUE(item->cell(count).image.isNull());
    item->didSelect(count);
    EXPECT_TRUE(chosen.empty());
    // A tap inside the range does reach the handler, which shows that the silence above came from
    // the index and not from the wiring.
    item->didSelect(1);
    EXPECT_EQ(chosen, Strings{(*item->items())[1].identifier});

    const auto unfilled = LocationsScrubberItem::create("empty");
    EXPECT_EQ(unfilled->numberOfItems(), 0u);
    // With no cells even the optimal location cannot be found, so the selection stays unset.
    unfilled->select("optimalLocation");
    EXPECT_EQ(unfilled->selectedIndex(), std::nullopt);
}

// The bar names its strip from the start, but the item itself is made only when both view models
// are there; until then the list of items is empty. An identifier the popover does not know gives
// null.
TEST_F(LocationsTouchBarTest, PopoverWithoutViewModelsHasNoStrip) {
    auto popover = LocationsPopoverItem::create("locations");
    EXPECT_EQ(popover->popoverTouchBar()->defaultItemIdentifiers(), Strings{"com.tavrin.locationsScrubber"});
    EXPECT_TRUE(popover->popoverTouchBar()->items().empty());
    popover->setLocationsViewModel(viewModel);
    EXPECT_TRUE(popover->popoverTouchBar()->items().empty()) << "both view models are needed";
    EXPECT_EQ(popover->makeItem(*popover->popoverTouchBar(), "other"), nullptr);
}

// A tap on the strip must close the popover before the handler runs. The second round drops the
// popover first and keeps only the strip, whose tap must still reach the handler.
TEST_F(LocationsTouchBarTest, PopoverChoiceRelabelsClosesThenCalls) {
    for (const bool gone : {false, true}) {
        SCOPED_TRACE(gone ? "the item gone" : "the item kept");
        auto popover = LocationsPopoverItem::create("locations");
        popover->setLocationsViewModel(viewModel);
        popover->setPreferencesViewModel(preferences);
        Strings calls;
        // Starts as true, so a handler that is never called fails the check below.
        bool shownAtCall = true;
        // The capture is weak because a shared pointer would keep the popover alive, and the round
        // in which it is gone would test nothing.
        popover->setChangeHandler(
            [&, weak = std::weak_ptr(popover)](const ScrubberLocationsRepresentation& cell) {
                calls.push_back(cell.identifier);
                const auto alive = weak.lock();
                shownAtCall = alive && alive->isPopoverShown();
            });
        popover->showPopover();
        const auto strip = std::static_pointer_cast<LocationsScrubberItem>(
            popover->popoverTouchBar()->item("com.tavrin.locationsScrubber"));
        ASSERT_TRUE(strip);
        EXPECT_EQ(popover->scrubber(), strip);
        // A reference into the strip's own items; it stays good after the popover is dropped
        // because the test holds the strip.
        const auto& cell = (*strip->items())[1];
        if (gone) popover.reset();

        strip->didSelect(1);

        EXPECT_EQ(calls, Strings{cell.identifier});
        EXPECT_FALSE(shownAtCall);
        if (popover) {
            EXPECT_EQ(popover->collapsedRepresentationLabel(), cell.title);
            EXPECT_EQ(popover->collapsedRepresentationImage(), cell.image);
        }
    }
}

TEST_F(LocationsTouchBarTest, PopoverShowsTheChosenLocationCollapsed) {
    auto popover = LocationsPopoverItem::create("locations");
    popover->setLocationsViewModel(viewModel);
    popover->setPreferencesViewModel(preferences);
    choose(ConnectionProtocol::wg, false, Fixtures::berlin);
    // The popover is told to update by an explicit call, so this test does not depend on it
    // hearing the notice itself.
    popover->updateSelectedLocation(*preferences);
    EXPECT_EQ(popover->collapsedRepresentationLabel().toStdString(),
              viewModel->provideLocation(std::string(Fixtures::berlin))->name());
    // Taken before the second choice, so the last check on it shows the selection moving within
    // the same strip.
    const auto strip = std::static_pointer_cast<LocationsScrubberItem>(
        popover->popoverTouchBar()->item("com.tavrin.locationsScrubber"));

    choose(ConnectionProtocol::wg, true, Fixtures::berlin);
    popover->updateSelectedLocation(*preferences);
    EXPECT_EQ(popover->collapsedRepresentationLabel(), localized("locations.optimal_location"));
    EXPECT_EQ(selectedIdentifier(*strip), "optimalLocation");

    // An identifier with no location behind it leaves the optimal location's title on the button.
    popover->setupCollapsedRepresentation("r.gone");
    EXPECT_EQ(popover->collapsedRepresentationLabel(), localized("locations.optimal_location"));
}

// A reload makes a new bar and a new strip, yet leaves the popover open or closed as it was.
TEST_F(LocationsTouchBarTest, ReloadingThePopoverRemakesItsStrip) {
    for (const bool shown : {true, false}) {
        SCOPED_TRACE(shown ? "shown" : "hidden");
        auto popover = LocationsPopoverItem::create("locations");
        popover->setLocationsViewModel(viewModel);
        popover->setPreferencesViewModel(preferences);
        if (shown) popover->showPopover();
        // Holding the old strip keeps its address in use, so the new one cannot be mistaken for it
        // in the comparison below.
        const auto before = popover->popoverTouchBar()->item("com.tavrin.locationsScrubber");
        const auto bar = popover->popoverTouchBar();

        popover->reloadPopover();

        EXPECT_NE(popover->popoverTouchBar(), bar);
        EXPECT_EQ(popover->isPopoverShown(), shown);
        const auto after = popover->popoverTouchBar()->item("com.tavrin.locationsScrubber");
        ASSERT_TRUE(after);
        EXPECT_NE(after, before);
    }
}

class LocationsPaneTouchBarTest : public LocationsTouchBarTest {
protected:
    // The controller gets the view models only after the base setup has filled them. The drain
    // lets the resulting notices pass, since a late one could drop the bar between two
    // comparisons.
    void SetUp() override {
        LocationsTouchBarTest::SetUp();
        controller->setAnalitycsManager(analytics);
        controller->setLocationsViewModel(viewModel);
        controller->setPreferencesViewModel(preferences);
        testbed_desktop::drainUi();
    }
    // Asks the controller for its current bar at each call, so a result held from before a change
    // may belong to a bar already replaced. Null means that the bar has no items; otherwise the
    // first item is taken to be the strip.
    std::shared_ptr<LocationsScrubberItem> picker() {
        const auto items = controller->touchBar()->items();
        return items.empty() ? nullptr : std::static_pointer_cast<LocationsScrubberItem>(items.front());
    }
    // Returns the number of cells when nothing matches, an index that the strip ignores on a tap;
    // a missing region then shows as a failed check on the settings.
    std::size_t indexOf(const LocationsScrubberItem& item, std::string_view identifier) {
        const auto& cells = *item.items();
        for (std::size_t i = 0; i < cells.size(); ++i) {
            if (cells[i].identifier == identifier) return i;
        }
        return cells.size();
    }

    std::shared_ptr<LocationsViewController> controller = LocationsViewController::create();
};

// The strip goes while the controller is busy and comes back afterwards. The bar still exists
// without it and just has no items, as it does for a controller given only one of the two view
// models.
TEST_F(LocationsPaneTouchBarTest, NoPickerWhileBusyOrWithoutBothViewModels) {
    EXPECT_EQ(controller->touchBar()->defaultItemIdentifiers(), Strings{"locations.locationsList"});
    ASSERT_TRUE(picker());
    controller->setProcessing(true);
    EXPECT_EQ(picker(), nullptr);
    controller->setProcessing(false);
    EXPECT_TRUE(picker());

    auto bare = LocationsViewController::create();
    bare->setLocationsViewModel(viewModel);
    EXPECT_TRUE(bare->touchBar()->items().empty());
}

// The bar is kept between calls and made again on the first request after a change. The first case
// repeats the state the controller is already in, and even that drops the bar.
TEST_F(LocationsPaneTouchBarTest, TheBarIsDroppedOnReloadsAndBusyChanges) {
    struct Case {
        const char* name;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"busy change", [&] { controller->setProcessing(false); }},
        {"reload", [&] { controller->locationsViewModelDidReloadData(*viewModel); }},
        {"one row", [&] { controller->locationsViewModel(*viewModel, 0, nullptr); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The old bar and strip are fetched before the change, to be compared with what the
        // controller hands out after it.
        const auto before = controller->touchBar();
        const auto item = picker();
        EXPECT_EQ(controller->touchBar(), before) << "kept while nothing changes";
        c.change();
        EXPECT_NE(controller->touchBar(), before);
        EXPECT_NE(picker(), item);
    }
}

// Paris is stored first, so that picking Berlin is a real change.
TEST_F(LocationsPaneTouchBarTest, APickWritesTheChoiceAndTellsAnalytics) {
    choose(ConnectionProtocol::wg, false, Fixtures::paris);
    auto strip = picker();
    strip->didSelect(indexOf(*strip, Fixtures::berlin));
    // Read without draining the queue: a location pick is written at once, unlike a protocol pick
    // on the main screen.
    EXPECT_EQ(viewModel->currentLocation(), std::string(Fixtures::berlin));
    EXPECT_FALSE(settora->shouldUseOptimalLocation());
    strip->didSelect(indexOf(*strip, "optimalLocation"));
    EXPECT_TRUE(settora->shouldUseOptimalLocation());
    // For the optimal location the event carries the words "Optimal Location", not the cell's
    // identifier "optimalLocation".
    EXPECT_EQ(analytics->events(),
              (std::vector{CoreEvent::locationChanged(CoreEvent::Source::touchBar, "de-ber"),
                           CoreEvent::locationChanged(CoreEvent::Source::touchBar, "Optimal Location")}));
}

// One strip is held across the three choices, so the selection has to move within it and not
// merely be right in a new one.
TEST_F(LocationsPaneTouchBarTest, TheChosenLocationFollowsThePreferences) {
    choose(ConnectionProtocol::wg, false, Fixtures::paris);
    const auto strip = picker();
    EXPECT_EQ(selectedIdentifier(*strip), Fixtures::paris);
    choose(ConnectionProtocol::wg, false, Fixtures::berlin);
    EXPECT_EQ(selectedIdentifier(*strip), Fixtures::berlin);
    choose(ConnectionProtocol::wg, true, Fixtures::berlin);
    EXPECT_EQ(selectedIdentifier(*strip), "optimalLocation");
}

// A sink that notes, for each event, the protocol stored when it arrived.
class ProtocolAtEventAnalytics : public UIAnalitycsManagement {
public:
    explicit ProtocolAtEventAnalytics(std::shared_ptr<settora::Settora> settora)
        : settora_(std::move(settora)) {}
    void send(const CoreEvent& event) override {
        events.push_back(event);
        // Reads the setting while the event is being delivered; a look after the test's action
        // could not tell which came first. Entries here line up with those in events by index.
        storedAtEvent.push_back(settora_->connectionProtocolString().value_or("none"));
    }
    void trace(std::string_view) override {}
    std::vector<CoreEvent> events;
    Strings storedAtEvent;

private:
    std::shared_ptr<settora::Settora> settora_;
};

class MainScreenTouchBarTest : public LocationsTouchBarTest {
protected:
    // The controller is built on the view models that the base setup has made, and its callback
    // only counts. The bar is built and the queue drained before a test compares bars.
    void SetUp() override {
        LocationsTouchBarTest::SetUp();
        controller =
            ApplicationScreenTouchBarController::create(viewModel, preferences, sink, [&] { ++toggles; });
        controller->rebuildTouchBar();
        testbed_desktop::drainUi();
    }
    // The controller goes before the preferences, the reverse of the order in which they were
    // made.
    void TearDown() override {
        controller.reset();
        LocationsTouchBarTest::TearDown();
    }
    // Lists the items actually made, which can be fewer than the identifiers that the bar
    // declares.
    Strings itemIdentifiers() {
        Strings found;
        for (const auto& item : controller->touchBar()->items()) found.push_back(item->identifier());
        return found;
    }

    // Initialised during construction, before SetUp runs, so it takes the settings pointer that
    // the base fixture holds by then.
    std::shared_ptr<ProtocolAtEventAnalytics> sink = std::make_shared<ProtocolAtEventAnalytics>(settora);
    int toggles = 0;
    std::shared_ptr<ApplicationScreenTouchBarController> controller;
};

// The declared identifiers stay the same in all four states; what varies is which items get made.
// While enabling or disabling, the two popovers are left out and only the connection button
// remains.
TEST_F(MainScreenTouchBarTest, EachStateShowsItsButtonAndHidesThePopoversWhileBusy) {
    struct Case {
        ScreenState state;
        const char* image;
        const char* bezel;
        Strings items;
    };
    const Strings all = {"connectionItem", "locationsListItem", "vpnProtocolItem"};
    const Case cases[] = {
        {ScreenState::enabling, "statusItemConnecting", "systemOrangeColor", {"connectionItem"}},
        {ScreenState::on, "statusItemEnabled", "systemGreenColor", all},
        {ScreenState::disabling, "statusItemConnecting", "systemOrangeColor", {"connectionItem"}},
        {ScreenState::off, "statusItemDisconnected", "systemPinkColor", all},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.image);
        const auto before = controller->touchBar();
        controller->apply(c.state);
        EXPECT_NE(controller->touchBar(), before) << "every state makes a new bar";
        // Four identifiers are declared against three items at most, as the fixed space has no
        // item of its own.
        EXPECT_EQ(controller->touchBar()->defaultItemIdentifiers(),
                  (Strings{"connectionItem", std::string(touchbar::kFixedSpaceSmall), "locationsListItem",
                           "vpnProtocolItem"}));
        EXPECT_EQ(itemIdentifiers(), c.items);
        EXPECT_EQ(controller->connectionItemButton()->imageName, c.image);
        EXPECT_EQ(controller->connectionItemButton()->bezelColor, c.bezel);
    }
    EXPECT_EQ(controller->makeItem(*controller->touchBar(), "other"), nullptr);
    // The connection button is the first item, and one tap must call the toggle callback exactly
    // once.
    std::static_pointer_cast<touchbar::CustomTouchBarItem>(controller->touchBar()->items().front())
        ->button()
        ->tap();
    EXPECT_EQ(toggles, 1);
}

// Built on the base fixture because the controller has to be made after the protocol is stored.
// The stored text is matched with its case, so "WG" is as unknown as no text at all, and both show
// ipsec.
TEST_F(LocationsTouchBarTest, StoredProtocolTextsPreselectTheMainScreenPicker) {
    struct Case {
        std::optional<std::string> stored;
        ConnectionProtocol shown;
    };
    const Case cases[] = {{"wg", ConnectionProtocol::wg},
                          {"sws", ConnectionProtocol::sws},
                          {"WG", ConnectionProtocol::ipsec},
                          {std::nullopt, ConnectionProtocol::ipsec}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.value_or("none"));
        settora->update([&](settora::Settora& s) { s.setConnectionProtocolString(c.stored); });
        testbed_desktop::drainUi();
        // Neither an event sink nor a toggle callback is given, as nothing is tapped here.
        const auto controller =
            ApplicationScreenTouchBarController::create(viewModel, preferences, {}, nullptr);
        EXPECT_EQ(controller->protocolItem()->protocolItem()->selectedProtocol(), c.shown);
        EXPECT_EQ(controller->protocolItem()->collapsedRepresentationLabel(), facetta::name(c.shown));
    }
}

TEST_F(MainScreenTouchBarTest, LocationChoicesWriteTheirSettingsAndEvents) {
    choose(ConnectionProtocol::wg, false, Fixtures::paris);
    const auto popover = controller->popoverItem();
    popover->showPopover();
    // Takes the popover's strip if it has one already; otherwise asking the bar for the item
    // supplies it.
    const auto strip = popover->scrubber()
                           ? popover->scrubber()
                           : std::static_pointer_cast<LocationsScrubberItem>(
                                 popover->popoverTouchBar()->item("com.tavrin.locationsScrubber"));
    ASSERT_TRUE(strip);
    const auto& cells = *strip->items();
    const auto berlin = std::find_if(cells.begin(), cells.end(),
                                     [](const auto& cell) { return cell.identifier == Fixtures::berlin; });
    ASSERT_NE(berlin, cells.end());

    // Only the flag changes: Paris stays stored and can be returned to.
    strip->didSelect(0);  // the optimal location sets only its flag
    EXPECT_TRUE(settora->shouldUseOptimalLocation());
    EXPECT_EQ(settora->currentLocation(), std::string(Fixtures::paris));
    EXPECT_FALSE(popover->isPopoverShown());
    // The popover closed on the first pick, but the strip held here still takes a tap. Picking a
    // region clears the flag and stores the location.
    strip->didSelect(static_cast<std::size_t>(berlin - cells.begin()));
    EXPECT_FALSE(settora->shouldUseOptimalLocation());
    EXPECT_EQ(settora->currentLocation(), std::string(Fixtures::berlin));
    EXPECT_EQ(sink->events,
              (std::vector{CoreEvent::locationChanged(CoreEvent::Source::touchBar, "Optimal Location"),
                           CoreEvent::locationChanged(CoreEvent::Source::touchBar, "de-ber")}));
}

// The write waits in the main queue, so the test looks at the setting twice: before the drain it
// is still ipsec, after it wg.
TEST_F(MainScreenTouchBarTest, AProtocolPickIsWrittenOnTheMainThreadBeforeItsEvent) {
    choose(ConnectionProtocol::ipsec, false, Fixtures::paris);
    const auto picker = controller->protocolItem()->protocolItem();
    // The button is found by its displayed name. If none matched, nothing would be tapped and the
    // later checks would fail.
    for (const auto& button : picker->buttons()) {
        if (button->title == facetta::name(ConnectionProtocol::wg)) button->tap();
    }
    EXPECT_EQ(settora->connectionProtocolString(), "ipsec") << "written later, from the main queue";
    testbed_desktop::drainUi();
    EXPECT_EQ(settora->connectionProtocolString(), "wg");
    ASSERT_EQ(sink->events.size(), 1u);
    EXPECT_EQ(sink->events.front(),
              CoreEvent::clickProtocolChange(facetta::name(ConnectionProtocol::wg).toStdString(),
                                             CoreEvent::Source::touchBar));
    // The sink saw wg already stored when the event came; had the event gone first, this would be
    // ipsec.
    EXPECT_EQ(sink->storedAtEvent, Strings{"wg"});
}

// A protocol change rebuilds the main bar and also remakes the strip in the locations popover,
// because sws shows fewer regions.
TEST_F(MainScreenTouchBarTest, AProtocolNoticeRebuildsTheBarAndTheLocationsStrip) {
    const auto popover = controller->popoverItem();
    const auto strip = popover->popoverTouchBar()->item("com.tavrin.locationsScrubber");
    const auto bar = controller->touchBar();
    choose(ConnectionProtocol::sws, false, Fixtures::paris);
    EXPECT_NE(controller->touchBar(), bar);
    // The protocol item is fetched from the controller again, since the notice may have replaced
    // it.
    EXPECT_EQ(controller->protocolItem()->protocolItem()->selectedProtocol(), ConnectionProtocol::sws);
    EXPECT_EQ(controller->protocolItem()->collapsedRepresentationLabel(),
              facetta::name(ConnectionProtocol::sws));
    // Read through the popover fetched before the change, so that same popover must have been
    // given the new strip.
    const auto remade = std::static_pointer_cast<LocationsScrubberItem>(
        popover->popoverTouchBar()->item("com.tavrin.locationsScrubber"));
    EXPECT_NE(remade, strip);
    for (const auto& hidden : throughAnother()) {
        const auto ids = identifiers(*remade);
        EXPECT_EQ(std::count(ids.begin(), ids.end(), hidden), 0) << hidden;
    }
}

}  // namespace
}  // namespace facetta_locations_test
