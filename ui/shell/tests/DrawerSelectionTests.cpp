/*
 * Drives the drawer controller through clicks and requests and checks the order of its view calls,
 * its selection and its analytics events. The recording view does not finish animations by itself:
 * it stores each completion until a test ends it, which lets a test stop between two steps. The
 * delegate decides which items may be selected and supplies their content. Tests usually act, end
 * one or all waiting animations, and then take the recorded calls.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "facetta/Configuration.h"
#include "facetta/CoreEvent.h"
#include "facetta/DrawerViewController.h"
#include "facetta_testing/RecordingAnalytics.h"

namespace {

using facetta::CoreEvent;
using facetta::DrawerItemIdentifier;
using facetta::DrawerViewController;
using Item = DrawerItemIdentifier;

std::string nameOf(Item item) {
    switch (item) {
        case Item::location:
            return "location";
        case Item::general:
            return "general";
        case Item::advanced:
            return "advanced";
        case Item::privacy:
            return "privacy";
    }
    // Reached only for a value outside the enumeration. Leaving out a default case lets compilers
    // warn when a new item is not handled.
    return {};
}

class Pane : public pantrel::ViewController {
public:
    explicit Pane(std::string name) : name(std::move(name)) {}
    std::string_view typeName() const override { return "Pane"; }
    std::string name;
};

// The cast relies on the delegate below handing out only Pane objects; content of another type
// would make it undefined. Null content reads as "none".
std::string paneName(const std::shared_ptr<pantrel::ViewController>& content) {
    return content ? static_cast<Pane&>(*content).name : "none";
}

// Records each call; animations wait until the test ends them, in any order.
class RecordingDrawerView : public facetta::DrawerView {
public:
    // Widths are cut to whole numbers to keep the texts short: 288.0 is recorded as "width 288".
    // This variant has no completion, so nothing waits for it.
    void setContainerWidth(double width) override { calls.push_back("width " + std::to_string(int(width))); }
    void animateContainerWidth(double width, std::function<void()> completion) override {
        hold("animate width " + std::to_string(int(width)), std::move(completion));
    }
    void makeHighlight(bool hidden, Item at, std::function<void()> completion) override {
        hold(std::string(hidden ? "hide" : "show") + " highlight " + nameOf(at), std::move(completion));
    }
    void moveHighlight(Item to, std::function<void()> completion) override {
        hold("move highlight " + nameOf(to), std::move(completion));
    }
    void setContent(std::shared_ptr<pantrel::ViewController> content,
                    std::function<void()> completion) override {
        hold("content " + paneName(content), std::move(completion));
    }
    void focusContent(const std::shared_ptr<pantrel::ViewController>& content) override {
        calls.push_back("focus " + paneName(content));
    }
    void updateTooltips(bool shouldShow) override {
        calls.push_back(shouldShow ? "tooltips on" : "tooltips off");
    }
    void setPrivacyTabHidden(bool hidden) override {
        calls.push_back(hidden ? "privacy hidden" : "privacy shown");
    }

    // Ends the animation recorded under that call; false when none waits.
    bool end(const std::string& call) {
        auto found = pending.find(call);
        if (found == pending.end()) return false;
        // The entry is removed before its completion runs, because the completion may start the
        // next animation and add to the same map.
        auto completion = std::move(found->second);
        pending.erase(found);
        // Calling an empty std::function would throw, so an animation without a completion just
        // ends.
        if (completion) completion();
        return true;
    }
    // Ends whatever waits until nothing does.
    void settle() {
        while (!pending.empty()) end(pending.begin()->first);
    }

    std::vector<std::string> calls;
    // Sorted by text, so settle ends waiting animations alphabetically, not in the order they
    // began. Holding the same text again replaces the completion stored for it.
    std::map<std::string, std::function<void()>> pending;

private:
    void hold(std::string call, std::function<void()> completion) {
        calls.push_back(call);
        pending[std::move(call)] = std::move(completion);
    }
};

class RecordingDelegate : public facetta::DrawerViewControllerDelegate {
public:
    // Refuses only privacy, and only after a test has cleared the flag.
    bool drawerShouldSelect(DrawerViewController&, Item item) override {
        return item != Item::privacy || privacy;
    }
    std::shared_ptr<pantrel::ViewController> drawerViewControllerFor(DrawerViewController&,
                                                                     Item item) override {
        const auto found = panes.find(item);
        // An item without a pane gives null, which is how a test sets up a tab with no content.
        // Privacy has none from the start.
        return found == panes.end() ? nullptr : found->second;
    }
    void drawerDidReturnFocus(DrawerViewController&) override { ++focusReturns; }

    bool privacy = true;
    std::map<Item, std::shared_ptr<pantrel::ViewController>> panes{
        {Item::location, std::make_shared<Pane>("locations")},
        {Item::general, std::make_shared<Pane>("general")},
        {Item::advanced, std::make_shared<Pane>("advanced")}};
    int focusReturns = 0;
};

class DrawerSelection : public ::testing::Test {
protected:
    DrawerSelection() {
        drawer->setView(view);
        drawer->setDelegate(delegate);
        drawer->setAnalitycsManager(analytics);
    }
    // Empties the record while returning it, so the next check sees only what happened since.
    std::vector<std::string> takeCalls() { return std::exchange(view->calls, {}); }
    // Brings the drawer fully open on an item, then discards the calls and installs a fresh
    // recorder, so the opening click does not count in the test's own expectations.
    void openOn(Item item) {
        drawer->menuClick(item);
        view->settle();
        takeCalls();
        analytics = std::make_shared<facetta_testing::RecordingAnalytics>();
        drawer->setAnalitycsManager(analytics);
    }

    std::shared_ptr<DrawerViewController> drawer = DrawerViewController::create();
    std::shared_ptr<RecordingDrawerView> view = std::make_shared<RecordingDrawerView>();
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    std::shared_ptr<facetta_testing::RecordingAnalytics> analytics =
        std::make_shared<facetta_testing::RecordingAnalytics>();
};

TEST_F(DrawerSelection, AClickOnTheClosedDrawerOpensItAndCountsAtOnce) {
    // One click, followed step by step: highlight, width, content, focus. A step begins only when
    // the one before it has ended, while the event and the selection are already in place before
    // the first ends.
    drawer->menuClick(Item::general);
    EXPECT_EQ(analytics->events(), std::vector{CoreEvent::generalClicked()}) << "before the opening ends";
    EXPECT_EQ(drawer->selectedItem(), Item::general);
    EXPECT_TRUE(drawer->isUserInteractionDisabled());
    EXPECT_EQ(takeCalls(),
              (std::vector<std::string>{"tooltips off", "focus none", "show highlight general"}));
    ASSERT_TRUE(view->end("show highlight general"));
    EXPECT_EQ(takeCalls(), std::vector<std::string>{"animate width 288"});
    ASSERT_TRUE(view->end("animate width 288"));
    EXPECT_EQ(takeCalls(), std::vector<std::string>{"content general"});
    // The lock lasts through the content change, not just until the width is reached.
    EXPECT_TRUE(drawer->isUserInteractionDisabled());
    ASSERT_TRUE(view->end("content general"));
    EXPECT_EQ(takeCalls(), std::vector<std::string>{"focus general"});
    EXPECT_FALSE(drawer->isUserInteractionDisabled());
}

TEST_F(DrawerSelection, TheOpenTabClosesWithoutAnEventAndTooltipsReturn) {
    openOn(Item::general);
    drawer->menuClick(Item::general);
    // The selection clears at once, before the closing animations have been ended.
    EXPECT_FALSE(drawer->selectedItem());
    view->settle();
    // Closing runs opposite to opening: content goes first, then the width, then the highlight.
    // Tooltips return last.
    EXPECT_EQ(takeCalls(), (std::vector<std::string>{"focus none", "content none", "animate width 0",
                                                     "hide highlight general", "tooltips on"}));
    EXPECT_TRUE(analytics->events().empty());
    EXPECT_EQ(delegate->focusReturns, 1);
    EXPECT_FALSE(drawer->isUserInteractionDisabled());
}

TEST_F(DrawerSelection, AnotherTabKeepsTheWidthAndSwapsTheContent) {
    openOn(Item::general);
    drawer->menuClick(Item::advanced);
    EXPECT_EQ(analytics->events(), std::vector{CoreEvent::advancedClicked()});
    view->settle();
    // No width entry appears because the drawer is already open, and the highlight moves instead
    // of being hidden and shown again.
    EXPECT_EQ(takeCalls(), (std::vector<std::string>{"tooltips off", "focus none", "content advanced",
                                                     "move highlight advanced", "focus advanced"}));
    EXPECT_EQ(drawer->selectedItem(), Item::advanced);
}

TEST_F(DrawerSelection, ClicksDuringAnAnimationAreIgnoredButTheScreensRequestWaits) {
    drawer->menuClick(Item::general);
    // Dropped completely: no event is recorded and the item is not selected later, unlike the
    // select requests below.
    drawer->menuClick(Item::advanced);
    EXPECT_EQ(analytics->events(), std::vector{CoreEvent::generalClicked()});
    // The info view's location button while the tab opens: it runs once the opening ended.
    drawer->select(Item::privacy);
    // Only one request waits at a time, so this one replaces the request for privacy.
    drawer->select(Item::location);
    view->end("show highlight general");
    view->end("animate width 288");
    // Two of the three opening steps have ended, and the waiting request must still not have run.
    EXPECT_EQ(drawer->selectedItem(), Item::general);
    view->end("content general");
    EXPECT_EQ(drawer->selectedItem(), Item::location) << "the latest waiting request ran";
    view->settle();
    const auto calls = takeCalls();
    // Guards the range below, which steps back three entries from the end.
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(calls.end() - 3, calls.end()),
              (std::vector<std::string>{"content locations", "move highlight location", "focus locations"}))
        << "content and highlight agree";
    EXPECT_FALSE(drawer->isUserInteractionDisabled());
}

TEST_F(DrawerSelection, AnItemWithoutContentOnlyRecordsAndTheNextSelectionCloses) {
    // With no pane to show, the item is still marked as selected, but nothing is animated, so the
    // interaction is never locked.
    delegate->panes.erase(Item::advanced);
    drawer->menuClick(Item::advanced);
    EXPECT_EQ(drawer->selectedItem(), Item::advanced);
    EXPECT_FALSE(drawer->isUserInteractionDisabled());
    EXPECT_EQ(takeCalls(), std::vector<std::string>{"tooltips off"});
    // The second click finds the item already selected and therefore closes it, as it would for a
    // tab with content.
    drawer->menuClick(Item::advanced);
    EXPECT_FALSE(drawer->selectedItem());
    view->settle();
    EXPECT_EQ(takeCalls().back(), "tooltips on");
}

TEST_F(DrawerSelection, PrivacyNeedsOneOfItsFeatures) {
    struct Case {
        std::vector<facetta::Configuration::Features> features;
        std::string shown;
    };
    // The features are shared by the whole process, so they are saved here and put back after the
    // loop.
    const auto saved = facetta::Configuration::features();
    // Either feature alone is enough to show the tab; with neither it is hidden.
    const Case cases[] = {{{}, "privacy hidden"},
                          {{facetta::Configuration::Features::killswitch}, "privacy shown"},
                          {{facetta::Configuration::Features::openVPNPureWeb}, "privacy shown"}};
    for (const auto& each : cases) {
        // A drawer loaded before the features are known follows them when they come.
        facetta::Configuration::setup(each.features);
        EXPECT_EQ(takeCalls(), std::vector<std::string>{each.shown});
        drawer->viewDidLoad();
        // Loading the view also sets the closed width of 0 and applies the tab's visibility again.
        EXPECT_EQ(takeCalls(), (std::vector<std::string>{"width 0", each.shown}));
    }
    facetta::Configuration::setup(saved);
    // Restoring the features notifies the drawer as well; its call is discarded so that the check
    // for no calls below holds.
    takeCalls();
    delegate->privacy = false;
    // The delegate's refusal has to stop both ways of selecting before anything is recorded, drawn
    // or counted.
    drawer->menuClick(Item::privacy);
    drawer->select(Item::privacy);
    EXPECT_FALSE(drawer->selectedItem());
    EXPECT_TRUE(takeCalls().empty());
    EXPECT_TRUE(analytics->events().empty());
}

}  // namespace
