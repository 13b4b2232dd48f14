/*
 * Checks the screen's view controller without its widget: the view, touch bar, delegate, condition
 * store and analytics are all recorders. Calls on the controller come out as short strings in the
 * view's or the touch bar's list, and most checks compare a whole list, so a missing, extra or
 * reordered call fails too. The fixture connects view, delegate and analytics; the touch bar and
 * the store are added by the tests that need them. takeCalls empties the view's list, so each
 * comparison covers what happened since the last one, while the touch bar's list keeps growing.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "facetta/ApplicationScreenConditionable.h"
#include "facetta/ApplicationScreenViewController.h"
#include "facetta/Configuration.h"
#include "facetta/ConfirmationSheetViewController.h"
#include "facetta/CoreEvent.h"
#include "facetta/Storyboard.h"
#include "facetta/touchbar/TouchBar.h"
#include "facetta_testing/RecordingAnalytics.h"

namespace {

using facetta::ApplicationScreenButtonType;
using facetta::ApplicationScreenViewController;
using facetta::CoreEvent;
using facetta::DrawerItemIdentifier;
using facetta::ScreenState;

// Has no default case, so a compiler that checks enum switches can report a state added later; the
// return at the end serves values outside the enum.
std::string stateName(ScreenState state) {
    switch (state) {
        case ScreenState::on:
            return "on";
        case ScreenState::off:
            return "off";
        case ScreenState::enabling:
            return "enabling";
        case ScreenState::disabling:
            return "disabling";
    }
    return {};
}

// The screen's widget as calls; the connect button keeps its remembered state.
class RecordingScreenView : public facetta::ApplicationScreenView {
public:
    void applyInfoState(ScreenState state) override { calls.push_back("info " + stateName(state)); }
    // Keeps the value as well as logging it, because the controller asks for it back through
    // isKillSwitchShown when the screen appears.
    void setupKillSwitch(bool running) override {
        killSwitch = running;
        calls.push_back(running ? "kill switch on" : "kill switch off");
    }
    bool isKillSwitchShown() const override { return killSwitch; }
    void setupLocation(const QString& title, const QImage& image,
                       const std::optional<QString>& subtitle) override {
        // Logs the image's width in pixels and "-" for a missing subtitle, so Germany with a 64
        // pixel flag and no subtitle reads "location Germany 64 -".
        calls.push_back("location " + title.toStdString() + " " + std::to_string(image.width()) + " " +
                        subtitle.value_or("-").toStdString());
    }
    void setDrawerLocationImage(const QImage& image) override {
        // Uses the logical width, which doesn't change with the image's device pixel ratio, unlike
        // the pixel width logged for the location.
        calls.push_back("tab image " + std::to_string(int(image.deviceIndependentSize().width())));
    }
    // Records nothing, so a quality call can't be seen in any list compared here.
    void setupQuality(const facetta::QualityRepresentable*, bool) override {}
    void setupIP(const QString& address) override { calls.push_back("ip " + address.toStdString()); }
    void setAccountName(const QString& name) override { calls.push_back("account " + name.toStdString()); }
    // Remembers the state like the real button, since the controller reads it back through
    // buttonLastState and skips the button when it already matches.
    void applyButtonState(ScreenState state, bool animated) override {
        lastState = state;
        calls.push_back("button " + stateName(state) + (animated ? " animated" : ""));
    }
    ScreenState buttonLastState() const override { return lastState; }
    bool buttonHasLayer() const override { return hasLayer; }
    // Logged in other words than applyButtonState, so that a test can tell a state that was only
    // remembered from one that was drawn.
    void setButtonLastState(ScreenState state) override {
        lastState = state;
        calls.push_back("button remembers " + stateName(state));
    }
    // The action is dropped: the log tells which kind of banner was asked for, not whether its
    // button works.
    void showBanner(const QString& message, const QString& title, std::function<void()>) override {
        calls.push_back("banner " + message.toStdString() + " button " + title.toStdString());
    }
    void showSpinnerBanner(const QString& message) override {
        calls.push_back("banner " + message.toStdString() + " spinner");
    }
    void hideBanner() override { calls.push_back("hide banner"); }
    void showUpdate(std::function<void()>) override { calls.push_back("show update"); }
    void hideUpdate() override { calls.push_back("hide update"); }
    // Holds on to the sheet, so a test can cast it to its real type and answer it.
    void presentSheet(std::shared_ptr<pantrel::ViewController> controller) override {
        sheets.push_back(std::move(controller));
    }
    // A fixed, recognisable place; finding the same rectangle in a recorded click proves that the
    // controller asked the view for it.
    ApplicationScreenButtonType accountButtonPlace() const override {
        ApplicationScreenButtonType place;
        place.accountButtonRect = QRectF(600, 500, 40, 30);
        place.windowVisible = true;
        return place;
    }

    std::vector<std::string> calls;
    std::vector<std::shared_ptr<pantrel::ViewController>> sheets;
    ScreenState lastState = ScreenState::off;
    // Tells the controller whether the button has been drawn yet; a test sets it by hand to move
    // from unanimated to animated changes.
    bool hasLayer = false;
    bool killSwitch = false;
};

// Each rebuild makes a new bar, as the real controller does.
class RecordingTouchBar : public facetta::ApplicationScreenTouchBarControlling {
public:
    std::shared_ptr<facetta::touchbar::TouchBar> touchBar() const override { return bar; }
    void rebuildTouchBar() override {
        calls.push_back("rebuild");
        bar = facetta::touchbar::TouchBar::create();
    }
    void apply(ScreenState state) override { calls.push_back("apply " + stateName(state)); }
    std::vector<std::string> calls;
    // Null until the first rebuild. As every rebuild stores another object, comparing pointers is
    // enough to notice a stale bar.
    std::shared_ptr<facetta::touchbar::TouchBar> bar;
};

// Copies each button whole, so that the kind and the place it carries can be checked after the
// click has returned.
class RecordingScreenDelegate : public facetta::ApplicationScreenViewControllerDelegate {
public:
    void applicationScreenDidClick(ApplicationScreenViewController&,
                                   const ApplicationScreenButtonType& button) override {
        clicks.push_back(button);
    }
    void applicationScreenDidAppear(ApplicationScreenViewController&) override { ++appearances; }
    std::vector<ApplicationScreenButtonType> clicks;
    int appearances = 0;
};

// Counts the writes because the value alone can't show a needless second write of true.
class StoredCondition : public facetta::ApplicationScreenConditionable {
public:
    bool isApplicationScreenShown() const override { return shown; }
    void setIsApplicationScreenShown(bool value) override {
        shown = value;
        ++writes;
    }
    bool shown = false;
    int writes = 0;
};

// Has no content of its own; the drawer test only compares its pointer with what the controller
// hands back.
class ScreenPane : public pantrel::ViewController {
public:
    std::string_view typeName() const override { return "ScreenPane"; }
};

class ApplicationScreen : public ::testing::Test {
protected:
    // Leaves viewDidLoad to the test that checks it, so the others start with an empty call list.
    ApplicationScreen() {
        screen->setView(view);
        screen->setDelegate(delegate);
        screen->setAnalyticsManager(analytics);
    }
    std::vector<std::string> takeCalls() { return std::exchange(view->calls, {}); }

    // Comes from the storyboard but is never loaded with its widget; the recorder takes the view's
    // place.
    std::shared_ptr<ApplicationScreenViewController> screen =
        facetta::initial<ApplicationScreenViewController>(facetta::Storyboard::applicationScreen);
    std::shared_ptr<RecordingScreenView> view = std::make_shared<RecordingScreenView>();
    std::shared_ptr<RecordingScreenDelegate> delegate = std::make_shared<RecordingScreenDelegate>();
    std::shared_ptr<facetta_testing::RecordingAnalytics> analytics =
        std::make_shared<facetta_testing::RecordingAnalytics>();
};

TEST_F(ApplicationScreen, StatesReachInfoButtonAndTouchBarOnce) {
    screen->viewDidLoad();
    EXPECT_EQ(takeCalls(), std::vector<std::string>{"info off"}) << "off before any state";
    const auto touchBar = std::make_shared<RecordingTouchBar>();
    screen->setApplicationScreenTouchBarController(touchBar);
    // A new touch bar controller is brought up to date at once, without waiting for the next state
    // change.
    EXPECT_EQ(touchBar->calls, (std::vector<std::string>{"rebuild", "apply off"}));

    screen->setupVPNState(ScreenState::enabling);
    EXPECT_EQ(takeCalls(), (std::vector<std::string>{"info enabling", "button enabling"}))
        << "first: unanimated";
    screen->setupVPNState(ScreenState::enabling);
    EXPECT_TRUE(takeCalls().empty());
    // The three are "rebuild", "apply off" and "apply enabling"; the repeated enabling added none.
    EXPECT_EQ(touchBar->calls.size(), 3u) << "the same state touches nothing";

    screen->setupVPNState(ScreenState::on);
    EXPECT_EQ(takeCalls(), (std::vector<std::string>{"info on", "button remembers on"})) << "never shown";
    // From here the button counts as drawn, so the next change has to be animated.
    view->hasLayer = true;
    screen->setupVPNState(ScreenState::disabling);
    EXPECT_EQ(takeCalls(), (std::vector<std::string>{"info disabling", "button disabling animated"}));
    // Changes the button's memory behind the controller's back. The change to off must then reach
    // the info view and the touch bar but leave the button alone, which shows that the button is
    // judged by its own last state and not by the screen's.
    view->lastState = ScreenState::off;
    screen->setupVPNState(ScreenState::off);
    EXPECT_EQ(takeCalls(), std::vector<std::string>{"info off"}) << "the button already shows it";
    EXPECT_EQ(touchBar->calls.back(), "apply off");
}

// The screen's bar is its controller's current one, also after the controller rebuilt it alone.
TEST_F(ApplicationScreen, TheScreensTouchBarFollowsItsController) {
    EXPECT_EQ(screen->touchBar(), nullptr);
    const auto controller = std::make_shared<RecordingTouchBar>();
    screen->setApplicationScreenTouchBarController(controller);
    ASSERT_NE(controller->bar, nullptr);
    EXPECT_EQ(screen->touchBar(), controller->bar);
    // Rebuilt without telling the screen, so a bar that the screen had kept for itself would now
    // be the old one.
    controller->rebuildTouchBar();
    EXPECT_EQ(screen->touchBar(), controller->bar);
    screen->setApplicationScreenTouchBarController(nullptr);
    EXPECT_EQ(screen->touchBar(), nullptr);
}

// The four showings give initial, initial, initial, plain. The first two have no store to remember
// them; the third finds false in the store and sets it; the fourth finds true and writes nothing,
// which leaves one write in all. The delegate hears of all four.
TEST_F(ApplicationScreen, AppearanceCountsTheFirstShowingOnce) {
    screen->viewDidAppear();
    screen->viewDidAppear();
    EXPECT_EQ(analytics->events(),
              (std::vector{CoreEvent::mainScreenShownInitial(), CoreEvent::mainScreenShownInitial()}))
        << "without a store every showing is the first";
    const auto condition = std::make_shared<StoredCondition>();
    screen->setConditionManager(condition);
    screen->viewDidAppear();
    screen->viewDidAppear();
    EXPECT_EQ(analytics->events().back(), CoreEvent::mainScreenShown());
    EXPECT_EQ(analytics->events()[2], CoreEvent::mainScreenShownInitial());
    EXPECT_EQ(condition->writes, 1);
    EXPECT_TRUE(condition->shown);
    EXPECT_EQ(delegate->appearances, 4);
    // Set directly on the view and not through the controller, so the repeated call can only come
    // from asking the view. The log is emptied after it, because the earlier showings are of no
    // interest here.
    view->killSwitch = true;
    takeCalls();
    screen->viewDidAppear();
    EXPECT_EQ(takeCalls(), std::vector<std::string>{"kill switch on"}) << "its pulse starts again";
}

TEST_F(ApplicationScreen, ClicksReachTheDelegate) {
    screen->toggleVPN();
    screen->helpClick();
    screen->infoDetailsClick();
    screen->accountDetailsClick();
    // An ASSERT, since the indexing below would run past the end of a shorter list.
    ASSERT_EQ(delegate->clicks.size(), 4u);
    using Kind = ApplicationScreenButtonType::Kind;
    EXPECT_EQ(delegate->clicks[0].kind, Kind::vpnButton);
    EXPECT_EQ(delegate->clicks[1].kind, Kind::help);
    EXPECT_EQ(delegate->clicks[2].kind, Kind::checkIP);
    EXPECT_EQ(delegate->clicks[3].kind, Kind::accountDetails);
    EXPECT_EQ(delegate->clicks[3].accountButtonRect, QRectF(600, 500, 40, 30));
    EXPECT_TRUE(delegate->clicks[3].windowVisible);

    // Drops the test's reference, so the second account click finds no delegate. The list below
    // holds one event from before this and one from after it, which also shows that the VPN, help
    // and info clicks send none.
    delegate.reset();
    screen->accountDetailsClick();
    EXPECT_EQ(analytics->events(),
              (std::vector{CoreEvent::myAccountClicked(), CoreEvent::myAccountClicked()}))
        << "the event goes without a delegate too";
}

TEST_F(ApplicationScreen, LocationAndDrawerGating) {
    QImage flag(64, 48, QImage::Format_ARGB32_Premultiplied);
    flag.fill(Qt::blue);
    // The tab gets a smaller image, 22 wide, while the location keeps the flag at its full 64.
    screen->setupLocationButton("Germany", flag, std::nullopt);
    EXPECT_EQ(takeCalls(), (std::vector<std::string>{"tab image 22", "location Germany 64 -"}));

    const auto locations = std::make_shared<ScreenPane>();
    const auto privacy = std::make_shared<ScreenPane>();
    // Two places stay empty; asking for the pane of an empty one must give null.
    screen->configureDrawer(locations, {}, privacy, {});
    auto& drawer = *screen->drawerController();
    EXPECT_EQ(screen->drawerViewControllerFor(drawer, DrawerItemIdentifier::location), locations);
    EXPECT_EQ(screen->drawerViewControllerFor(drawer, DrawerItemIdentifier::general), nullptr);

    // Features belong to the whole process, so they are put back below. The checks in between are
    // EXPECTs, which carry on after a failure, so the restore is still reached.
    const auto saved = facetta::Configuration::features();
    facetta::Configuration::setup({});
    EXPECT_FALSE(screen->drawerShouldSelect(drawer, DrawerItemIdentifier::privacy));
    // select has to pass the same gate as a click: with no features the call is dropped and
    // nothing becomes selected.
    screen->select(DrawerItemIdentifier::privacy);
    EXPECT_FALSE(drawer.selectedItem());
    facetta::Configuration::setup({facetta::Configuration::Features::antitracking});
    EXPECT_TRUE(screen->drawerShouldSelect(drawer, DrawerItemIdentifier::privacy));
    facetta::Configuration::setup(saved);
    // General isn't tied to a feature, and can be selected even though it has no pane here.
    EXPECT_TRUE(screen->drawerShouldSelect(drawer, DrawerItemIdentifier::general));

    // The drawer has no view here: a selection without content only records the item.
    screen->infoLocationClick();
    EXPECT_EQ(drawer.selectedItem(), DrawerItemIdentifier::location);
    // Clicking an open tab a second time shuts the drawer; this link only ever opens the
    // locations, so the item must stay selected.
    screen->infoLocationClick();
    EXPECT_EQ(drawer.selectedItem(), DrawerItemIdentifier::location) << "an open locations tab stays open";
}

TEST_F(ApplicationScreen, BannersUpdateAndSheets) {
    // A banner gets its button only when both a title and an action are given. The second call
    // lacks the action and the third the title, and both fall back to the spinner.
    screen->showAlertBanner("Offline", QString("Retry"), [] {});
    screen->showAlertBanner("Offline", QString("Retry"), {});
    screen->showAlertBanner("Offline", std::nullopt, [] {});
    screen->hideAlertBanner();
    screen->showUpdate([] {});
    screen->hideUpdate();
    EXPECT_EQ(takeCalls(), (std::vector<std::string>{"banner Offline button Retry", "banner Offline spinner",
                                                     "banner Offline spinner", "hide banner", "show update",
                                                     "hide update"}));

    int agreed = 0;
    screen->presentConfirmationSheet("Install?", "Install", std::nullopt, [&] { ++agreed; }, {});
    // Must hold before front() is called, which is undefined on an empty vector.
    ASSERT_EQ(view->sheets.size(), 1u);
    auto sheet = std::dynamic_pointer_cast<facetta::ConfirmationSheetViewController>(view->sheets.front());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->message(), "Install?");
    EXPECT_EQ(sheet->agreeTitle(), "Install");
    EXPECT_FALSE(sheet->disagreeTitle());
    // Answered directly on the controller, so the callback is checked without any sheet on screen.
    sheet->agree();
    EXPECT_EQ(agreed, 1);
}

}  // namespace
