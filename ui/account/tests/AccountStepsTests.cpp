/*
 * Runs the controllers of the authorization steps against fakes, with no widget involved. The fake
 * views answer with fixed text and keep what a controller tells them, while a StepContainer acts
 * as the delegate and stores the requests and moves it gets. A request stays open until the test
 * answers it through the container, which completes it on a worker thread and then drains the GUI
 * loop, so results are read after that. The storyboard test at the end uses no fakes and checks
 * the container that the storyboard makes.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "facetta/AuthorizationTabViewController.h"
#include "facetta/CodeViewControllers.h"
#include "facetta/CoreEvent.h"
#include "facetta/Environment.h"
#include "facetta/OnboardingViewControllers.h"
#include "facetta/ResetPasswordViewController.h"
#include "facetta/SignInViewController.h"
#include "facetta/SignUpViewController.h"
#include "facetta/Storyboard.h"
#include "facetta_testing/EnvironmentRestorer.h"
#include "facetta_testing/RecordingAnalytics.h"
#include "facetta_testing/ScopedUrlOpener.h"
#include "platform/dispatch/MainLoop.h"
#include "testbed_desktop/WaitForUi.h"

namespace {

using facetta::AuthorizationErrorReason;
using facetta::TabItemIdentifier;
using Move = std::pair<TabItemIdentifier, TabItemIdentifier>;

// Records each request with what the analytics sink held then, and each move.
class StepContainer : public facetta::AuthorizationItemDelegate {
public:
    // May be null, in which case a request is stored with a count of zero.
    std::shared_ptr<facetta_testing::RecordingAnalytics> analytics;
    struct Request {
        facetta::AuthorizationItemAction action;
        facetta::AuthorizationCompletion completion;
        // Number of events already in the sink when the request arrived. It proves order: 1 means
        // the click was reported before the request went out, 0 would mean after or not at all.
        std::size_t eventsSent;
    };
    // Entries are never removed here, so a test that sends several requests looks at back() for
    // the latest.
    std::vector<Request> requests;
    // Destination first, as in move(): Move(signIn, signUp) goes to signIn from signUp.
    std::vector<Move> moves;

    void request(const facetta::AuthorizationItemAction& action,
                 facetta::AuthorizationCompletion completion) override {
        requests.push_back({action, std::move(completion), analytics ? analytics->events().size() : 0});
    }
    void move(TabItemIdentifier to, TabItemIdentifier from) override { moves.emplace_back(to, from); }

    // Answers the last request from a worker thread, then lets the GUI thread run.
    void answerLast(bool failed) {
        // A failed ASSERT leaves this function only; the calling test goes on with its own checks.
        ASSERT_FALSE(requests.empty());
        // An empty error means success. The email reason is passed in both cases, so a controller
        // has to decide by the error and not by the reason.
        std::optional<platform::Error> error;
        if (failed) error = platform::Error("test", 1, "Refused");
        // Copied out of the vector, so a completion that leads to another request cannot move the
        // callable while it runs.
        auto completion = requests.back().completion;
        // The captures by reference hold because join() returns before the locals go out of scope.
        std::thread worker([&] { completion(error, AuthorizationErrorReason::email); });
        worker.join();
        testbed_desktop::drainUi();
    }
};

// Each test gets its own fixture object, so requests, moves and events start empty.
class AccountSteps : public ::testing::Test {
protected:
    // Container and controller must share one sink, or eventsSent would count events the screen
    // never sent there.
    void SetUp() override { container->analytics = analytics; }

    // Declared first and therefore destroyed last, after the container and the sink.
    facetta::EnvironmentRestorer restorer;
    std::shared_ptr<StepContainer> container = std::make_shared<StepContainer>();
    std::shared_ptr<facetta_testing::RecordingAnalytics> analytics =
        std::make_shared<facetta_testing::RecordingAnalytics>();
};

// Supplies fixed credentials and keeps just the latest processing flag; the other calls are
// dropped because the sign-up test does not look at them.
class RecordingSignUpView : public facetta::SignUpView {
public:
    // The spaces at both ends are deliberate: the request must carry the address without them.
    QString emailText() const override { return " user@tavrin.test "; }
    QString passwordText() const override { return "password"; }
    void setPlaceholders(const QString&, const QString&, const QString&, const QString&) override {}
    void setProcessing(bool value) override { processing = value; }
    void setEmailAccented(bool) override {}
    void setPasswordAccented(bool) override {}
    void showError(const QString&) override {}
    void hideError() override {}
    void clearFields(bool) override {}
    void setTexts(const Texts&) override {}
    bool processing = false;
};

// Two rules in one table: an address is opened when the endpoint yields a valid one, and both link
// events are sent even when nothing opens. "tavrin.test" gives two https addresses; the empty
// endpoint and the one with a space give none.
TEST_F(AccountSteps, SignUpLinksOpenOnlyValidAddressesAndAlwaysReport) {
    struct Case {
        std::string endpoint;
        std::vector<std::string> opened;
    };
    const Case cases[] = {
        {"tavrin.test", {"https://tavrin.test/privacy-policy/", "https://tavrin.test/terms-of-service/"}},
        {"", {}},
        {"bad host", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.endpoint);
        // Configured before the screen is created, so the screen can meet no endpoint but that of
        // the current case.
        facetta::Environment::configure(c.endpoint, "", "service", "group", true);
        // Opener and sink are made anew in each round, so addresses and events of one case do not
        // add to the next. The local sink hides the fixture's.
        facetta_testing::ScopedUrlOpener opener;
        const auto analytics = std::make_shared<facetta_testing::RecordingAnalytics>();
        const auto screen = facetta::SignUpViewController::create();
        screen->setAnalyticsManager(analytics);
        screen->setProcessing(true);  // links stay usable while a request is out
        screen->openPrivacyPolicy();
        screen->openTermsOfUse();
        testbed_desktop::drainUi();
        EXPECT_EQ(opener.addresses(), c.opened);
        EXPECT_EQ(analytics->events(), (std::vector{facetta::CoreEvent::showPrivacyPolicy(),
                                                    facetta::CoreEvent::showTermsOfUse()}));
    }
}

TEST_F(AccountSteps, SignUpReportsTheClickThenRelaysTheTrimmedEmail) {
    const auto screen = facetta::SignUpViewController::create();
    const auto view = std::make_shared<RecordingSignUpView>();
    screen->setView(view);
    screen->setDelegate(container);
    screen->setAnalyticsManager(analytics);
    screen->signUp();
    ASSERT_EQ(container->requests.size(), 1U);
    // The count is 1 and the event at index 0 is the click, so the click was in the sink when the
    // request reached the container.
    EXPECT_EQ(container->requests[0].eventsSent, 1U);
    EXPECT_EQ(analytics->events().at(0), facetta::CoreEvent::signupButtonClicked());
    EXPECT_EQ(container->requests[0].action,
              facetta::AuthorizationItemAction(
                  facetta::authorization_action::register_{"user@tavrin.test", "password"}));
    // Nobody has answered the request, so the view must still be busy. The move to sign-in below
    // is expected in that state too.
    EXPECT_TRUE(view->processing);
    screen->signIn();
    EXPECT_EQ(container->moves, std::vector{Move(TabItemIdentifier::signIn, TabItemIdentifier::signUp)});
}

// Records every call of the reset and code screens as a line, and whether each came on the GUI thread.
class RecordingStepView : public facetta::ResetPasswordView, public facetta::CodeEntryView {
public:
    // Returned both as the email and as the code. The spaces show whether a controller trims: the
    // reset and code steps are expected to send them along.
    QString typed = " user@tavrin.test ";
    // Order counts, since the tests compare the whole list. Reading the text and setting the texts
    // add no line.
    std::vector<std::string> calls;
    // Stays true once any recorded call came from another thread, so one check at the end covers
    // the whole run.
    bool offMainThread = false;

    void setTexts(const QString&, const QString&, const QString&, const QString&) override {}
    void setTexts(const facetta::CodeEntryView::Texts&) override {}
    void mirrorBackImage() override { record("mirrored"); }
    QString emailText() const override { return typed; }
    QString code() const override { return typed; }
    void setupEntry() override { record("setup"); }
    void clearCode() override { record("cleared"); }
    void setProcessing(bool processing) override { record(processing ? "processing" : "idle"); }
    void setEmailAccented(bool accented) override { record(accented ? "accented" : "plain"); }
    // Writes the same words as the email accent, so a list alone does not tell which of the two
    // was called.
    void setCodeAccented(bool accented) override { record(accented ? "accented" : "plain"); }
    void showError(const QString& text) override { record("error " + text.toStdString()); }
    void hideError() override { record("error hidden"); }

private:
    void record(std::string line) {
        offMainThread = offMainThread || !platform::MainLoop::isMainThread();
        calls.push_back(std::move(line));
    }
};

TEST_F(AccountSteps, ResetSendsTheEmailAsTypedAndReturnsToSignInOnSuccess) {
    const auto screen = facetta::ResetPasswordViewController::create();
    const auto view = std::make_shared<RecordingStepView>();
    // The fake has two view bases, so the cast names the one this screen takes.
    screen->setView(std::static_pointer_cast<facetta::ResetPasswordView>(view));
    screen->setDelegate(container);
    screen->resetPassword();
    ASSERT_EQ(container->requests.size(), 1U);
    EXPECT_EQ(container->requests[0].action,
              facetta::AuthorizationItemAction(
                  facetta::authorization_action::restorePassword{" user@tavrin.test "}));

    // Drops the lines from setting the view and sending, leaving just those that the answer
    // causes.
    view->calls.clear();
    container->answerLast(true);
    // A refusal first ends the busy state, then shows the text and accents the field, and it
    // causes no move.
    EXPECT_EQ(view->calls, (std::vector<std::string>{"idle", "error Refused", "accented"}));
    EXPECT_TRUE(container->moves.empty());

    // A second try after the refusal must go out as a new request; answerLast() picks it because
    // it is the last entry.
    screen->resetPassword();
    container->answerLast(false);
    EXPECT_EQ(container->moves,
              std::vector{Move(TabItemIdentifier::signIn, TabItemIdentifier::resetPassword)});
    EXPECT_FALSE(view->offMainThread);

    // Coming back to the screen has to remove the error text and the accent.
    view->calls.clear();
    screen->viewWillAppear();
    EXPECT_EQ(view->calls, (std::vector<std::string>{"error hidden", "plain"}));
}

// Both code steps run through the same script; a case differs in the action sent and in the step
// that otherStep() leads to, which is the other one of the pair.
TEST_F(AccountSteps, CodeStepsSendTheirCodeAccentARefusalAndComeBackClean) {
    struct Case {
        std::shared_ptr<facetta::CodeStepViewController> screen;
        facetta::AuthorizationItemAction sent;
        Move other;
    };
    const Case cases[] = {
        {facetta::AuthenticationCodeViewController::create(),
         facetta::authorization_action::otpCheck{" user@tavrin.test "},
         {TabItemIdentifier::recoverCode, TabItemIdentifier::otpCheck}},
        {facetta::RecoveryCodeViewController::create(),
         facetta::authorization_action::recoverCode{" user@tavrin.test "},
         {TabItemIdentifier::otpCheck, TabItemIdentifier::recoverCode}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.screen->typeName()));
        const auto view = std::make_shared<RecordingStepView>();
        c.screen->setView(std::static_pointer_cast<facetta::CodeEntryView>(view));
        // Without a container nothing is sent and nothing turns busy.
        c.screen->submit();
        // An empty list proves that submit() stopped before setProcessing(true); otherwise the
        // screen would stay busy with no answer to come.
        EXPECT_TRUE(view->calls.empty());

        c.screen->setDelegate(container);
        c.screen->viewDidLoad();
        c.screen->viewWillAppear();
        // The fake keeps its lines across both calls, so this is the joint order of loading and
        // appearing.
        EXPECT_EQ(view->calls, (std::vector<std::string>{"setup", "cleared", "plain", "error hidden"}));
        view->calls.clear();
        c.screen->submit();
        // back() is needed because both cases share the container: each sends two requests, so the
        // first one of the second case has index 2.
        EXPECT_EQ(container->requests.back().action, c.sent);
        EXPECT_EQ(view->calls, std::vector<std::string>{"processing"});
        container->answerLast(true);
        // "processing" is still there from the submit. Here the accent and the error come before
        // "idle", whereas the reset screen turns idle first.
        EXPECT_EQ(view->calls, (std::vector<std::string>{"processing", "accented", "error Refused", "idle"}));
        view->calls.clear();
        c.screen->submit();
        container->answerLast(false);
        // Success leaves no accent or error behind, just the end of the busy state.
        EXPECT_EQ(view->calls, (std::vector<std::string>{"processing", "idle"}));
        EXPECT_FALSE(view->offMainThread);

        // Cleared so that the list holds exactly the one move made by otherStep(), whatever the
        // submits or the earlier case added.
        container->moves.clear();
        c.screen->otherStep();
        EXPECT_EQ(container->moves, std::vector{c.other});
    }
}

// Stands in for a scrolled text: the test sets the geometry and the fit, and the controller's last
// separators and button state are kept.
class RecordingConsentView : public facetta::PersonalInformationPolicyView {
public:
    bool fits = false;
    bool agreeEnabled = false;
    // A count rather than a flag, so that a second appearance that starts observing again is
    // noticed.
    int observations = 0;
    // y is 0 at the top and grows negative as the text scrolls: -200 is the end of 400 of text in
    // 200 of view.
    facetta::ConsentScroll position{.y = 0, .documentHeight = 400, .visibleHeight = 200};
    facetta::ConsentSeparators separators;

    void setTexts(const QString&, const QString&, const QString&) override {}
    facetta::ConsentScroll scroll() const override { return position; }
    bool textFits() const override { return fits; }
    void setSeparators(const facetta::ConsentSeparators& value) override { separators = value; }
    void setAgreeEnabled(bool enabled) override { agreeEnabled = enabled; }
    void observeScrolling() override { ++observations; }
};

// Checks the free function alone, on both sides of each limit. The top line is hidden at 9 and
// shown at 10; the bottom line's limit is 200 - 5 = 195, so it is shown at 194 and hidden at 196.
TEST_F(AccountSteps, ConsentSeparatorsShowWhereTextIsHidden) {
    struct Case {
        double scrolled;
        facetta::ConsentSeparators expected;
    };
    // 400 of text in 200 of view: the end is at 200; the bottom line goes 5 before it.
    const Case cases[] = {
        {0, {.topHidden = true, .bottomHidden = false}},   {9, {.topHidden = true, .bottomHidden = false}},
        {10, {.topHidden = false, .bottomHidden = false}}, {194, {.topHidden = false, .bottomHidden = false}},
        {196, {.topHidden = false, .bottomHidden = true}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(facetta::consentSeparators({.y = -c.scrolled, .documentHeight = 400, .visibleHeight = 200}),
                  c.expected)
            << c.scrolled;
    }
    // With no document height the end is unknown, so the bottom line gets no value, while the top
    // line is still decided by y: 20 is past its limit of 10.
    EXPECT_EQ(facetta::consentSeparators({.y = -20, .documentHeight = std::nullopt, .visibleHeight = 200}),
              (facetta::ConsentSeparators{.topHidden = false, .bottomHidden = std::nullopt}));
}

TEST_F(AccountSteps, AgreeWaitsForTheFirstScrollOfALongTextAndLeadsToSignUpWhateverTheAnswer) {
    for (const bool fits : {true, false}) {
        SCOPED_TRACE(fits);
        const auto screen = facetta::PersonalInformationPolicyViewController::create();
        const auto view = std::make_shared<RecordingConsentView>();
        view->fits = fits;
        screen->setView(view);
        screen->viewDidLoad();
        EXPECT_TRUE(view->separators.topHidden);
        // Appears twice on purpose: a long text must be observed once, not once per appearance.
        screen->viewDidAppear();
        screen->viewDidAppear();
        // A text that fits enables the button at once and needs no observing, as it can never be
        // scrolled.
        EXPECT_EQ(view->agreeEnabled, fits);
        EXPECT_EQ(view->observations, fits ? 0 : 1);
        if (!fits) {
            // One unit of scrolling is enough; the reader need not reach the end.
            view->position.y = -1;
            screen->textDidScroll();
            EXPECT_TRUE(view->agreeEnabled);
        }
    }
    // This screen has no view; agreeing needs just the delegate.
    const auto screen = facetta::PersonalInformationPolicyViewController::create();
    screen->setDelegate(container);
    screen->agree();
    ASSERT_EQ(container->requests.size(), 1U);
    EXPECT_EQ(container->requests[0].action,
              facetta::AuthorizationItemAction(facetta::authorization_action::policyAgree{}));
    // Even a refusal leads on to sign-up.
    container->answerLast(true);
    EXPECT_EQ(container->moves, std::vector{Move(TabItemIdentifier::signUp, TabItemIdentifier::policy)});

    const auto onboarding = facetta::OnboardingViewController::create();
    onboarding->setDelegate(container);
    onboarding->continueAction();
    // back() because the container still holds the move from the policy step.
    EXPECT_EQ(container->moves.back(), Move(TabItemIdentifier::policy, TabItemIdentifier::onboarding));
}

}  // namespace

namespace {

// The tab order must follow the order of the enum's cases, since steps and tabs are matched by
// position.
TEST(AuthorizationStoryboard, MakesTheContainerWithTheSevenStepsInOrder) {
    const auto container =
        facetta::initial<facetta::AuthorizationTabViewController>(facetta::Storyboard::authorization);
    ASSERT_TRUE(container);
    const auto& all = platform::RawValues<TabItemIdentifier>::allCases;
    EXPECT_EQ(container->stepIdentifiers(), std::vector<TabItemIdentifier>(all.begin(), all.end()));
    // Ends the test on a wrong count before the tabs are read by index. The first and the last are
    // checked by type.
    ASSERT_EQ(container->tabs().size(), all.size());
    EXPECT_TRUE(std::dynamic_pointer_cast<facetta::SignInViewController>(container->tabs()[0]));
    EXPECT_TRUE(std::dynamic_pointer_cast<facetta::RecoveryCodeViewController>(container->tabs()[6]));
    // A single step can also be made by its type, without the container.
    EXPECT_TRUE(
        facetta::provide<facetta::AuthenticationCodeViewController>(facetta::Storyboard::authorization));
}

}  // namespace
