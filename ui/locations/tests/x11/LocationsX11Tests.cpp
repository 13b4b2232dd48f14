/*
 * Drives the locations pane with real X pointer and key input sent through xdotool, then checks
 * the view model, the analytics and the outline view. The fixture builds controller, widget and
 * view model, and waits until the window is shown and active. Its helpers turn a row's identifier
 * into a screen point and act there. Input arrives asynchronously, so the tests first wait for the
 * view model to reach the expected state, and settle before they look at rows again.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QTest>
#include <chrono>
#include <string>
#include <vector>

#include "../LocationsViewModelFixture.h"
#include "facetta/ControllerWidget.h"
#include "facetta/CoreEvent.h"
#include "facetta/HiddenArrowOutlineView.h"
#include "facetta/LocationsOutlineModel.h"
#include "facetta/LocationsViewController.h"
#include "facetta/LocationsWidget.h"
#include "facetta/SearchView.h"
#include "testbed_desktop/WaitForUi.h"
#include "testbed_desktop/Xdotool.h"

namespace facetta_locations_test {
namespace {

using namespace std::chrono_literals;

using testbed_desktop::xdotool;

// The pane as a window of its own at a known place on the screen.
class LocationsOnX : public LocationsViewModelTest {
protected:
    // The window must be active because xdotool sends its keys to whatever has the focus. A fatal
    // failure here keeps the test body from running, so the tests use `pane` without checking it.
    void SetUp() override {
        controller->setAnalitycsManager(analytics);
        view = facetta::loadView(controller);
        pane = dynamic_cast<LocationsWidget*>(view.get());
        ASSERT_NE(pane, nullptr);
        pane->setGeometry(100, 100, 340, 575);
        controller->setLocationsViewModel(make());
        controller->viewWillAppear();
        pane->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(pane));
        pane->activateWindow();
        ASSERT_TRUE(testbed_desktop::waitForUi([this] { return pane->isActiveWindow(); }, 10s));
        settle();
    }
    void TearDown() override {
        // The widget goes before the drain, while the controller it was loaded from is still
        // alive.
        view.reset();
        testbed_desktop::drainUi();
    }
    // The main queue goes first, so that interface events its work posts are handled by the second
    // drain.
    void settle() {
        platform::MainLoop::drain();
        testbed_desktop::drainUi();
    }
    QModelIndex indexOf(std::string_view identifier) const { return pane->model()->indexOf(identifier); }
    // A point of the row on the screen, `fromEnd` points before its trailing edge when given.
    QPoint onScreen(std::string_view identifier, int fromEnd = -1) const {
        // The rectangle is in viewport coordinates, hence the mapping through the viewport. In a
        // viewport 300 wide, the default gives x = 150 and a `fromEnd` of 52 gives x = 248.
        const QRect cell = pane->outlineView().visualRect(indexOf(identifier));
        QWidget* viewport = pane->outlineView().viewport();
        const int x = fromEnd < 0 ? viewport->width() / 2 : viewport->width() - fromEnd;
        return viewport->mapToGlobal(QPoint(x, cell.center().y()));
    }
    // Without --sync, which waits for a move that never comes when the pointer is there already.
    bool move(const QPoint& at) {
        // Compares Qt's position with the X pixels sent, so it needs a display scale of 1.
        return xdotool({"mousemove", std::to_string(at.x()), std::to_string(at.y())}) &&
               testbed_desktop::waitForUi([&] { return QCursor::pos() == at; }, 10s);
    }
    bool clickAt(const QPoint& at) { return move(at) && xdotool({"click", "1"}); }
    // True means the keys were sent, not that the phrase has changed: callers wait for that
    // themselves. An empty text only clears the field.
    bool typeInSearch(const std::string& text) {
        const QWidget* field = pane->searchView().searchTextField.data();
        if (!clickAt(field->mapToGlobal(field->rect().center()))) return false;
        return xdotool({"key", "ctrl+a", "BackSpace"}) &&
               (text.empty() || xdotool({"type", "--delay", "20", text}));
    }

    std::shared_ptr<LocationsViewController> controller = LocationsViewController::create();
    std::unique_ptr<QWidget> view;
    // Points at the widget `view` owns, so it dangles once TearDown resets that.
    LocationsWidget* pane = nullptr;
};

TEST_F(LocationsOnX, TypingClickingAndKeysPickLocations) {
    ASSERT_TRUE(typeInSearch("ber"));
    ASSERT_TRUE(testbed_desktop::waitForUi([&] { return viewModel->searchPhrase() == "ber"; }, 10s));
    settle();
    // Germany, the country of Berlin, is shown alone; a one-region country is its region's row.
    ASSERT_TRUE(indexOf(Fixtures::germany).isValid());
    EXPECT_FALSE(indexOf(Fixtures::france).isValid());

    ASSERT_TRUE(clickAt(onScreen(Fixtures::germany)));
    ASSERT_TRUE(testbed_desktop::waitForUi(
        [&] { return viewModel->currentLocation() == std::string(Fixtures::berlin); }, 10s));
    const auto berlin = viewModel->provideLocation(std::string(Fixtures::berlin));
    const auto events = analytics->events();
    // Exactly one event: the search typed before the click must not have reported any.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events.front(), CoreEvent::locationChanged(CoreEvent::Source::window, berlin->region()));

    ASSERT_TRUE(typeInSearch(""));
    ASSERT_TRUE(testbed_desktop::waitForUi([&] { return viewModel->searchPhrase().empty(); }, 10s));
    settle();
    // The search field still has the keyboard focus, and Down would go there. Starting from
    // Germany makes the next row known.
    pane->outlineView().setFocus();
    pane->outlineView().setCurrentIndex(indexOf(Fixtures::germany));
    settle();
    ASSERT_TRUE(xdotool({"key", "Down"}));
    ASSERT_TRUE(testbed_desktop::waitForUi(
        [&] { return viewModel->currentLocation() == std::string(Fixtures::madrid); }, 10s));
}

TEST_F(LocationsOnX, AStarClickStoresAFavouriteAndClearingTheSearchShowsBothSections) {
    // Paris is a row under France and has no place on the screen until France is expanded.
    pane->expandItem(pane->model()->item(indexOf(Fixtures::france)), false);
    settle();
    // The pointer comes over the row first, as a person's would; the star sits before the arrow.
    ASSERT_TRUE(move(onScreen(Fixtures::paris)));
    ASSERT_TRUE(clickAt(onScreen(Fixtures::paris, 16 + 16 + 12 + 8)));
    // The star's move passes through the main queue, which runs with the interface's events.
    ASSERT_TRUE(testbed_desktop::waitForUi([&] { return viewModel->sections().size() == 2; }, 10s));
    ASSERT_TRUE(markingsLanded(1));
    EXPECT_TRUE(viewModel->favoriteSection()->countries().size() == 1 &&
                viewModel->favoriteSection()->countries().front()->identifier() == Fixtures::france);
    // A click on the star must not also pick the row's location.
    EXPECT_FALSE(viewModel->currentLocation() == std::string(Fixtures::paris));

    ASSERT_TRUE(typeInSearch("ly"));
    // The phrase was empty before this search too. Without this wait, the later wait for an empty
    // phrase could pass before any typing had arrived.
    ASSERT_TRUE(testbed_desktop::waitForUi([&] { return viewModel->searchPhrase() == "ly"; }, 10s));
    ASSERT_TRUE(typeInSearch(""));
    ASSERT_TRUE(testbed_desktop::waitForUi([&] { return viewModel->searchPhrase().empty(); }, 10s));
    settle();
    for (const auto& section : {viewModel->favoriteSection(), viewModel->allSection()}) {
        const QModelIndex header = indexOf(section->identifier());
        ASSERT_TRUE(header.isValid()) << section->name();
        EXPECT_TRUE(pane->outlineView().isExpanded(header)) << section->name();
    }
}

}  // namespace
}  // namespace facetta_locations_test
