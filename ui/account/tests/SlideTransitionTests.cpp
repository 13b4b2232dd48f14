/*
 * Checks sliding between pages at three levels: the numbers in a SlideTransitionPlan, the order of
 * hooks around a switch in the tab controller, and the pixels and completions of the real widget.
 * The plan is a pure result of options, sizes, scale, duration and layout direction, so its tests
 * need no widget. The controller tests hold the transition open with a recording view, and the
 * widget tests move a virtual clock by hand, so nothing depends on real time.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <chrono>
#include <string>
#include <vector>

#include "facetta/SlideTabViewController.h"
#include "facetta/SlideTabWidget.h"
#include "facetta/SlideTransition.h"
#include "platform/animation/Layer.h"
#include "platform/dispatch/ScopedVirtualClock.h"
#include "testbed_desktop/PixelProbe.h"
#include "testbed_desktop/WaitForUi.h"

namespace {

using namespace std::chrono_literals;
using facetta::SlideTransitionPlan;
using facetta::TransitionOptions;
using platform::Animation;

// Returns the first member with this key path, as a reference into the group, so the group must
// outlive the result. Throwing instead of returning a default makes a test fail with the name of
// the path it looked for.
const Animation& memberOf(const Animation& group, const std::string& keyPath) {
    for (const Animation& member : group.animations) {
        if (member.keyPath == keyPath) return member;
    }
    throw std::runtime_error("no member " + keyPath);
}

// The end values can hold several types; std::get throws if this one is not a double, which also
// fails the test.
double fromOf(const Animation& group, const std::string& keyPath) {
    return std::get<double>(*memberOf(group, keyPath).from);
}
double toOf(const Animation& group, const std::string& keyPath) {
    return std::get<double>(*memberOf(group, keyPath).to);
}

// Pages are 370 wide and 575 high, so the size of a distance tells the axis and its sign tells the
// direction.
TEST(SlideTransition, OptionsChooseAxisAndDistance) {
    struct Case {
        const char* name;
        TransitionOptions options;
        bool rightToLeft;
        bool vertical;
        double distance;
    };
    // None and crossfade move like up. Forward and backward swap signs when the layout runs right
    // to left, while left and right are fixed. When a vertical and a horizontal option are
    // combined, the horizontal one wins, as the last row shows.
    const Case cases[] = {
        {"none", facetta::transitionNone, false, true, -575},
        {"up", facetta::transitionSlideUp, false, true, -575},
        {"crossfade", facetta::transitionCrossfade, false, true, -575},
        {"down", facetta::transitionSlideDown, false, true, 575},
        {"left", facetta::transitionSlideLeft, false, false, -370},
        {"right", facetta::transitionSlideRight, false, false, 370},
        {"forward", facetta::transitionSlideForward, false, false, 370},
        {"forward, right to left", facetta::transitionSlideForward, true, false, -370},
        {"backward", facetta::transitionSlideBackward, false, false, -370},
        {"backward, right to left", facetta::transitionSlideBackward, true, false, 370},
        {"down and forward", facetta::transitionSlideDown | facetta::transitionSlideForward, false, false,
         370},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        // Left, for example, takes the outgoing page from x 0 to -370 and the incoming one from
        // 370 to 0, so they travel the same way side by side. Up takes the outgoing page from y 0
        // to -575, and the incoming one comes from -575 back to 0.
        const SlideTransitionPlan plan =
            facetta::slideTransitionPlan(each.options, {370, 575}, {370, 575}, 0.4, 0.3, each.rightToLeft);
        const std::string main = each.vertical ? "transform.translation.y" : "transform.translation.x";
        EXPECT_EQ(fromOf(plan.outgoing, main), 0);
        EXPECT_EQ(toOf(plan.outgoing, main), each.distance);
        // Vertically the incoming page starts where the outgoing one ends; horizontally opposite.
        EXPECT_EQ(fromOf(plan.incoming, main), each.vertical ? each.distance : -each.distance);
        EXPECT_EQ(toOf(plan.incoming, main), 0);
    }
}

// A shrunken page is shifted on the cross axis by half of the size it loses, (1 - scale) / 2. At
// scale 0.8 and width 370 that is 0.1 * 370 = 37; at scale 1.0 nothing is lost and the shift is 0.
TEST(SlideTransition, GroupsScaleFadeAndRecentreOnTheCrossAxis) {
    struct Case {
        double scale;
        double cross;
    };
    for (const Case each : {Case{0.8, 0.1 * 370}, Case{1.0, 0}}) {
        const SlideTransitionPlan plan = facetta::slideTransitionPlan(facetta::transitionNone, {370, 575},
                                                                      {370, 575}, each.scale, 0.3, false);
        // Compared with a tolerance, because (1 - 0.8) / 2 is not exactly 0.1 in floating point.
        EXPECT_NEAR(toOf(plan.outgoing, "transform.translation.x"), each.cross, 1e-9);
        EXPECT_NEAR(fromOf(plan.incoming, "transform.translation.x"), each.cross, 1e-9);
        EXPECT_EQ(toOf(plan.outgoing, "transform.scale.xy"), each.scale);
        EXPECT_EQ(fromOf(plan.incoming, "transform.scale.xy"), each.scale);
    }
    const SlideTransitionPlan plan =
        facetta::slideTransitionPlan(facetta::transitionSlideLeft, {370, 575}, {370, 575}, 0.4, 0.3, false);
    // A horizontal slide has y as its cross axis: at scale 0.4 the shift is 0.3 * 575 = 172.5.
    EXPECT_NEAR(toOf(plan.outgoing, "transform.translation.y"), 0.3 * 575, 1e-9);
    EXPECT_EQ(toOf(plan.outgoing, "opacity"), 0.0);
    EXPECT_EQ(fromOf(plan.incoming, "opacity"), 0.0);
    for (const Animation* group : {&plan.outgoing, &plan.incoming}) {
        EXPECT_EQ(group->duration, 0.3);
        EXPECT_EQ(group->timingFunction, platform::TimingFunction::easeInEaseOut());
        // The members carry the duration as well as the group, so none of them ends before the
        // others.
        for (const Animation& member : group->animations) EXPECT_EQ(member.duration, 0.3);
    }
    // The outgoing group stays in force after it ends, which holds the old page moved away and
    // faded until the switch. The incoming one ends with its page in place, so it can simply be
    // removed.
    EXPECT_EQ(plan.outgoing.fillMode, Animation::FillMode::forwards);
    EXPECT_FALSE(plan.outgoing.isRemovedOnCompletion);
    EXPECT_TRUE(plan.incoming.isRemovedOnCompletion);
}

// A tab that records its appearance hooks into a shared log.
class RecordingTab : public pantrel::ViewController {
public:
    // Keeps a reference, so the log must outlive the tab. Tabs, view and completion all write to
    // the same vector, which is what makes their order comparable.
    RecordingTab(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}
    std::string_view typeName() const override { return "RecordingTab"; }
    void viewWillAppear() override { log_.push_back(name_ + " will appear"); }
    void viewDidAppear() override { log_.push_back(name_ + " did appear"); }
    void viewWillDisappear() override { log_.push_back(name_ + " will disappear"); }
    void viewDidDisappear() override { log_.push_back(name_ + " did disappear"); }

private:
    std::string name_;
    std::vector<std::string>& log_;
};

// Records what the container asks and finishes a transition when told.
class RecordingSlideView : public facetta::SlideTabView {
public:
    explicit RecordingSlideView(std::vector<std::string>& log) : log_(log) {}
    QSizeF frameSize() const override { return {370, 575}; }
    QSizeF boundsSize() const override { return {370, 575}; }
    bool isRightToLeft() const override { return false; }
    void transition(int from, int to, const std::optional<SlideTransitionPlan>& plan,
                    std::function<void()> completion) override {
        log_.push_back("transition " + std::to_string(from) + "→" + std::to_string(to));
        lastPlan = plan;
        // Held instead of run, so the transition stays open until the test calls pending.
        pending = std::move(completion);
    }
    std::optional<SlideTransitionPlan> lastPlan;
    std::function<void()> pending;

private:
    std::vector<std::string>& log_;
};

// Tab a is at index 0 and shown first. Selecting 1 logs the two "will" hooks and the transition,
// and stops there; the "did" hooks and the caller's completion may come only once the view reports
// its end.
TEST(SlideTabController, HooksSurroundTheTransitionAndTheCompletionFollowsTheSwitch) {
    std::vector<std::string> log;
    auto view = std::make_shared<RecordingSlideView>(log);
    facetta::SlideTabViewController container;
    container.addTab(std::make_shared<RecordingTab>("a", log));
    container.addTab(std::make_shared<RecordingTab>("b", log));
    container.transitionOptions = facetta::transitionSlideLeft;
    container.setView(view);
    container.select(1, [&] { log.push_back("completion"); });
    // Calling an empty std::function would throw, so the test stops here if no transition was
    // asked for.
    ASSERT_TRUE(view->pending);
    ASSERT_TRUE(view->lastPlan);
    EXPECT_EQ(toOf(view->lastPlan->outgoing, "transform.translation.x"), -370);
    // Plays the end of the animation; the last three entries of the log are written during this
    // call.
    view->pending();
    EXPECT_EQ(log, (std::vector<std::string>{"a will disappear", "b will appear", "transition 0→1",
                                             "a did disappear", "b did appear", "completion"}));
    EXPECT_EQ(container.selectedTabViewItemIndex(), 1);
}

// Shows a real widget with a red page at index 0 and a blue one at index 1, so a pixel's colour
// tells which page is there.
class SlideWidget : public ::testing::Test {
protected:
    void SetUp() override {
        stack.resize(200, 100);
        for (const QColor color : {QColor(Qt::red), QColor(Qt::blue)}) {
            auto* page = new QWidget;
            // A child widget does not paint its palette's window colour unless this is set, and
            // ends would then find no red or blue.
            page->setAutoFillBackground(true);
            QPalette palette = page->palette();
            palette.setColor(QPalette::Window, color);
            page->setPalette(palette);
            stack.addWidget(page);
        }
        stack.show();
        testbed_desktop::drainUi();
    }
    // Moving the clock makes animations due, and draining the UI then runs the work they posted.
    // Without the second step a test would see the state from before.
    void advance(std::chrono::milliseconds by) {
        clock.advance(by);
        testbed_desktop::drainUi();
    }
    // Plans with the widget's own sizes and direction, at scale 0.4 and 0.3 seconds. The times
    // used in the tests below are counted against those 300 ms.
    void slide(int from, int to, TransitionOptions options, std::function<void()> completion) {
        stack.transition(from, to,
                         facetta::slideTransitionPlan(options, stack.frameSize(), stack.boundsSize(), 0.4,
                                                      0.3, stack.isRightToLeft()),
                         std::move(completion));
    }
    // Which page shows at the middle row's left and right ends: 'r', 'b' or '-'.
    std::string ends() {
        const QImage picture = stack.grab().toImage();
        const auto at = [&](int x) {
            const QColor color = testbed_desktop::pixelAt(picture, x, picture.height() / 2);
            // One channel must lead by more than 40, so a page that is half faded is still
            // recognised, while background or an even mix gives '-'.
            if (color.red() > color.blue() + 40) return 'r';
            if (color.blue() > color.red() + 40) return 'b';
            return '-';
        };
        // Samples a twentieth of the width in from each side: 10 and 189 in a picture 200 wide.
        // The middle row is used because shrunken pages are centred on the cross axis and still
        // cover it.
        const int margin = picture.width() / 20;
        return {at(margin), at(picture.width() - 1 - margin)};
    }

    // Declared before the stack, so it is in place when the widget is built and goes away after
    // it.
    platform::ScopedVirtualClock clock;
    facetta::SlideTabWidget stack;
};

// With no plan there is nothing to animate: the completion runs without the clock being moved.
TEST_F(SlideWidget, SamePageSwitchesAtOnceWithOneCompletion) {
    int completions = 0;
    stack.transition(0, 0, std::nullopt, [&] { ++completions; });
    testbed_desktop::drainUi();
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(stack.isTransitioning());
}

TEST_F(SlideWidget, SwitchesAndCompletesWhenTheAnimationsEnd) {
    std::vector<int> indexAtCompletion;
    // Records the index seen by the completion, so the single value 1 proves both that it ran once
    // and that the page had been switched by then.
    slide(0, 1, facetta::transitionSlideLeft, [&] { indexAtCompletion.push_back(stack.currentIndex()); });
    EXPECT_FALSE(stack.currentWidget()->isVisible());  // its snapshot moves in its stead
    advance(290ms);
    EXPECT_TRUE(indexAtCompletion.empty());
    EXPECT_EQ(stack.currentIndex(), 0);
    // 290 + 10 reaches the full 300 ms.
    advance(10ms);
    EXPECT_EQ(indexAtCompletion, std::vector<int>{1});
    EXPECT_TRUE(stack.currentWidget()->isVisible());
    EXPECT_FALSE(stack.isTransitioning());
}

TEST_F(SlideWidget, PagesSlideTheWayTheOptionsAndTheLayoutDirectionSay) {
    struct Case {
        const char* name;
        TransitionOptions options;
        Qt::LayoutDirection direction;
        std::string ends;
    };
    const Case cases[] = {
        {"left", facetta::transitionSlideLeft, Qt::LeftToRight, "rb"},
        {"forward", facetta::transitionSlideForward, Qt::LeftToRight, "br"},
        {"forward, right to left", facetta::transitionSlideForward, Qt::RightToLeft, "rb"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        stack.setLayoutDirection(each.direction);
        // The round before ended on page 1, so the start has to be set back to red.
        stack.setCurrentIndex(0);
        slide(0, 1, each.options, {});
        // Halfway through the 300 ms both pages are in view. Sliding left, red is on its way out
        // on the left and blue comes in from the right, which reads "rb".
        advance(150ms);
        EXPECT_EQ(ends(), each.ends);
        // 350 ms in all, past the end, so no animation reaches into the next round.
        advance(200ms);
    }
}

// The first move is cut off at 100 ms. Its completion still runs, early and ahead of the second
// one, so a caller waiting for it is never left hanging.
TEST_F(SlideWidget, ASecondMoveDuringTheFirstEndsOnItsTargetAndBothCompleteInOrder) {
    std::vector<std::string> completions;
    slide(0, 1, facetta::transitionSlideLeft, [&] { completions.push_back("to 1"); });
    advance(100ms);
    slide(1, 0, facetta::transitionSlideRight, [&] { completions.push_back("to 0"); });
    testbed_desktop::drainUi();
    EXPECT_EQ(completions, std::vector<std::string>{"to 1"});  // its incoming animation was replaced
    // The early completion belongs to the first move only; the second is still under way, so the
    // page itself stays hidden.
    EXPECT_TRUE(stack.isTransitioning());
    EXPECT_FALSE(stack.currentWidget()->isVisible());
    // The second move began at 100 ms, so 300 ms more takes it exactly to its end.
    advance(300ms);
    EXPECT_EQ(completions, (std::vector<std::string>{"to 1", "to 0"}));
    EXPECT_EQ(stack.currentIndex(), 0);
    EXPECT_TRUE(stack.currentWidget()->isVisible());
}

}  // namespace
