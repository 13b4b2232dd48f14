/*
 * Drives LocationsViewController over a real view model and checks what it answers as an outline's
 * data source and what it tells its view. The view is a recorder that turns each command into a
 * string, so tests compare whole sequences of calls. View model changes reach the view through the
 * main loop, which is why tests drain it before they look, and clear or take the recorded calls
 * between steps. The later tests end the view's lifetime, swap the view model and look the
 * controller up in its storyboard.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "LocationsViewModelFixture.h"
#include "facetta/CustomActionRowItem.h"
#include "facetta/LocationsView.h"
#include "facetta/LocationsViewController.h"
#include "facetta/RegionRowItem.h"
#include "facetta/Storyboard.h"
#include "pantrel/ViewLifetime.h"

namespace facetta_locations_test {
namespace {

// The controller's view as calls; its outline answers from `expanded` and `scrolled`.
class RecordingLocationsView : public LocationsView {
public:
    void reloadData() override { calls.push_back("reload"); }
    // Index and parent are both recorded because the same row can be redrawn under more than one
    // parent, as in "row 1 in top" and "row 1 in ALL LOCATIONS".
    void reloadRow(std::size_t index, const std::shared_ptr<LocationRowItem>& parent) override {
        calls.push_back("row " + std::to_string(index) + " in " + label(parent));
    }
    void expandItem(const std::shared_ptr<LocationRowItem>& item, bool children) override {
        calls.push_back("expand " + label(item) + (children ? " with children" : ""));
    }
    void collapseItem(const std::shared_ptr<LocationRowItem>& item, bool children) override {
        calls.push_back("collapse " + label(item) + (children ? " with children" : ""));
    }
    // One flag answers for all items, so a test sets it just before the click whose outcome
    // depends on it.
    bool isItemExpanded(const std::shared_ptr<LocationRowItem>&) const override { return expanded; }
    void deselectAll() override { calls.push_back("deselect"); }
    // The result tells the controller whether the row is enabled. It records the call even when it
    // answers false, so a refused expansion still leaves an "arrow" entry.
    bool turnCountryArrow(const std::shared_ptr<LocationRowItem>& item, bool isExpanded) override {
        calls.push_back("arrow " + label(item) + (isExpanded ? " open" : " closed"));
        return rowEnabled;
    }
    void showProcessing(bool processing) override { calls.push_back(processing ? "cover" : "uncover"); }
    void setSearchEnabled(bool enabled) override { calls.push_back(enabled ? "search on" : "search off"); }
    void showNoMatches(bool noMatches) override {
        calls.push_back(noMatches ? "page searchPlaceholder" : "page table");
    }
    void setSearchPlaceholder(const std::string& text) override { calls.push_back("phrase " + text); }
    void setSeparatorHidden(bool hidden) override {
        calls.push_back(hidden ? "separator hidden" : "separator shown");
    }
    double scrollOffset() const override { return scrolled; }

    // Kept in the order of arrival, since the tests compare order as well as content.
    Strings calls;
    // Decides whether a click on a section header expands or collapses it.
    bool expanded = false;
    bool rowEnabled = true;
    // At 0 a search hides the separator; at 1 it is shown while there are matches.
    double scrolled = 0;
};

class LocationsViewControllerTest : public LocationsViewModelTest {
protected:
    // Gives the controller its view and analytics but no view model, so a test can look at the
    // empty state before it calls `start`.
    LocationsViewControllerTest() {
        controller->setView(lifetime->view());
        controller->setLoadedView(lifetime->view());
        controller->setAnalitycsManager(analytics);
    }
    // The controller over a started view model, its first reload already heard.
    void start() {
        // The drain must come between the two other steps: it lets the queued first reload happen,
        // and the clear then drops those calls. Cleared earlier, they would turn up in the first
        // sequence a test compares.
        controller->setLocationsViewModel(make());
        platform::MainLoop::drain();
        recorder->calls.clear();
    }
    // A null parent stands for the top level.
    std::shared_ptr<LocationRowItem> top(std::size_t index) { return controller->child(index, nullptr); }
    Strings topNames() {
        Strings names;
        for (std::size_t i = 0; i < controller->numberOfChildren(nullptr); ++i)
            names.push_back(top(i)->name());
        return names;
    }
    // The shown item of that identifier, at the top level or one below.
    std::shared_ptr<LocationRowItem> topItem(std::string_view identifier) {
        // Two levels are needed because countries move below section headers once a favorite
        // exists. Regions then lie a third level down under their country and are not found there,
        // so tests fetch or star a region while the countries are still at the top. The result is
        // null when nothing matches.
        for (std::size_t i = 0; i < controller->numberOfChildren(nullptr); ++i) {
            if (top(i)->identifier() == identifier) return top(i);
            for (std::size_t j = 0; j < controller->numberOfChildren(top(i)); ++j) {
                if (auto below = controller->child(j, top(i)); below->identifier() == identifier)
                    return below;
            }
        }
        return nullptr;
    }
    // The item must be on show, as the lookup's result is passed on unchecked. Starring the first
    // favorite changes the top level from plain rows to two section headers, so rows have to be
    // looked up again by position afterwards. The calls this causes are drained and dropped.
    void star(std::string_view identifier) {
        RecordingOutline outline(controller->numberOfChildren(nullptr));
        viewModel->toggleFavorite(topItem(identifier), true, outline);
        platform::MainLoop::drain();
        recorder->calls.clear();
    }

    // Declared before `lifetime`, which refers to it, and so destroyed after it. It also lets a
    // test read the calls once the lifetime has been reset.
    std::shared_ptr<RecordingLocationsView> recorder = std::make_shared<RecordingLocationsView>();
    // Optional so that a test can end the view early with `reset` while controller and recorder
    // live on.
    std::optional<pantrel::ViewLifetime<LocationsView>> lifetime{std::in_place, *recorder};
    std::shared_ptr<LocationsViewController> controller = LocationsViewController::create();
};

TEST_F(LocationsViewControllerTest, DataSourceAnswersFromTheShownTree) {
    EXPECT_EQ(controller->numberOfChildren(nullptr), 0u);  // no view model yet
    start();
    // Padding is shown as it stands but does not decide the place: by plain character order the
    // leading space of " France\t" would put it ahead of "Double VPN".
    EXPECT_EQ(topNames(), (Strings{"Optimal Location", "Double VPN", " France\t", "Germany", "Spain"}));
    const auto france = topItem(Fixtures::france);
    const auto germany = topItem(Fixtures::germany);
    const auto doubleVPN = topItem(Fixtures::doubleVPN);
    EXPECT_EQ(controller->numberOfChildren(france), 2u);
    EXPECT_EQ(controller->child(1, france)->name(), "Paris");  // regions in code-point order
    // An index just past the end gives null rather than failing; France has the indexes 0 and 1.
    EXPECT_EQ(controller->child(2, france), nullptr);
    EXPECT_TRUE(controller->isItemExpandable(france));
    EXPECT_FALSE(controller->isItemExpandable(germany));  // one region: a leaf
    EXPECT_FALSE(controller->isItemExpandable(top(0)));
    EXPECT_EQ(controller->heightOfRow(*france), 40);
    EXPECT_EQ(controller->heightOfRow(*top(0)), 40);
    EXPECT_EQ(controller->heightOfRow(*viewModel->allSection()), 1);  // the sole section's header

    // Items fetched earlier are judged by the current setting: the same double-VPN row can now be
    // neither expanded nor selected, while France is unaffected.
    viewModel->setIsDoubleVPNEnabled(false);
    EXPECT_FALSE(controller->isItemExpandable(doubleVPN));
    EXPECT_FALSE(controller->shouldSelectItem(*doubleVPN));
    EXPECT_TRUE(controller->shouldSelectItem(*france));

    star(Fixtures::spain);
    // Starring one country replaces the five plain rows with two headers.
    ASSERT_EQ(topNames(), (Strings{viewModel->favoriteSection()->name(), viewModel->allSection()->name()}));
    const auto favorites = top(0);
    // With two sections on show a header is 25 high, against 1 for the sole one above.
    EXPECT_EQ(controller->heightOfRow(*favorites), 25);
    EXPECT_TRUE(controller->isItemExpandable(favorites));
    // Five rows less Spain leaves four: the optimal row at 0, Germany at 3, and null at 4.
    EXPECT_EQ(controller->numberOfChildren(top(1)), 4u);  // the optimal row, then the countries left
    EXPECT_EQ(controller->child(0, top(1))->name(), "Optimal Location");
    EXPECT_EQ(controller->child(3, top(1))->name(), "Germany");
    EXPECT_EQ(controller->child(4, top(1)), nullptr);
}

TEST_F(LocationsViewControllerTest, SelectionPicksALocationAndTellsAnalyticsOfChangesOnly) {
    start();
    std::vector<std::size_t> counts;
    // Stands in for chance by taking the last index and notes how many regions it could choose
    // from. Germany asks with 1 and gets 0, France asks with 2 and gets 1, which is Paris. So the
    // generator is asked even when there is no real choice.
    controller->setRandomIndex([&](std::size_t count) {
        counts.push_back(count);
        return count - 1;
    });
    controller->selectionDidChange(topItem(Fixtures::germany));  // its only region
    EXPECT_EQ(viewModel->currentLocation(), std::string(Fixtures::berlin));
    controller->selectionDidChange(topItem(Fixtures::france));  // the generator's region
    EXPECT_EQ(viewModel->currentLocation(), std::string(Fixtures::paris));
    EXPECT_EQ(counts, (std::vector<std::size_t>{1, 2}));

    controller->selectionDidChange(top(0));  // the optimal row sets only the flag
    EXPECT_TRUE(settora->shouldUseOptimalLocation());
    EXPECT_EQ(viewModel->currentLocation(), std::string(Fixtures::paris));

    // The current region again: the preferences are written, no event is sent.
    controller->selectionDidChange(controller->child(1, topItem(Fixtures::france)));
    // Picking a region clears the optimal flag even when that region is already the current one.
    EXPECT_FALSE(settora->shouldUseOptimalLocation());
    controller->selectionDidChange(viewModel->allSection());  // a section picks nothing
    // Five picks give three events: Berlin, Paris and the optimal row. The repeated Paris and the
    // section add none.
    EXPECT_EQ(analytics->events(),
              (std::vector{CoreEvent::locationChanged(CoreEvent::Source::window, "de-ber"),
                           CoreEvent::locationChanged(CoreEvent::Source::window, "fr-par"),
                           CoreEvent::locationChanged(CoreEvent::Source::window, "Optimal Location")}));
}

TEST_F(LocationsViewControllerTest, BusyPaneTakesNoPicksNorCountryExpansionsButHeadersToggle) {
    start();
    // A favorite is needed for both headers to be on show; a sole header would refuse to collapse
    // whether the pane is busy or not.
    star(Fixtures::paris);
    const auto france = topItem(Fixtures::france);
    controller->setProcessing(true);
    EXPECT_FALSE(controller->shouldHoverRows());
    EXPECT_FALSE(controller->shouldSelectItem(*france));
    EXPECT_FALSE(controller->shouldExpandItem(france));
    EXPECT_FALSE(controller->shouldCollapseItem(france));
    EXPECT_TRUE(controller->shouldExpandItem(viewModel->favoriteSection()));
    EXPECT_TRUE(controller->shouldCollapseItem(viewModel->favoriteSection()));
    controller->viewWillAppear();
    // The first "cover" and "search off" come from `setProcessing`, and `viewWillAppear` repeats
    // them before it deselects and expands both sections. There is no "arrow" entry, so a busy
    // pane turns France down before the view is asked to turn its arrow.
    EXPECT_EQ(recorder->calls, (Strings{"cover", "search off", "cover", "search off", "deselect",
                                        "expand FAVORITES", "expand ALL LOCATIONS"}));

    recorder->calls.clear();
    controller->setProcessing(false);
    EXPECT_TRUE(controller->shouldHoverRows());
    EXPECT_TRUE(controller->shouldExpandItem(france));
    recorder->rowEnabled = false;
    EXPECT_FALSE(controller->shouldExpandItem(france));  // its row is disabled
    // A disabled row can still be collapsed: the view's answer counts for expanding only. That is
    // why three arrow calls follow below, the second of them from the refused expansion.
    EXPECT_TRUE(controller->shouldCollapseItem(france));
    EXPECT_EQ(recorder->calls, (Strings{"uncover", "search on", "arrow  France\t open",
                                        "arrow  France\t open", "arrow  France\t closed"}));
}

TEST_F(LocationsViewControllerTest, SectionHeadersCollapseOnlyWhileTwoAreShown) {
    start();
    // Without favorites there is one section, and it must stay open.
    EXPECT_FALSE(controller->shouldCollapseItem(viewModel->allSection()));
    star(Fixtures::paris);
    EXPECT_TRUE(controller->shouldCollapseItem(viewModel->allSection()));
    controller->outlineClick(viewModel->favoriteSection());
    // The recorder does not track expansion by itself, so the flag is set by hand to make the
    // second click find the header open.
    recorder->expanded = true;
    controller->outlineClick(viewModel->favoriteSection());
    controller->outlineClick(topItem(Fixtures::france));  // other rows only select
    EXPECT_EQ(recorder->calls, (Strings{"expand FAVORITES", "collapse FAVORITES"}));
}

TEST_F(LocationsViewControllerTest, SearchShowsTheQuotedPhraseOrTheMatchesExpanded) {
    start();
    struct Case {
        std::string phrase;
        Strings calls;
    };
    // The cases share one controller and build on each other, so their order matters: the empty
    // phrase ends the search for "ber". Without a match the table is neither reloaded nor
    // expanded. Clearing the phrase collapses each row except the optimal one, Germany included
    // although it is a leaf.
    const std::vector<Case> cases = {
        {"zzz", {"phrase \"zzz\"", "page searchPlaceholder", "separator hidden"}},
        {"ber", {"phrase \"ber\"", "page table", "separator hidden", "reload", "expand top with children"}},
        // Countries collapse at once; the view model's reload follows on the main queue.
        {"",
         {"collapse Double VPN with children", "collapse  France\t with children",
          "collapse Germany with children", "collapse Spain with children", "phrase \"\"", "page table",
          "separator hidden", "reload", "expand ALL LOCATIONS", "expand FAVORITES"}},
    };
    for (const auto& c : cases) {
        controller->searchPhraseDidChange(c.phrase);
        platform::MainLoop::drain();
        // Takes the calls and leaves the list empty for the next case.
        EXPECT_EQ(std::exchange(recorder->calls, {}), c.calls) << c.phrase;
    }
    // Scrolled, the line under the search box shows with the list only.
    recorder->scrolled = 1;
    controller->searchPhraseDidChange("ber");
    platform::MainLoop::drain();
    // Index 2 is the separator's place in the "ber" sequence, after the phrase and the page.
    EXPECT_EQ(recorder->calls.at(2), "separator shown");
}

TEST_F(LocationsViewControllerTest, ViewModelNoticesReachTheViewWhileItIsLoaded) {
    start();
    viewModel->setIsDoubleVPNEnabled(false);  // redraws the double-VPN row
    platform::MainLoop::drain();
    // Double VPN sits at index 1, after the optimal row, both in the plain list and in the
    // section. The row is announced under both parents, although no favorite is set here.
    EXPECT_EQ(std::exchange(recorder->calls, {}), (Strings{"row 1 in top", "row 1 in ALL LOCATIONS"}));

    // The separator turns between 15 and 16. The value passed in decides, not `scrollOffset`,
    // which stays at 0 in this test.
    controller->clipBoundsChange(15);
    controller->clipBoundsChange(16);
    EXPECT_EQ(std::exchange(recorder->calls, {}), (Strings{"separator hidden", "separator shown"}));

    // The controller outlives its view. A search and a change of the processing state must then
    // pass without a single call to the recorder, and the drain makes sure that queued notices
    // have had their chance.
    lifetime.reset();  // the widget is gone
    controller->searchPhraseDidChange("ber");
    platform::MainLoop::drain();
    controller->setProcessing(true);
    EXPECT_TRUE(recorder->calls.empty());
    EXPECT_FALSE(controller->isViewLoaded());
}

TEST_F(LocationsViewControllerTest, ANewViewModelReplacesTheObservedOne) {
    start();
    // Holds on to the old view model so that it can still be changed after the controller has been
    // given another.
    const auto first = viewModel;
    controller->setLocationsViewModel(make());
    platform::MainLoop::drain();
    // The new view model brings the full sequence of an empty phrase, with one reload ahead of it,
    // but no collapsing of countries.
    EXPECT_EQ(std::exchange(recorder->calls, {}),
              (Strings{"reload", "phrase \"\"", "page table", "separator hidden", "reload",
                       "expand ALL LOCATIONS", "expand FAVORITES"}));
    // A phrase set on the replaced view model must no longer reach the view. The drain comes
    // before the check, as a late notice would show up only then.
    first->setSearchPhrase("ber");
    platform::MainLoop::drain();
    EXPECT_TRUE(recorder->calls.empty());
}

TEST(LocationsViewControllerRegistration, StandsInTheLocationsStoryboard) {
    const auto controller = facetta::provide<LocationsViewController>(Storyboard::locations);
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->typeName(), "LocationsViewController");
    // `initial` does not hand back the controller that `provide` returned.
    EXPECT_NE(facetta::initial<LocationsViewController>(Storyboard::locations), controller);
}

}  // namespace
}  // namespace facetta_locations_test
