/*
 * Tests how the root controller moves between screens, first against a recording view and then in
 * real windows. The recording view turns each call into a line stamped with virtual time, so a
 * whole transition can be compared as a list of strings. Its animations are entries in a map that
 * end by timer or through finishAnimations, and their completions drive the controller's next
 * step. The window tests use the same virtual clock, but must also let real time pass where frames
 * land on a real tick. Their clock outlives the windows, and delayed work is run out before it
 * goes.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QWindow>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "RootStandIns.h"
#include "facetta/AccountDetailsViewController.h"
#include "facetta/AdvancedPreferencesViewController.h"
#include "facetta/ApplicationScreenConditionable.h"
#include "facetta/AuthorizationTabViewController.h"
#include "facetta/ConfirmationSheetViewController.h"
#include "facetta/DrawerContainerView.h"
#include "facetta/GeneralPreferencesViewController.h"
#include "facetta/LocationsViewController.h"
#include "facetta/PrivacyPreferencesViewController.h"
#include "facetta/RootViewController.h"
#include "facetta/RootWidget.h"
#include "facetta/RootWindow.h"
#include "facetta/RootWindowController.h"
#include "facetta/RoundedPulsView.h"
#include "facetta/SheetHost.h"
#include "facetta/Storyboard.h"
#include "facetta/UserInterfaceProvider.h"
#include "facetta_testing/RecordingAnalytics.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/ScopedVirtualClock.h"
#include "testbed/LogCapture.h"
#include "testbed/ScopedHome.h"
#include "testbed_desktop/ScopedLayoutDirection.h"
#include "testbed_desktop/WaitForUi.h"

namespace {

using namespace std::chrono_literals;
using facetta::RootViewController;
using Screen = facetta::RootViewController::ApplicationScreen;

// Fractions are cut off, so 370.9 x 575 would read "370x575"; the sizes used here are whole.
std::string sizeText(const QSizeF& size) {
    return std::to_string(int(size.width())) + "x" + std::to_string(int(size.height()));
}

// The root's widget as calls stamped with virtual milliseconds since the test began (down to 10
// ms: each chained step may start up to 1 ms late). An animation ends after its duration, or at
// once, on the main queue, when ended early; the window takes its new size as its resize ends.
class RecordingRootView : public facetta::RootView {
public:
    // An empty window size stands for a view that is in no window. The start time is read from the
    // virtual clock, so stamps begin at 0.
    RecordingRootView(platform::ScopedVirtualClock& clock, std::optional<QSizeF> window)
        : clock_(clock), start_(clock.clock().monotonicNow()), window_(window) {}

    void present(std::optional<Screen> screen) override {
        presented = screen;
        record("present " + std::string(screen ? rawValue(*screen) : "none"));
    }
    // Cutting to a whole number keeps 0 and 1 apart but would write 0.5 as 0; the transitions here
    // pass just the two ends.
    void setPresentedAlpha(double alpha) override { record("alpha " + std::to_string(int(alpha))); }
    void animatePresentedAlpha(double alpha, double duration, platform::TimingFunction curve,
                               std::function<void()> completion) override {
        const std::string name = curve == platform::TimingFunction::easeIn()    ? "ease-in"
                                 : curve == platform::TimingFunction::easeOut() ? "ease-out"
                                                                                : "other";
        // The duration is cut to whole milliseconds.
        record("fade to " + std::to_string(int(alpha)) + " in " + std::to_string(int(duration * 1000)) +
               " ms " + name);
        // Nothing is applied at the end, since the view logs alpha values without keeping one. The
        // completion is what lets the controller go on.
        run(duration, {}, std::move(completion));
    }
    void setPulseAnimating(bool animating) override { record(animating ? "pulse on" : "pulse off"); }
    std::optional<QSizeF> windowContentSize() const override { return window_; }
    void resizeWindow(const QSizeF& size, double duration) override {
        record("resize " + sizeText(size) + " in " + std::to_string(int(duration * 1000)) + " ms");
        // The size changes when the animation ends, so windowContentSize gives the old size until
        // then. There is no completion: the controller has to time the end of the resize itself.
        run(duration, [this, size] { window_ = size; }, {});
    }
    void setContainerSize(const QSizeF& size) override {
        container = size;
        record("container " + sizeText(size));
    }
    void makeFirstResponder(Screen screen) override {
        record("first responder " + std::string(rawValue(screen)));
    }
    void finishAnimations() override {
        record("finish animations");
        // The map is emptied before the loop, so the timers still pending find no entry and do
        // nothing. End values apply at once, which lets the caller read the final window size
        // right after this call. Completions are queued instead of called, so they run after the
        // caller has returned and not in the middle of its new transition.
        for (auto& [id, running] : std::exchange(running_, {})) {
            if (running.apply) running.apply();
            if (running.completion) platform::DispatchQueue::main()->async(running.completion);
        }
    }

    // Stamps count from now on.
    void restart() {
        // Running animations are left alone, so earlier transitions must have ended before this
        // call, or their later calls would appear in the new list.
        calls.clear();
        start_ = clock_.clock().monotonicNow();
    }

    std::vector<std::string> calls;
    std::optional<Screen> presented;
    std::optional<QSizeF> container;

private:
    void record(const std::string& call) {
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(clock_.clock().monotonicNow() - start_);
        // Whole division drops the last digit: a resize that ends at 453 ms is stamped 450, and a
        // wait of 2 s after it 2450. This hides the small delays that build up along a chain of
        // steps.
        calls.push_back(std::to_string(elapsed.count() / 10 * 10) + " " + call);
    }
    // Each animation ends once: at its time, or earlier when ended, when its end value applies at
    // once and its completion follows on the main queue.
    struct Running {
        std::function<void()> apply;
        std::function<void()> completion;
    };
    // Even a duration of 0 goes through the queue, so an animation never ends inside the call that
    // began it. The queued block holds a plain pointer to the view, which therefore has to live
    // until its animations' times have passed.
    void run(double duration, std::function<void()> apply, std::function<void()> completion) {
        const int id = ++lastId_;
        running_.emplace(id, Running{std::move(apply), std::move(completion)});
        platform::DispatchQueue::main()->asyncAfter(platform::dispatchDuration(duration), [this, id] {
            const auto found = running_.find(id);
            // The entry is gone if finishAnimations ended the animation first; ids are not reused,
            // so a late timer cannot hit a newer animation.
            if (found == running_.end()) return;
            // Copied and erased before its functions run, because a completion may start another
            // animation and so change the map. The end value is applied before the completion,
            // which may read it.
            const Running ended = found->second;
            running_.erase(found);
            if (ended.apply) ended.apply();
            if (ended.completion) ended.completion();
        });
    }

    platform::ScopedVirtualClock& clock_;
    std::chrono::steady_clock::time_point start_;
    std::optional<QSizeF> window_;
    std::map<int, Running> running_;
    int lastId_ = 0;
};

// Moves virtual time on in steps, running what falls due at each.
void runFor(platform::ScopedVirtualClock& clock, std::chrono::milliseconds span,
            std::chrono::milliseconds step = 1ms) {
    // The default step of 1 ms keeps the start of a chained step within the rounding of the
    // stamps. A span of 0 runs nothing, not even the queue. Window tests use 20 ms steps, as they
    // check states and not stamps.
    for (auto passed = 0ms; passed < span; passed += step) {
        clock.advance(step);
        testbed_desktop::drainUi();
    }
}

// Frames are applied on a real 16 ms tick: a moment of real time lets the last one land.
void settleFrames() {
    testbed_desktop::waitForUi([] { return false; }, 40ms);
}

// The time counts from the start of the recording, not from the action before it.
struct RootAction {
    std::chrono::milliseconds at;
    std::function<void(RootViewController&)> select;
};

// One row of the transition table: the starting window, how to reach the starting screen, what is
// selected and when, and the exact calls and end state expected.
struct TransitionCase {
    const char* name;
    std::optional<QSizeF> window;
    // Run before the calls are recorded, with time enough to end.
    std::vector<std::function<void(RootViewController&)>> before;
    // Must be in order of time, because the test runs the difference between one action and the
    // next.
    std::vector<RootAction> actions;
    std::vector<std::string> calls;
    Screen presented;
    // Empty when the case has no window, as nothing can be resized then.
    std::optional<QSizeF> windowAfter;
};

const auto toMain = [](RootViewController& root) { root.selectApplicationStory(); };
const auto toAuthorization = [](RootViewController& root) { root.selectAuthorizationStory(); };
const auto toLoading = [](RootViewController& root) { root.selectLoadingScreen(); };

// The calls are compared whole, so an extra, missing or reordered call fails a case as much as a
// wrong time does.
TEST(RootTransition, EachTransitionAsTheViewSeesItInTime) {
    const QSizeF narrow = RootViewController::defaultSize;
    const QSizeF wide = RootViewController::mainScreenSize;
    // In the first case the resize of 340 points takes 453 ms, the 2 s wait follows it, and the
    // fades of 300 ms end at about 2753 and 3053, stamped 2750 and 3050. With no size to change
    // the wait starts at 0, so the same steps fall at 2000, 2300 and 2600. Leaving a screen other
    // than loading has no such wait: main to sign-in passes through loading and ends at 1650.
    const TransitionCase cases[] = {
        {"loading to main: the window grows, the screen waits 2 s",
         narrow,
         {},
         {{0ms, toMain}},
         {"0 finish animations", "0 pulse on", "0 resize 710x575 in 453 ms", "450 container 710x575",
          "2450 pulse off", "2450 fade to 0 in 300 ms ease-out", "2750 present none", "2750 alpha 1",
          "2750 present mainScreen", "2750 alpha 0", "2750 fade to 1 in 300 ms ease-in",
          "3050 first responder mainScreen"},
         Screen::mainScreen,
         wide},
        {"loading to sign-in: no size change, still the 2 s",
         narrow,
         {},
         {{0ms, toAuthorization}},
         {"0 finish animations", "0 pulse on", "0 resize 370x575 in 0 ms", "0 container 370x575",
          "2000 pulse off", "2000 fade to 0 in 300 ms ease-out", "2300 present none", "2300 alpha 1",
          "2300 present authorization", "2300 alpha 0", "2300 fade to 1 in 300 ms ease-in",
          "2600 first responder authorization"},
         Screen::authorization,
         narrow},
        {"no window: no resize, shown at 2 s",
         std::nullopt,
         {},
         {{0ms, toMain}},
         {"0 finish animations", "0 pulse on", "2000 pulse off", "2000 fade to 0 in 300 ms ease-out",
          "2300 present none", "2300 alpha 1", "2300 present mainScreen", "2300 alpha 0",
          "2300 fade to 1 in 300 ms ease-in", "2600 first responder mainScreen"},
         Screen::mainScreen,
         std::nullopt},
        {"main to sign-in: out, loading in, shrink, loading out, sign-in in",
         narrow,
         {toMain},
         {{0ms, toAuthorization}},
         {"0 finish animations",
          "0 pulse on",
          "0 first responder loading",
          "0 fade to 0 in 300 ms ease-out",
          "300 present none",
          "300 alpha 1",
          "300 present loading",
          "300 alpha 0",
          "300 fade to 1 in 300 ms ease-in",
          "600 pulse on",
          "600 resize 370x575 in 453 ms",
          "1050 container 370x575",
          "1050 fade to 0 in 300 ms ease-out",
          "1350 present none",
          "1350 alpha 1",
          "1350 present authorization",
          "1350 alpha 0",
          "1350 fade to 1 in 300 ms ease-in",
          "1650 first responder authorization",
          "1650 pulse off"},
         Screen::authorization,
         narrow},
        {"sign-in to loading: a fade out and in, nothing else",
         narrow,
         {toAuthorization},
         {{0ms, toLoading}},
         {"0 finish animations", "0 pulse on", "0 first responder loading", "0 fade to 0 in 300 ms ease-out",
          "300 present none", "300 alpha 1", "300 present loading", "300 alpha 0",
          "300 fade to 1 in 300 ms ease-in"},
         Screen::loading,
         narrow},
        {"the same screen again: nothing", narrow, {toMain}, {{0ms, toMain}}, {}, Screen::mainScreen, wide},
        {"the cut: sign-in 1 s after main ends on sign-in, the main screen never shown",
         narrow,
         {},
         {{0ms, toMain}, {1000ms, toAuthorization}},
         {"0 finish animations",
          "0 pulse on",
          "0 resize 710x575 in 453 ms",
          "450 container 710x575",
          "1000 finish animations",
          "1000 pulse on",
          "1000 first responder loading",
          "1000 fade to 0 in 300 ms ease-out",
          "1300 present none",
          "1300 alpha 1",
          "1300 present loading",
          "1300 alpha 0",
          "1300 fade to 1 in 300 ms ease-in",
          "1600 pulse on",
          "1600 resize 370x575 in 453 ms",
          "2050 container 370x575",
          "2050 fade to 0 in 300 ms ease-out",
          "2350 present none",
          "2350 alpha 1",
          "2350 present authorization",
          "2350 alpha 0",
          "2350 fade to 1 in 300 ms ease-in",
          "2650 first responder authorization",
          "2650 pulse off"},
         Screen::authorization,
         narrow},
        {"main again while the window shrinks: the running steps end, the window grows back first",
         narrow,
         {toMain},
         {{0ms, toAuthorization}, {800ms, toMain}},
         {"0 finish animations",
          "0 pulse on",
          "0 first responder loading",
          "0 fade to 0 in 300 ms ease-out",
          "300 present none",
          "300 alpha 1",
          "300 present loading",
          "300 alpha 0",
          "300 fade to 1 in 300 ms ease-in",
          "600 pulse on",
          "600 resize 370x575 in 453 ms",
          "800 finish animations",
          "800 container 370x575",
          "800 pulse on",
          "800 first responder loading",
          "800 resize 710x575 in 453 ms",
          "1250 container 710x575",
          "1250 fade to 0 in 300 ms ease-out",
          "1550 present none",
          "1550 alpha 1",
          "1550 present mainScreen",
          "1550 alpha 0",
          "1550 fade to 1 in 300 ms ease-in"},
         Screen::mainScreen,
         wide},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        // A new clock, root and view for each case, so no delayed step of one case can reach the
        // next.
        platform::ScopedVirtualClock clock;
        const auto root = RootViewController::create();
        auto view = std::make_shared<RecordingRootView>(clock, each.window);
        root->setView(view);
        for (const auto& select : each.before) {
            select(*root);
            // Longer than the longest single transition in the table, which ends near 3050 ms, so
            // the starting screen is settled before recording begins.
            runFor(clock, 4000ms);
        }
        view->restart();
        auto passed = 0ms;
        for (const auto& action : each.actions) {
            // For actions at 0 and 800 ms this runs 0 and then 800 ms, so the second selection
            // falls into the shrinking that began at 600.
            runFor(clock, action.at - passed);
            passed = action.at;
            action.select(*root);
        }
        runFor(clock, 4000ms);
        EXPECT_EQ(view->calls, each.calls);
        // Asked of both sides: the controller's own idea of the screen and the last one it told
        // the view to present.
        EXPECT_EQ(root->presentedScreen(), each.presented);
        EXPECT_EQ(view->presented, each.presented);
        EXPECT_EQ(view->windowContentSize(), each.windowAfter);
        // Without a window the controller sets no container size, as the third case's calls show,
        // so there is nothing to compare.
        if (each.windowAfter) {
            EXPECT_EQ(view->container, each.windowAfter);
        }
    }
}

TEST(RootTransition, LoadedViewShowsTheLoadingPagePulsingAtTheDefaultSize) {
    platform::ScopedVirtualClock clock;
    const auto root = RootViewController::create();
    auto view = std::make_shared<RecordingRootView>(clock, RootViewController::defaultSize);
    root->setView(view);
    // Called directly, and no time is run afterwards, so the three calls have to come from inside
    // it and in this order.
    root->viewDidLoad();
    EXPECT_EQ(view->calls,
              (std::vector<std::string>{"0 container 370x575", "0 present loading", "0 pulse on"}));
    EXPECT_EQ(root->presentedScreen(), Screen::loading);
}

TEST(RootTransition, ReleasedDuringTheWaitNothingFollows) {
    platform::ScopedVirtualClock clock;
    auto root = RootViewController::create();
    auto view = std::make_shared<RecordingRootView>(clock, RootViewController::defaultSize);
    root->setView(view);
    root->selectApplicationStory();
    // The window's resize has ended at 453 ms, and the wait that runs until about 2453 is under
    // way.
    runFor(clock, 1000ms);
    const auto before = view->calls;
    // Drops the test's hold on the controller while its next step is still queued. That step must
    // neither keep it alive nor touch it afterwards. The view stays alive, so a late call would be
    // recorded.
    root.reset();
    // Goes to 4000 ms in total, well past the time at which the screen would have changed.
    runFor(clock, 3000ms);
    EXPECT_EQ(view->calls, before);
}

// The tab changes whether or not the sign-in screen is shown; only a change of screen moves pages.
TEST(RootTransition, SignInStoriesSelectTheirTabOnTheShownScreen) {
    platform::ScopedVirtualClock clock;
    const auto root = RootViewController::create();
    auto view = std::make_shared<RecordingRootView>(clock, RootViewController::defaultSize);
    root->setView(view);
    root->selectOnboardingStory();
    // The switch from loading to sign-in ends at 2600 ms, so the calls cleared below include its
    // last one.
    runFor(clock, 3000ms);
    EXPECT_EQ(root->authorizationInitialController()->selectedStep(), facetta::TabItemIdentifier::onboarding);
    // Clearing is enough here, without restarting the stamps, since the test ends by asking
    // whether the list is still empty.
    view->calls.clear();
    root->selectAuthorizationStory();
    runFor(clock, 1000ms);
    EXPECT_EQ(root->authorizationInitialController()->selectedStep(), facetta::TabItemIdentifier::signIn);
    root->selectOnboardingStory();
    runFor(clock, 1000ms);
    EXPECT_EQ(root->authorizationInitialController()->selectedStep(), facetta::TabItemIdentifier::onboarding);
    EXPECT_TRUE(view->calls.empty());
}

TEST(RootTransition, ScreenNamesAreTheirRawValues) {
    // Going through the enumeration's own list of cases covers a screen added later too.
    for (const auto screen : platform::allCases<Screen>()) {
        EXPECT_EQ(platform::fromRaw<Screen>(rawValue(screen)), screen);
    }
    // The lookup minds upper and lower case: "mainScreen" is the raw value, and the capital M
    // finds nothing.
    EXPECT_EQ(platform::fromRaw<Screen>("MainScreen"), std::nullopt);
}

// A condition manager that just keeps the flag it is given, enough to follow one object from the
// root to the main screen.
class ShownCondition : public facetta::ApplicationScreenConditionable {
public:
    bool isApplicationScreenShown() const override { return shown; }
    void setIsApplicationScreenShown(bool value) override { shown = value; }
    bool shown = false;
};

TEST(RootTransition, SinkAndConditionReachTheScreens) {
    const auto root = RootViewController::create();
    const auto sink = std::make_shared<facetta_testing::RecordingAnalytics>();
    root->setAnalyticsManager(sink);
    // The sink is reached through a weak pointer, so the test's own shared pointer is what keeps
    // it alive for these comparisons.
    EXPECT_EQ(root->authorizationInitialController()->analyticsManager().lock(), sink);
    EXPECT_EQ(root->analyticsManager().lock(), sink);
    const auto condition = std::make_shared<ShownCondition>();
    root->setConditionManager(condition);
    EXPECT_EQ(root->mainScreenViewController()->conditionManager(), condition);
}

// The real window on the offscreen platform (one 800 × 600 screen), unshown so that nothing
// paints: it grows about its centre with its top kept, and the container follows once the resize ends.
TEST(RootWindow, GrowsForTheMainScreenAboutItsCentre) {
    // Done before the window is made, so that the main screen has a widget to show.
    root_testing::ensureMainScreenContent();
    platform::ScopedVirtualClock clock;
    {
        facetta::RootWindow window(facetta::RootWindowController::create());
        // Puts the centre at 215 + 185 = 400, the middle of the 800 point screen. At 710 wide the
        // left edge is then 400 - 355 = 45, which the geometry below expects.
        window.move(215, 10);
        testbed_desktop::drainUi();
        auto& content = window.rootWidget();
        EXPECT_EQ(content.presentedScreen(), Screen::loading);
        EXPECT_TRUE(content.pulseView().isAnimating());
        EXPECT_EQ(content.container().size(), QSize(370, 575));

        window.controller()->contentViewController()->selectApplicationStory();
        // Less than half of the 453 ms resize, so the width has to lie strictly between its two
        // ends.
        runFor(clock, 200ms, 20ms);
        // Needed before reading the width: virtual time alone does not put the latest frame on the
        // window.
        settleFrames();
        EXPECT_GT(window.width(), 370);
        EXPECT_LT(window.width(), 710);
        runFor(clock, 3000ms, 20ms);
        EXPECT_EQ(window.geometry(), QRect(45, 10, 710, 575));
        EXPECT_EQ(content.container().size(), QSize(710, 575));
        EXPECT_EQ(content.presentedScreen(), Screen::mainScreen);
        EXPECT_EQ(content.presentedAlpha(), 1.0);
        // The window is never shown, so isVisible would be false for both pages. isVisibleTo asks
        // whether a page would show if the root's widget did.
        EXPECT_TRUE(content.page(Screen::mainScreen)->isVisibleTo(&content));
        EXPECT_FALSE(content.page(Screen::loading)->isVisibleTo(&content));

        // Cut short mid-resize, the new transition starts from the end of the old one.
        window.controller()->contentViewController()->selectAuthorizationStory();
        // The fades out and in take 600 ms, so the window has been shrinking for about 100 ms when
        // main is selected again.
        runFor(clock, 700ms, 20ms);
        window.controller()->contentViewController()->selectApplicationStory();
        runFor(clock, 3000ms, 20ms);
        // The same frame as before: the interrupted shrink must not shift the centre or the top
        // for the growth that follows it.
        EXPECT_EQ(window.geometry(), QRect(45, 10, 710, 575));
        EXPECT_EQ(content.container().size(), QSize(710, 575));
        EXPECT_EQ(content.presentedScreen(), Screen::mainScreen);
        EXPECT_EQ(content.presentedAlpha(), 1.0);
        // Stopped by hand, as a return to main during the shrink has no "pulse off" among its
        // calls in the table above.
        content.pulseView().stop();
    }
    // Runs what the destroyed window left on the queue while the clock still exists.
    runFor(clock, 5000ms, 20ms);
}

// A sign-in window at an edge of the screen grows onto it, not past the edge.
TEST(RootWindow, GrowsOntoTheScreenFromItsEdges) {
    root_testing::ensureMainScreenContent();
    platform::ScopedVirtualClock clock;
    // At x 0 the centred frame would start at 185 - 355 = -170, so it is held at 0. At x 430 the
    // window touches the right edge at 800; centred it would span 260 to 970, so it moves back to
    // 800 - 710 = 90.
    const std::pair<QPoint, QRect> cases[] = {{{0, 10}, {0, 10, 710, 575}}, {{430, 10}, {90, 10, 710, 575}}};
    for (const auto& [at, grown] : cases) {
        facetta::RootWindow window(facetta::RootWindowController::create());
        window.move(at);
        testbed_desktop::drainUi();
        window.controller()->contentViewController()->selectApplicationStory();
        runFor(clock, 3000ms, 20ms);
        EXPECT_EQ(window.geometry(), grown);
        window.rootWidget().pulseView().stop();
    }
    // One run after the loop serves both windows, as they share the clock.
    runFor(clock, 5000ms, 20ms);
}

// The title bar lies over the window's top; its buttons keep clear of the open drawer's panel
// at either edge.
TEST(RootWindow, TheTitleBarsButtonsKeepClearOfTheOpenDrawer) {
    root_testing::ensureMainScreenContent();
    platform::ScopedVirtualClock clock;
    for (const auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(direction == Qt::RightToLeft ? "right to left" : "left to right");
        // Set before the window is built, so that it is laid out in this direction from the start,
        // and undone at the end of each round.
        const testbed_desktop::ScopedLayoutDirection scoped(direction);
        facetta::RootWindow window(facetta::RootWindowController::create());
        window.show();
        testbed_desktop::drainUi();
        const auto root = window.controller()->contentViewController();
        root->selectApplicationStory();
        runFor(clock, 3000ms, 20ms);
        facetta::DrawerWidget* drawer = root_testing::drawerIn(window);
        // drawerIn gives null when the window holds no drawer; this stops the test before the
        // pointer is used.
        ASSERT_TRUE(drawer);
        // Open as wide as a pane; the panes themselves play no part here.
        drawer->setContainerWidth(facetta::DrawerViewController::kWidth);
        testbed_desktop::drainUi();
        const QWidget& panel = drawer->container();
        // Panel and buttons may have different parents, so both are mapped into the window's
        // coordinates before they are compared.
        const QRect panelFrame(panel.mapTo(&window, QPoint()), panel.size());
        // Guards the loop below: a panel that had not opened would overlap no button, and the
        // check would pass without proving anything.
        EXPECT_GT(panelFrame.width(), 200);
        for (const auto* button : window.buttons()) {
            const QRect buttonFrame(button->mapTo(&window, QPoint()), button->size());
            EXPECT_FALSE(buttonFrame.intersects(panelFrame));
        }
        window.rootWidget().pulseView().stop();
        window.hide();
        // Run inside the loop, with the window hidden but still alive, so that the next direction
        // starts with little left on the shared clock.
        runFor(clock, 5000ms, 20ms);
    }
}

// Counts how often the main screen reports that it has appeared; clicks are ignored.
class CountingScreenDelegate : public facetta::ApplicationScreenViewControllerDelegate {
public:
    void applicationScreenDidClick(facetta::ApplicationScreenViewController&,
                                   const facetta::ApplicationScreenButtonType&) override {}
    void applicationScreenDidAppear(facetta::ApplicationScreenViewController&) override { ++appearances; }
    int appearances = 0;
};

// A window started hidden (at login) switches to the main screen unseen: it appears when shown.
TEST(RootWindow, TheMainScreenAppearsOnlyInAShownWindow) {
    root_testing::ensureMainScreenContent();
    platform::ScopedVirtualClock clock;
    {
        facetta::RootWindow window(facetta::RootWindowController::create());
        const auto root = window.controller()->contentViewController();
        const auto delegate = std::make_shared<CountingScreenDelegate>();
        // Set before the switch, so that an appearance reported too early would be counted. The
        // test keeps its own pointer to read the count.
        root->mainScreenViewController()->setDelegate(delegate);
        root->selectApplicationStory();
        runFor(clock, 3000ms, 20ms);
        EXPECT_EQ(window.rootWidget().presentedScreen(), Screen::mainScreen);
        // The switch is complete, but a screen presented in a hidden window does not count as
        // having appeared.
        EXPECT_EQ(delegate->appearances, 0);
        window.show();
        testbed_desktop::drainUi();
        EXPECT_EQ(delegate->appearances, 1);
        window.hide();
        window.show();
        testbed_desktop::drainUi();
        // Hiding and showing again makes a second appearance, although the presented screen has
        // not changed.
        EXPECT_EQ(delegate->appearances, 2);
        window.hide();
        root->selectAuthorizationStory();
        // Main to sign-in takes 1650 ms, so it has ended before main is selected again.
        runFor(clock, 2000ms, 20ms);
        root->selectApplicationStory();
        runFor(clock, 2000ms, 20ms);
        // Leaving and coming back while hidden adds nothing; the one appearance comes with the
        // next show.
        EXPECT_EQ(delegate->appearances, 2);
        window.show();
        testbed_desktop::drainUi();
        EXPECT_EQ(delegate->appearances, 3);
        window.rootWidget().pulseView().stop();
    }
    runFor(clock, 5000ms, 20ms);
}

TEST(RootWindow, ClosingHidesAndComingForwardMakesTheProgramRegularFirst) {
    root_testing::ensureMainScreenContent();
    testbed::ScopedHome home;
    testbed::LogCapture log;
    platform::ScopedVirtualClock clock;
    {
        const auto controller = facetta::RootWindowController::create();
        std::vector<std::size_t> regularLinesAtMain;
        // Notes how many "Make Regular" lines the log holds at the moment the window becomes main.
        // A first value of 1 proves that the line was written before this call, which a count
        // taken afterwards could not show.
        controller->becomeMainAction = [&] {
            regularLinesAtMain.push_back(log.lines("[ApplicationModeController]: Make Regular").size());
        };
        int sheetsBegun = 0;
        int sheetsEnded = 0;
        controller->beginSheetAction = [&] { ++sheetsBegun; };
        controller->endSheetAction = [&] { ++sheetsEnded; };
        facetta::RootWindow window(controller);
        window.show();
        window.activateWindow();
        // Activation arrives through the event loop in its own time, so the test waits for the
        // hook instead of draining once.
        ASSERT_TRUE(testbed_desktop::waitForUi([&] { return !regularLinesAtMain.empty(); }));
        EXPECT_EQ(regularLinesAtMain.front(), 1u);

        auto sheet = facetta::provide<facetta::ConfirmationSheetViewController>(
            facetta::Storyboard::applicationScreen);
        sheet->setMessage("Sure?");
        sheet->setAgreeTitle("Yes");
        // The sheet begins over the window and ends through agree, as a press of its button would;
        // the two counters show that the window's controller hears of both.
        facetta::presentSheet(sheet, window);
        testbed_desktop::drainUi();
        EXPECT_EQ(sheetsBegun, 1);
        sheet->agree();
        testbed_desktop::drainUi();
        EXPECT_EQ(sheetsEnded, 1);

        // close returns true because the window accepts it, yet the object stays usable: it is
        // asked for its visibility and its pulse afterwards.
        EXPECT_TRUE(window.close());
        testbed_desktop::drainUi();
        EXPECT_FALSE(window.isVisible());
        EXPECT_EQ(log.lines("[ApplicationModeController]: Make Assessory").size(), 1u);
        window.rootWidget().pulseView().stop();
    }
    runFor(clock, 5000ms, 20ms);
}

TEST(UserInterfaceProvider, EachReadMakesANewControllerWithTheSinkWhereItSendsEvents) {
    const auto sink = std::make_shared<facetta_testing::RecordingAnalytics>();
    const auto provider = facetta::UserInterfaceProvider::create(sink);
    // Both results live until the comparison is over, so two different controllers cannot share an
    // address by one being freed before the other is made. The properties below are read the same
    // way.
    EXPECT_NE(provider->rootWindowController(), provider->rootWindowController());
    EXPECT_NE(provider->accountDetailsController(), provider->accountDetailsController());
    EXPECT_NE(provider->advancedPeferencesViewController(), provider->advancedPeferencesViewController());

    // Kept in a variable so that the same controller can be compared with a second read and then
    // asked for its sink.
    const auto locations = provider->locationsViewController();
    EXPECT_NE(locations, provider->locationsViewController());
    EXPECT_EQ(locations->analitycsManager().lock(), sink);
    const auto privacy = provider->privacyPreferencesViewController();
    EXPECT_NE(privacy, provider->privacyPreferencesViewController());
    EXPECT_EQ(privacy->analitycsManager().lock(), sink);
    const auto general = provider->generalPeferencesViewController();
    EXPECT_NE(general, provider->generalPeferencesViewController());
    EXPECT_EQ(general->analitycsManager().lock(), sink);
}

}  // namespace
