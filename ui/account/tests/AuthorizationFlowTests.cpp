/*
 * Drives the tabbed authorization container through stand-alone steps and checks what it shows,
 * reports and passes on. The fixture registers one recording step per identifier and loads the
 * container; a test then moves between steps, swaps the analytics sink or sends a request, and
 * reads the outcome back from the container, the steps or the recorded events. Requests are
 * answered by a delegate that notes which thread it was called on, so that test has to wait for
 * its answer instead of reading it straight after the call. The last test needs no container and
 * checks the text that describes an action.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "facetta/AuthorizationTabViewController.h"
#include "facetta/CoreEvent.h"
#include "facetta_testing/RecordingAnalytics.h"
#include "platform/dispatch/MainLoop.h"
#include "testbed_desktop/WaitForUi.h"

namespace {

using facetta::AuthorizationItemAction;
using facetta::AuthorizationTabViewController;
using facetta::CoreEvent;
using facetta::TabItemIdentifier;
namespace action = facetta::authorization_action;

// The fixture and the rows that use any follow this list, so a new identifier gets a step and
// enters those rows by itself. The hand-written source lists in the move test do not grow with it.
constexpr auto kSteps = platform::RawValues<TabItemIdentifier>::allCases;

// A step that keeps what the container hands it.
class RecordingStep : public pantrel::ViewController, public facetta::AuthorizationItem {
public:
    std::string_view typeName() const override { return "RecordingStep"; }
    std::weak_ptr<facetta::AuthorizationItemDelegate> delegate() const override { return delegate_; }
    void setDelegate(std::weak_ptr<facetta::AuthorizationItemDelegate> delegate) override {
        delegate_ = delegate;
    }
    std::weak_ptr<facetta::UIAnalitycsManagement> analyticsManager() const override { return analytics_; }
    void setAnalyticsManager(std::weak_ptr<facetta::UIAnalitycsManagement> manager) override {
        analytics_ = manager;
    }

private:
    // Both references are weak, so a step keeps neither the container nor the sink alive, and a
    // test can tell a live one from one that was taken away.
    std::weak_ptr<facetta::AuthorizationItemDelegate> delegate_;
    std::weak_ptr<facetta::UIAnalitycsManagement> analytics_;
};

// The program: answers every request on the thread it is called on, recording it.
class WorkerDelegate : public facetta::AuthorizationTabViewControllerDelegate {
public:
    void authorizationTabViewControllerDidRequest(AuthorizationTabViewController&,
                                                  const AuthorizationItemAction& action,
                                                  facetta::AuthorizationCompletion completion) override {
        // All three fields are written before completion runs, because completion fulfils the
        // promise the test waits on. The received action is a plain optional without a lock, so
        // that order is what lets the test's thread read it afterwards.
        onMainThread = platform::MainLoop::isMainThread();
        received = action;
        ++calls;
        completion(std::nullopt, facetta::AuthorizationErrorReason::locked);
    }
    // Starts as true so that a request that never arrives cannot pass for one that came off the
    // main thread.
    std::atomic<bool> onMainThread{true};
    std::optional<AuthorizationItemAction> received;
    std::atomic<int> calls{0};
};

class AuthorizationFlow : public ::testing::Test {
protected:
    void SetUp() override {
        container = AuthorizationTabViewController::create();
        // The steps go in before viewDidLoad, so the container loads with its full set and the
        // tests start from a loaded state.
        for (const TabItemIdentifier identifier : kSteps) {
            steps[identifier] = std::make_shared<RecordingStep>();
            container->addStep(identifier, steps[identifier]);
        }
        container->viewDidLoad();
    }

    std::shared_ptr<AuthorizationTabViewController> container;
    std::map<TabItemIdentifier, std::shared_ptr<RecordingStep>> steps;
    // Created here but not attached: a test that wants events calls setAnalyticsManager itself,
    // which leaves the test without a sink truly without one.
    std::shared_ptr<facetta_testing::RecordingAnalytics> analytics =
        std::make_shared<facetta_testing::RecordingAnalytics>();
};

TEST_F(AuthorizationFlow, EveryMoveSlidesAndReportsAsItsTargetAndSourceSay) {
    using T = TabItemIdentifier;
    struct Row {
        T to;
        std::vector<T> from;
        facetta::TransitionOptions options;
        std::vector<CoreEvent> events;
    };
    // These lists leave out the source that has a row of its own, and also the target itself. The
    // any rows do include a move from a step to itself.
    const std::vector<T> notPolicy{T::signIn, T::resetPassword, T::onboarding, T::otpCheck, T::recoverCode};
    const std::vector<T> notRecover{T::signIn, T::signUp, T::resetPassword, T::onboarding, T::policy};
    const std::vector<T> any(kSteps.begin(), kSteps.end());
    const Row rows[] = {
        {T::signIn, any, facetta::transitionSlideBackward, {CoreEvent::loginShown()}},
        {T::signUp,
         {T::policy},
         facetta::transitionSlideBackward,
         {CoreEvent::protectYourDataClicked(), CoreEvent::signupShown()}},
        {T::signUp, notPolicy, facetta::transitionSlideForward, {CoreEvent::signupShown()}},
        {T::resetPassword, any, facetta::transitionSlideForward, {}},
        {T::onboarding, any, facetta::transitionCrossfade, {}},
        {T::policy, any, facetta::transitionSlideBackward, {}},
        {T::otpCheck, {T::recoverCode}, facetta::transitionSlideForward, {}},
        {T::otpCheck, notRecover, facetta::transitionSlideBackward, {}},
        {T::recoverCode, any, facetta::transitionSlideBackward, {}},
    };
    container->setAnalyticsManager(analytics);
    // The recorder keeps every event since the sink was set, so this counts those already checked.
    // The first move to signIn takes it from 0 to 1; the move from policy to signUp adds two, the
    // click before the shown event.
    std::size_t sent = 0;
    for (const Row& row : rows) {
        for (const T from : row.from) {
            SCOPED_TRACE(std::string(rawValue(from)) + " → " + std::string(rawValue(row.to)));
            // The source is only an argument: the container still stands on the target of the
            // previous move, so the expected slide and events must follow from the two values
            // passed here.
            container->move(row.to, from);
            EXPECT_EQ(container->transitionOptions, row.options);
            EXPECT_EQ(container->selectedStep(), row.to);
            const auto events = analytics->events();
            // Fatal on purpose, since the comparison below reads row.events.size() entries from
            // position sent and would run past the end of a shorter list.
            ASSERT_EQ(events.size(), sent + row.events.size());
            EXPECT_TRUE(std::equal(row.events.begin(), row.events.end(), events.begin() + sent));
            sent = events.size();
        }
    }
}

TEST_F(AuthorizationFlow, WithoutASinkStepsStillMove) {
    container->move(TabItemIdentifier::signUp, TabItemIdentifier::signIn);
    EXPECT_EQ(container->selectedStep(), TabItemIdentifier::signUp);
}

// A move to signIn reports loginShown, while starting the story on the same step must report
// nothing.
TEST_F(AuthorizationFlow, StartStoryPicksTheFirstStepSilently) {
    container->setAnalyticsManager(analytics);
    container->startStory(true);
    EXPECT_EQ(container->selectedStep(), TabItemIdentifier::onboarding);
    container->startStory(false);
    EXPECT_EQ(container->selectedStep(), TabItemIdentifier::signIn);
    EXPECT_TRUE(analytics->events().empty());
}

TEST_F(AuthorizationFlow, LoadedContainerIsEveryStepsDelegateAndTheSinkReachesAllOfThem) {
    container->setAnalyticsManager(analytics);
    for (const auto& [identifier, step] : steps) {
        EXPECT_EQ(step->delegate().lock(), container) << rawValue(identifier);
        EXPECT_EQ(step->analyticsManager().lock(), analytics) << rawValue(identifier);
    }
    EXPECT_EQ(container->scale, 0.8);
    // The fixture still owns the recorder, so an expired pointer below means the step was handed
    // the empty one, not that the sink has died.
    container->setAnalyticsManager({});
    for (const auto& [identifier, step] : steps) EXPECT_TRUE(step->analyticsManager().expired());
}

TEST_F(AuthorizationFlow, RequestsReachTheProgramOffTheGuiThreadWithTheAnswerUnchanged) {
    auto program = std::make_shared<WorkerDelegate>();
    container->setDelegate(program);
    std::promise<std::optional<facetta::AuthorizationErrorReason>> answered;
    container->request(action::login{"user@tavrin.test", "secret"}, [&](auto error, auto reason) {
        EXPECT_FALSE(error);
        answered.set_value(reason);
    });
    auto answer = answered.get_future();
    // The wait runs no event loop, so the answer has to arrive without a turn of this thread's
    // queue. The limit turns a lost answer into a failure instead of a hang.
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(answer.get(), facetta::AuthorizationErrorReason::locked);
    EXPECT_FALSE(program->onMainThread);
    EXPECT_EQ(program->received, (AuthorizationItemAction{action::login{"user@tavrin.test", "secret"}}));
}

// The comparison is for the whole text, so an address, password or code added to a description
// fails here.
TEST(AuthorizationItemAction, DescribeNamesTheCaseAndNoPayload) {
    const std::pair<AuthorizationItemAction, std::string_view> cases[] = {
        {action::login{"user@tavrin.test", "secret"}, "login"},
        {action::register_{"user@tavrin.test", "secret"}, "register"},
        {action::restorePassword{"user@tavrin.test"}, "restorePassword"},
        {action::otpCheck{"123456"}, "otpCheck"},
        {action::recoverCode{"abcdef"}, "recoverCode"},
        {action::policyAgree{}, "policyAgree"},
    };
    for (const auto& [value, name] : cases) EXPECT_EQ(facetta::describe(value), name);
}

}  // namespace
