/*
 * Drives the sign-in request handler with a fake account backend and records what comes out: the
 * answer, the analytics events and the alerts. The fixture sends an action from one thread, lets
 * the backend reply from another and waits for the answer. Sign-in and sign-up answer on the main
 * thread and leave one event each, while the code check and the recovery code answer elsewhere and
 * leave none. The later tests cover the text allowed into analytics, the order of alert and answer
 * after a password reset, and an action that needs no backend.
 */
#include <gtest/gtest.h>

#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "AccountTestSupport.h"
#include "ApplicationControllerFakes.h"
#include "FakeAccountBackend.h"
#include "acctora/UserService.h"
#include "codrel/ErrorResponse.h"
#include "codrel/MessageResponse.h"
#include "facetta/ApplicationPreferences.h"
#include "facetta/AuthorizationTabViewController.h"
#include "facetta/CoreEvent.h"
#include "facetta/UIAnalitycsManagement.h"
#include "platform/dispatch/MainLoop.h"
#include "tavrin/ApplicationAlert.h"
#include "tavrin/SignInRequestHandler.h"
#include "testbed/WaitFor.h"

namespace tavrin {
namespace {

namespace action = facetta::authorization_action;
using acctora::testing::FakeAccountBackend;
using facetta::AuthorizationErrorReason;
using facetta::CoreEvent;
using tavrin::testing::RecordingAnalytics;
using Errors = std::vector<platform::Error>;

class RecordingAlerts : public AlertShowing {
public:
    void showAlert(const ApplicationAlert& alert) override { shown.push_back(alert); }
    std::vector<ApplicationAlert> shown;
};

// Both optionals empty means success. An error may come without a reason, as when the server fails
// in a way that points to no input field.
struct Answer {
    std::optional<platform::Error> error;
    std::optional<AuthorizationErrorReason> reason;
    bool onMainThread = false;
};

class SignInRequestHandlerTest : public ::testing::Test {
protected:
    // Runs whatever is still on the main queue, so that work from an earlier test does not land in
    // the middle of this one.
    SignInRequestHandlerTest() { platform::MainLoop::drain(); }

    // Sends the request from a worker, as the sign-in screens do; the backend's answer comes on
    // yet another thread. Waits, running the main queue, until every answer has arrived.
    std::vector<Answer> request(const facetta::AuthorizationItemAction& action,
                                const std::function<void(FakeAccountBackend&)>& backendAnswers) {
        // The reply holds these shared pointers by value, so one that comes late, even after
        // request() has returned, still has a list and a mutex to use. The thread bodies may
        // capture by reference because they are joined here.
        auto answers = std::make_shared<std::vector<Answer>>();
        auto mutex = std::make_shared<std::mutex>();
        std::thread([&] {
            handler_->authorizationTabViewControllerDidRequest(
                *tabs_, action, [answers, mutex](auto error, auto reason) {
                    std::lock_guard lock(*mutex);
                    answers->push_back({std::move(error), reason, platform::MainLoop::isMainThread()});
                });
        }).join();
        // The sending thread is already joined, so the handler's call has returned before the
        // backend is told to reply.
        std::thread([&] { backendAnswers(*backend_); }).join();
        EXPECT_TRUE(testbed::waitFor([&] {
            // The reply may be running on another thread, so each look at the list takes the
            // mutex.
            std::lock_guard lock(*mutex);
            return !answers->empty();
        }));
        // The wait ends at the first answer. This extra run lets a second one queued on the main
        // loop arrive too, which gives the callers' check for exactly one answer its force.
        platform::MainLoop::drain();
        std::lock_guard lock(*mutex);
        return *answers;
    }

    acctora::testing::LoggedHome home_;
    std::shared_ptr<FakeAccountBackend> backend_ = std::make_shared<FakeAccountBackend>();
    // The same fake fills both backend parameters, so replies for either are set up in one place.
    // The handler below is built from this service and must stay declared after it.
    std::shared_ptr<acctora::UserService> userService_ =
        acctora::UserService::create(backend_, backend_, tessary::NetworkErrorHandler::create());
    std::shared_ptr<RecordingAnalytics> analytics_ = std::make_shared<RecordingAnalytics>();
    std::shared_ptr<RecordingAlerts> alerts_ = std::make_shared<RecordingAlerts>();
    std::shared_ptr<SignInRequestHandler> handler_ =
        SignInRequestHandler::create(userService_, analytics_, alerts_);
    std::shared_ptr<facetta::AuthorizationTabViewController> tabs_ =
        facetta::AuthorizationTabViewController::create();
};

platform::Error serverMessage(std::string message) {
    return platform::Error::from(
        codrel::ErrorResponse{.message = std::move(message), .name = std::nullopt, .code = 7, .status = 500});
}

TEST_F(SignInRequestHandlerTest, EachActionAnswersOnceOnItsQueueWithTheReasonAndItsAnalytics) {
    // Returns a function instead of replying at once, because the operation can be answered only
    // after request() has sent the action.
    const auto signedIn = [](const char* operation) {
        return [operation](FakeAccountBackend& backend) {
            backend.answer<parlon::User>(operation, acctora::testing::user("anna.lee@example.com"));
        };
    };
    // The backend refuses with two items, one for email and one for password; the handler must
    // fold them into a single wrongPasswordOrEmail error with the reason emailAndPassword.
    const auto refused = [](const char* operation) {
        return [operation](FakeAccountBackend& backend) {
            backend.answer<parlon::User>(operation,
                                         std::unexpected(Errors{acctora::testing::backendItem("email"),
                                                                acctora::testing::backendItem("password")}));
        };
    };
    // Each row pairs an action with the backend's reply and the expected outcome. Two rows give
    // the backend nothing to do: the password "short" and the empty recovery code must be turned
    // down without a reply, and if the handler waited for one, request() would time out.
    const struct {
        const char* name;
        facetta::AuthorizationItemAction action;
        std::function<void(FakeAccountBackend&)> backendAnswers;
        std::optional<acctora::AuthorizationError> error;
        std::optional<AuthorizationErrorReason> reason;
        bool onMainThread;
        std::vector<CoreEvent> events;
    } cases[] = {
        {"sign-in",
         action::login{"anna.lee@example.com", "secret-password"},
         signedIn("login"),
         std::nullopt,
         std::nullopt,
         true,
         {CoreEvent::loginSucceeded()}},
        {"refused sign-in",
         action::login{"anna.lee@example.com", "secret-password"},
         refused("login"),
         acctora::AuthorizationError::wrongPasswordOrEmail,
         AuthorizationErrorReason::emailAndPassword,
         true,
         {CoreEvent::loginFailed(
             std::string(acctora::description(acctora::AuthorizationError::wrongPasswordOrEmail)))}},
        {"sign-up",
         action::register_{"anna.lee@example.com", "secret-password"},
         signedIn("register"),
         std::nullopt,
         std::nullopt,
         true,
         {CoreEvent::signupSucceeded()}},
        {"sign-up with a short password",
         action::register_{"anna.lee@example.com", "short"},
         [](FakeAccountBackend&) {},
         acctora::AuthorizationError::incorrectPassword,
         AuthorizationErrorReason::password,
         true,
         {CoreEvent::signupFailed(
             std::string(acctora::description(acctora::AuthorizationError::incorrectPassword)))}},
        {"code check",
         action::otpCheck{"123456"},
         signedIn("otpCheck"),
         std::nullopt,
         std::nullopt,
         false,
         {}},
        {"empty recovery code",
         action::recoverCode{""},
         [](FakeAccountBackend&) {},
         acctora::AuthorizationError::wrongCode,
         AuthorizationErrorReason::locked,
         false,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All rows share one fixture, so events from the row before must go. Alerts are not
        // cleared, since no row may raise one.
        analytics_->events.clear();
        const auto answers = request(c.action, c.backendAnswers);
        ASSERT_EQ(answers.size(), 1u);
        const auto& answer = answers.front();
        EXPECT_EQ(answer.error.has_value(), c.error.has_value());
        // A mismatch in presence was reported just above without stopping the test, so both
        // optionals are tested again before they are read.
        if (c.error && answer.error) {
            // The cast gives null for an error of another type; the fatal check stops the test
            // before the next line dereferences it.
            ASSERT_NE(answer.error->as<acctora::AuthorizationError>(), nullptr);
            EXPECT_EQ(*answer.error->as<acctora::AuthorizationError>(), *c.error);
        }
        EXPECT_EQ(answer.reason, c.reason);
        EXPECT_EQ(answer.onMainThread, c.onMainThread);
        EXPECT_EQ(analytics_->events, c.events);
        EXPECT_TRUE(alerts_->shown.empty());
    }
}

TEST_F(SignInRequestHandlerTest, AFailedSignInReportsNoServerTextThatMayEchoTheAddress) {
    const auto echo = serverMessage("no account for anna.lee@example.com");
    // Confirms that the raw error text does contain the address. Without this, finding no address
    // in the event would prove nothing.
    ASSERT_NE(echo.description().find("anna.lee@example.com"), std::string::npos);
    const auto answers =
        request(action::login{"anna.lee@example.com", "secret-password"}, [&](FakeAccountBackend& backend) {
            backend.answer<parlon::User>("login", std::unexpected(Errors{echo}));
        });
    ASSERT_EQ(answers.size(), 1u);
    ASSERT_TRUE(answers.front().error);
    EXPECT_EQ(answers.front().reason, std::nullopt);
    ASSERT_EQ(analytics_->events.size(), 1u);
    // The event carries the error's domain and code joined by a space in place of the server's
    // message.
    EXPECT_EQ(analytics_->events.front(),
              CoreEvent::loginFailed(echo.domain() + " " + std::to_string(echo.code())));
    const auto payload = analytics_->events.front().payload();
    ASSERT_TRUE(payload);
    // Looks for the part before the @ alone, so an address with its domain cut off would still be
    // caught; the key is printed to show which field held it.
    for (const auto& [key, value] : *payload) EXPECT_EQ(value.find("anna.lee"), std::string::npos) << key;
}

TEST_F(SignInRequestHandlerTest, OnlyASucceededPasswordResetShowsTheAlertAndBeforeItsAnswer) {
    const struct {
        const char* name;
        bool succeeds;
    } cases[] = {{"refused", false}, {"sent", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        alerts_->shown.clear();
        // The right count is 0 or 1, so 99 can match neither, and a value that was never set fails
        // the final check.
        std::size_t alertsAtAnswer = 99;
        auto answers = std::make_shared<std::vector<bool>>();
        std::thread([&] {
            // Calls the handler directly instead of through request(), because the number of
            // alerts has to be read inside the reply itself.
            handler_->authorizationTabViewControllerDidRequest(
                *tabs_, action::restorePassword{"anna.lee@example.com"}, [&, answers](auto error, auto) {
                    // Read at the moment of the answer, this fixes the order: in the "sent" case
                    // it must already be 1, and an alert shown after the reply would leave it at
                    // 0.
                    alertsAtAnswer = alerts_->shown.size();
                    answers->push_back(error.has_value());
                });
        }).join();
        std::thread([&] {
            if (c.succeeds) {
                backend_->answer<codrel::MessageResponse>("forgotPassword", codrel::MessageResponse{});
            } else {
                backend_->answer<codrel::MessageResponse>("forgotPassword",
                                                          std::unexpected(Errors{serverMessage("busy")}));
            }
        }).join();
        ASSERT_TRUE(testbed::waitFor([&] { return !answers->empty(); }));
        // Each entry says whether an error came, the opposite of succeeds: the "refused" case
        // gives {true} and "sent" gives {false}.
        EXPECT_EQ(*answers, std::vector<bool>{!c.succeeds});
        const auto expected =
            c.succeeds
                ? std::vector<ApplicationAlert>{ApplicationAlert::resetPassword("anna.lee@example.com")}
                : std::vector<ApplicationAlert>{};
        EXPECT_EQ(alerts_->shown, expected);
        EXPECT_EQ(alertsAtAnswer, expected.size());
    }
}

TEST_F(SignInRequestHandlerTest, AgreeingToThePolicyMarksTheOnboardingAndNeverReachesTheBackend) {
    // The flag must start unset, or the last check would pass without the handler having done
    // anything.
    ASSERT_FALSE(facetta::ApplicationPreferences().isOnboardingPresented());
    const auto answers = request(action::policyAgree{}, [](FakeAccountBackend&) {});
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_FALSE(answers.front().error);
    EXPECT_EQ(answers.front().reason, std::nullopt);
    EXPECT_TRUE(backend_->calls().empty());
    // A newly built preferences object reads the flag, so it must have been stored and not just
    // kept inside the handler.
    EXPECT_TRUE(facetta::ApplicationPreferences().isOnboardingPresented());
}

}  // namespace
}  // namespace tavrin
