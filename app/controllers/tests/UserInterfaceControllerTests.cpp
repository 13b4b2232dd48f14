/*
 * Drives a UserInterfaceController against recording fakes on a virtual clock and checks what it
 * shows, asks and passes on. Calls into the shell land in one journal in call order, while
 * connection states and delegate requests go to lists of their own. The clock moves only through
 * settle, so an expectation about delayed work comes after that call. Window visibility lives in
 * the fake shell, where both the controller's calls and the tests change it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ApplicationControllerFakes.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/dispatch/ScopedVirtualClock.h"
#include "skyvet/WiFiRecord.h"
#include "tavrin/AgreementController.h"
#include "tavrin/AgreementService.h"
#include "tavrin/InterfaceShell.h"
#include "tavrin/UserInterfaceController.h"
#include "tavrin/WLANAgreementService.h"

namespace tavrin {
namespace {

using facetta::CoreEvent;
using facetta::ScreenState;
using Kind = UserInterfaceRequest::Kind;
using testing::Journal;

// The status item's question, answered with the rule the test sets.
class AnsweringStatusItem : public WLANAgreementService {
public:
    // Completes before returning, so a test can read the answer right after asking, without
    // settling.
    void askRule(const std::string& networkName,
                 std::function<void(std::optional<std::string>)> completion) override {
        askedFor.push_back(networkName);
        completion("skip");
    }
    std::vector<std::string> askedFor;
};

class RecordingShell : public InterfaceShell {
public:
    // Keeps a reference only, so the journal must outlive the shell.
    explicit RecordingShell(Journal& journal) : journal_(journal) {}
    bool visible = false;
    // Kept out of the journal, so a test can compare each state together with its processing flag.
    std::vector<std::pair<ScreenState, bool>> states;

    bool isWindowVisible() const override { return visible; }
    // Flips visible as a real window would, so the controller's next look at isWindowVisible sees
    // the result of its own call.
    void activateAndShowWindow() override {
        journal_.push_back("activateAndShowWindow");
        visible = true;
    }
    void closeWindow() override {
        journal_.push_back("closeWindow");
        visible = false;
    }
    void selectOnboardingStory() override { journal_.push_back("onboardingStory"); }
    void selectAuthorizationStory() override { journal_.push_back("authorizationStory"); }
    void selectApplicationStory() override { journal_.push_back("applicationStory"); }
    void selectLoadingScreen() override { journal_.push_back("loadingScreen"); }
    void setApplicationActionTitle(const std::string& key) override { journal_.push_back("title " + key); }
    void selectStatusMenu(StatusMenu menu) override {
        journal_.push_back("menu " + std::to_string(int(menu)));
    }
    void invalidateStatusItem() override { journal_.push_back("invalidateStatusItem"); }
    void showConnectionState(ScreenState state, bool processing) override {
        states.emplace_back(state, processing);
    }
    void setupSignedIn() override { journal_.push_back("setupSignedIn"); }
    void setupLocationButton(const LocationLabel&) override {}
    void setupQuality(std::shared_ptr<facetta::QualityRepresentable>, bool) override {}
    void setupIP(const std::string&) override {}
    void setupKillSwitch(bool) override {}
    void setOnline(bool) override {}
    // Records the alert and drops its completion, so nothing that waits for the alert to be
    // dismissed runs in these tests.
    void presentAlert(const ApplicationAlert&, std::function<void()>) override {
        journal_.push_back("alert");
    }
    void presentHelperSheet(std::function<void(bool)>) override { journal_.push_back("helperSheet"); }
    // Hands out a weak reference; the statusItem member is the owner that keeps it valid for the
    // shell's lifetime.
    std::weak_ptr<WLANAgreementService> wlanAgreementService() const override { return statusItem; }

    const std::shared_ptr<AnsweringStatusItem> statusItem = std::make_shared<AnsweringStatusItem>();

private:
    Journal& journal_;
};

class RecordingDelegate : public UserInterfaceControllerDelegate {
public:
    void userInterfaceControllerDidRequest(const UserInterfaceRequest& request) override {
        requests.push_back(request);
    }
    std::vector<UserInterfaceRequest> requests;
};

class UserInterfaceControllerTest : public ::testing::Test {
protected:
    UserInterfaceControllerTest() {
        // The members, controller included, exist by now. Draining before the delegate is attached
        // keeps work queued so far out of its requests.
        platform::MainLoop::drain();
        controller_->setDelegate(delegate_);
    }
    // The members are still alive while this body runs, so late blocks meet a working shell,
    // delegate and clock.
    ~UserInterfaceControllerTest() override {
        // Nothing may stay pending on the clock: the longest delay passes, twice, since a block
        // may queue a delay of its own.
        for (int round = 0; round < 2; ++round) settle(UserInterfaceController::kHiddenAutoconnectDelay);
    }

    // The first drain lets queued blocks register their delays at the current virtual time;
    // advancing before it would start those delays too late. The second drain runs what the
    // advance made due on the main loop.
    void settle(std::chrono::milliseconds by = UserInterfaceController::kActivationDelay) {
        platform::MainLoop::drain();
        clock_.advance(by);
        platform::MainLoop::drain();
    }

    // Declared first, so the virtual clock is in place before the controller is created and goes
    // away after it. The journal likewise precedes the shell that refers to it.
    platform::ScopedVirtualClock clock_;
    Journal journal_;
    std::shared_ptr<RecordingShell> shell_ = std::make_shared<RecordingShell>(journal_);
    std::shared_ptr<RecordingDelegate> delegate_ = std::make_shared<RecordingDelegate>();
    std::shared_ptr<UserInterfaceController> controller_ = UserInterfaceController::create(shell_);
};

TEST_F(UserInterfaceControllerTest, EachStartModeShowsWhatItShould) {
    const struct {
        StartMode mode;
        Journal journal;
    } cases[] = {
        {StartMode::accessory, {"title status_item.toggle_tavrin.open"}},
        {StartMode::regular, {"title status_item.toggle_tavrin.hide", "activateAndShowWindow"}},
        {StartMode::onboarding,
         {"onboardingStory", "menu 1", "title status_item.toggle_tavrin.hide", "activateAndShowWindow"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.mode));
        journal_.clear();
        // The regular and onboarding starts leave the window visible, and one controller serves
        // all three cases, so each case begins again with a hidden window and an empty journal.
        shell_->visible = false;
        controller_->start(c.mode);
        settle();
        EXPECT_EQ(journal_, c.journal);
    }
}

TEST_F(UserInterfaceControllerTest, ConnectionStatesShowAsScreenStatesAndOnlyTransitionsWait) {
    using S = tessary::ConnectionState;
    for (const auto state : {S::connected, S::disconnected, S::connecting, S::disconnecting})
        controller_->update(state);
    // No settle comes before this check: the states have to reach the shell within update itself,
    // in the order given.
    EXPECT_EQ(shell_->states, (std::vector<std::pair<ScreenState, bool>>{{ScreenState::on, false},
                                                                         {ScreenState::off, false},
                                                                         {ScreenState::enabling, true},
                                                                         {ScreenState::disabling, true}}));
}

TEST_F(UserInterfaceControllerTest, AutoconnectIsAskedOncePerSignInWhetherTheWindowIsHiddenOrShown) {
    const Journal once{};
    // Hidden: after the delay, and the window shown later asks nothing more.
    controller_->showSignedIn();
    // Stops one millisecond short of the delay; the next settle adds that millisecond and reaches
    // it exactly, which pins the moment of the request.
    settle(UserInterfaceController::kHiddenAutoconnectDelay - std::chrono::milliseconds(1));
    EXPECT_TRUE(delegate_->requests.empty());
    settle(std::chrono::milliseconds(1));
    controller_->mainScreenDidAppear();
    EXPECT_EQ(delegate_->requests, std::vector<UserInterfaceRequest>{{Kind::autoconnect}});

    // Shown: at the first appearance of the main screen only.
    delegate_->requests.clear();
    shell_->visible = true;
    // Signing out ends the sign-in already asked for, so the next showSignedIn is entitled to one
    // request of its own.
    controller_->showSignedOut();
    controller_->showSignedIn();
    controller_->mainScreenDidAppear();
    controller_->mainScreenDidAppear();
    // Lets the whole hidden delay pass, to show that no delayed request follows the one made at
    // the first appearance.
    settle(UserInterfaceController::kHiddenAutoconnectDelay);
    EXPECT_EQ(delegate_->requests, std::vector<UserInterfaceRequest>{{Kind::autoconnect}});

    // Signed out: the main screen asks nothing.
    delegate_->requests.clear();
    controller_->showSignedOut();
    controller_->mainScreenDidAppear();
    EXPECT_TRUE(delegate_->requests.empty());
}

TEST_F(UserInterfaceControllerTest, TheOpenEntryClosesAVisibleOrMinimisedWindowAndShowsAHiddenOne) {
    shell_->visible = true;  // minimised counts as visible
    controller_->statusItemDidSelect(UserInterfaceController::StatusItem::openApplication);
    settle();
    // The fake is now hidden, so choosing the same entry a second time takes the showing path.
    EXPECT_EQ(journal_, Journal{"closeWindow"});
    controller_->statusItemDidSelect(UserInterfaceController::StatusItem::openApplication);
    settle();
    EXPECT_EQ(journal_,
              (Journal{"closeWindow", "title status_item.toggle_tavrin.hide", "activateAndShowWindow"}));
    // The fake's closeWindow sends no such notice, so the test gives it by hand; the title turns
    // back to open at once, without a settle.
    controller_->windowWillClose();
    EXPECT_EQ(journal_.back(), "title status_item.toggle_tavrin.open");
}

TEST_F(UserInterfaceControllerTest, EveryConnectControlAndWindowEventReachesTheDelegateWithItsSource) {
    controller_->statusItemDidSelect(UserInterfaceController::StatusItem::toggleVPN);
    controller_->vpnButtonClicked();
    controller_->touchBarToggled();
    controller_->windowDidBecomeMain();
    controller_->signOutChosen();
    settle();
    // The three connect controls yield the same kind and differ only in source; the last two
    // requests name none.
    EXPECT_EQ(delegate_->requests,
              (std::vector<UserInterfaceRequest>{{Kind::toggleConnection, CoreEvent::Source::menu},
                                                 {Kind::toggleConnection, CoreEvent::Source::window},
                                                 {Kind::toggleConnection, CoreEvent::Source::touchBar},
                                                 {Kind::windowDidBecomeMain},
                                                 {Kind::signOut}}));
}

TEST_F(UserInterfaceControllerTest, AlertsAndTheHelperSheetBringTheWindowForwardFirst) {
    controller_->presentAlert(ApplicationAlert::noInternetConnection(), {});
    settle();
    EXPECT_EQ(journal_, (Journal{"title status_item.toggle_tavrin.hide", "activateAndShowWindow", "alert"}));
    // Repeated calls must return the same agreement controller.
    EXPECT_EQ(controller_->agreementController(), controller_->agreementController());
    journal_.clear();
    controller_->requestHelperPermission([](bool) {});
    // The alert has already made the window visible, so no title change or activation comes before
    // the sheet, and it appears without waiting for a delay.
    EXPECT_EQ(journal_, Journal{"helperSheet"});
    settle();
}

TEST_F(UserInterfaceControllerTest, ASignedInUsersWiFiQuestionIsAskedAtTheStatusItem) {
    // The service is only passed along as the asker; its helper check is not called here, so it
    // gets no state control.
    const auto service = AgreementService::create(nullptr);
    const auto record = skyvet::WiFiRecord::create("id-1");
    record->setName("Cafe Nord");
    std::vector<std::optional<std::string>> answers;
    const auto ask = [&] {
        controller_->agreementController()->agreementService(
            *service, record, [&](std::optional<std::string> rule) { answers.push_back(std::move(rule)); });
    };
    ask();
    controller_->showSignedIn();
    ask();
    // The first question comes before sign-in and is answered with none, without reaching the
    // status item; the second gets the fake's "skip". That is why there are two answers but one
    // network name in askedFor.
    EXPECT_EQ(answers, (std::vector<std::optional<std::string>>{std::nullopt, "skip"}));
    EXPECT_EQ(shell_->statusItem->askedFor, std::vector<std::string>{"Cafe Nord"});
}

}  // namespace
}  // namespace tavrin
