/*
 * Checks the user service from input checks to stored user, and the phone token validator's
 * countdown. Most tests start an operation on the service, see which request reached the
 * FakeAccountBackend, answer it, and then compare the completion, the stored user, the reported
 * errors and the log. Observers, callbacks and completions write into one event list where their
 * relative order matters. The validator tests run on a virtual clock instead of a backend.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AccountTestSupport.h"
#include "FakeAccountBackend.h"
#include "acctora/UserService.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/ScopedVirtualClock.h"
#include "tessary/Scheduler.h"
#include "testbed/Recorder.h"

namespace {

using acctora::AuthorizationError;
using acctora::UserService;
using acctora::testing::backendItem;
using acctora::testing::connectionError;
using acctora::testing::FakeAccountBackend;
using acctora::testing::user;
using Errors = std::vector<platform::Error>;

// Gives nullopt both for no error and for an error of another type, so comparing with an expected
// AuthorizationError fails in either case.
std::optional<AuthorizationError> authorizationErrorOf(const std::optional<platform::Error>& error) {
    if (!error || error->as<AuthorizationError>() == nullptr) return std::nullopt;
    return *error->as<AuthorizationError>();
}

// Writes into a shared list what it hears, with whether a user was readable at that moment.
class ListeningObserver : public acctora::UserServiceObserver {
public:
    explicit ListeningObserver(std::function<void(bool)> heard) : heard_(std::move(heard)) {}
    // Forwards synchronously, so the function can read the service's state as it is during the
    // notification.
    void userService(UserService&, bool available) override { heard_(available); }

private:
    std::function<void(bool)> heard_;
};

// Members are built in declaration order: the service needs the backend and the error handler, so
// both stand above it. Moving service_ up would pass null pointers to create.
class UserServiceTest : public testing::Test {
protected:
    void SetUp() override {
        // The service exists by now, but it shares this handler object, so a handler set here
        // still receives its errors.
        errorHandler_->setHandler([this](const platform::Error& error) { reported_.push_back(error); });
    }

    // The same fake is passed for both backend parameters, so requests made through either land in
    // one ordered call list.
    std::shared_ptr<UserService> makeService() { return UserService::create(backend_, backend_, errorHandler_); }

    // Declared first, so it is in place before the service is created and is destroyed after it.
    // Tests read the written log from it.
    acctora::testing::LoggedHome home_;
    std::shared_ptr<FakeAccountBackend> backend_ = std::make_shared<FakeAccountBackend>();
    std::shared_ptr<tessary::NetworkErrorHandler> errorHandler_ = tessary::NetworkErrorHandler::create();
    std::vector<platform::Error> reported_;
    std::vector<std::string> events_;
    std::shared_ptr<UserService> service_ = makeService();
    // Records the flag from the notice next to what the service really holds. A notice sent before
    // the user was stored would read "observer true none".
    std::shared_ptr<ListeningObserver> observer_ = std::make_shared<ListeningObserver>([this](bool available) {
        events_.push_back(std::string("observer ") + (available ? "true" : "false") +
                          (service_->user() ? " stored" : " none"));
    });
};

TEST_F(UserServiceTest, ASuccessfulLoginStoresThenTellsObserversThenCallbacksThenCompletes) {
    // The observer, both callbacks and the completion append to the same list, so the comparison
    // below fixes the order between them as well as the order of the two callbacks.
    service_->addObserver(observer_);
    service_->on(UserService::Callback::obtainNewUser, [this] { events_.push_back("obtainNewUser"); });
    service_->on(UserService::Callback::obtainNewUser, [this] { events_.push_back("obtainNewUser 2"); });
    service_->login("anna.lee@example.com", "secret-password", [this](bool success, std::optional<platform::Error> error) {
        events_.push_back(std::string("completion ") + (success ? "true" : "false") + (error ? " error" : ""));
    });
    // Checked before the answer: the request is already out, with the e-mail and password passed
    // on unchanged.
    EXPECT_EQ(backend_->calls(), (std::vector<FakeAccountBackend::Call>{
                                     {"login", {"anna.lee@example.com", "secret-password"}}}));
    // The completion runs inside this call, so the events can be compared right after it.
    ASSERT_TRUE(backend_->answer<parlon::User>("login", user("anna.lee@example.com")));
    EXPECT_EQ(events_, (std::vector<std::string>{"observer true stored", "obtainNewUser", "obtainNewUser 2",
                                                 "completion true"}));
    EXPECT_EQ(service_->email(), "anna.lee@example.com");
    EXPECT_TRUE(service_->isUserAvailiable());
}

TEST_F(UserServiceTest, AFailedSignInReportsEveryErrorAndCompletesWithTheTranslation) {
    std::optional<platform::Error> received;
    service_->login("anna.lee@example.com", "secret-password",
                    [&](bool success, std::optional<platform::Error> error) {
                        EXPECT_FALSE(success);
                        received = std::move(error);
                    });
    // One failure carries two errors. Both must reach the error handler, while the caller gets a
    // single translated error, wrongPasswordOrEmail.
    backend_->answer<parlon::User>("login", std::unexpected(Errors{backendItem("email"), backendItem("password")}));
    EXPECT_EQ(authorizationErrorOf(received), AuthorizationError::wrongPasswordOrEmail);
    EXPECT_EQ(reported_.size(), 2u);
    EXPECT_FALSE(service_->isUserAvailiable());
}

TEST_F(UserServiceTest, InputThatFailsItsCheckSendsNoRequest) {
    // Each row breaks one rule and names the error it must give. Two empty fields have an error of
    // their own instead of a length error. Passwords of 7 and 51 characters are refused, while 8
    // characters are sent in the released-service test. An otpCheck code of 5 characters is
    // refused, but 6 and 7 are sent; otpRecover refuses an empty code and sends a single
    // character. A phone sign-in with no token yet counts as an expired code.
    const struct {
        const char* name;
        std::function<void(UserService&, UserService::Completion)> call;
        AuthorizationError expected;
    } cases[] = {
        {"login, both empty", [](UserService& s, auto done) { s.login("", "", done); },
         AuthorizationError::emailAndPasswordEmpty},
        {"login, 7 characters", [](UserService& s, auto done) { s.login("a@b.cd", "1234567", done); },
         AuthorizationError::incorrectPassword},
        {"login, 51 characters",
         [](UserService& s, auto done) { s.login("a@b.cd", std::string(51, 'x'), done); },
         AuthorizationError::longPassword},
        {"register, bad e-mail", [](UserService& s, auto done) { s.register_("anna", "12345678", done); },
         AuthorizationError::incorrectEmail},
        {"otp check, 5 characters", [](UserService& s, auto done) { s.otpCheck("12345", done); },
         AuthorizationError::wrongCode},
        {"otp recover, empty", [](UserService& s, auto done) { s.otpRecover("", done); }, AuthorizationError::wrongCode},
        {"forgot password, empty", [](UserService& s, auto done) { s.forgotPassword("", done); },
         AuthorizationError::emailEmpty},
        {"phone sign-in before a code", [](UserService& s, auto done) { s.phoneSignIn("123456", done); },
         AuthorizationError::phoneCodeExpired},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<bool, std::optional<AuthorizationError>>> completions;
        // The completion has to run before the call returns, since nothing answers the fake here.
        // Collecting into a vector also catches a completion that runs twice.
        c.call(*service_, [&](bool success, std::optional<platform::Error> error) {
            completions.emplace_back(success, authorizationErrorOf(error));
        });
        EXPECT_EQ(completions, (std::vector<std::pair<bool, std::optional<AuthorizationError>>>{{false, c.expected}}));
    }
    // Checked once after the loop: a request from any of the rows would show here.
    EXPECT_TRUE(backend_->calls().empty());

    // The lengths at which a request is sent, exactly as given.
    service_->otpCheck("1234567", nullptr);
    service_->otpRecover("1", nullptr);
    EXPECT_EQ(backend_->calls(),
              (std::vector<FakeAccountBackend::Call>{{"otpCheck", {"1234567"}}, {"otpRecover", {"1"}}}));
}

TEST_F(UserServiceTest, OtpRecoverStoresAndNotifiesButRunsNoNewUserCallback) {
    service_->addObserver(observer_);
    // Registered to show that it stays silent: a run would add a second entry after the
    // observer's. A login, by contrast, does run this callback.
    service_->on(UserService::Callback::obtainNewUser, [this] { events_.push_back("obtainNewUser"); });
    bool completed = false;
    service_->otpRecover("1", [&](bool success, std::optional<platform::Error>) { completed = success; });
    backend_->answer<parlon::User>("otpRecover", user("a@b.cd"));
    EXPECT_TRUE(completed);
    EXPECT_EQ(events_, (std::vector<std::string>{"observer true stored"}));
}

TEST_F(UserServiceTest, PhoneSignInSendsTheTokenOfTheLastCode) {
    bool sent = false;
    service_->sendCode("+4915112345678", [&](bool success, std::optional<platform::Error>) { sent = success; });
    // Answering the code request is what gives the validator its token; the sign-in below takes no
    // token argument and relies on this one.
    backend_->answer<parlon::PhoneVerificationResponse>(
        "verifyPhoneNumber", parlon::PhoneVerificationResponse{.token = "phone-token", .phone = "+4915112345678",
                                                               .nextRequestTimeout = 60, .tokenTTL = 300});
    ASSERT_TRUE(sent);
    EXPECT_EQ(service_->phoneTokenValidator().token(), "phone-token");
    bool signedIn = false;
    service_->phoneSignIn("654321", [&](bool success, std::optional<platform::Error>) { signedIn = success; });
    backend_->answer<parlon::User>("loginWithPhone", user("a@b.cd"));
    EXPECT_TRUE(signedIn);
    // The arguments are the stored token and then the code typed by the user, so a sign-in that
    // sent the phone number or an old token would fail here.
    EXPECT_EQ(backend_->calls().back(), (FakeAccountBackend::Call{"loginWithPhone", {"phone-token", "654321"}}));
}

TEST_F(UserServiceTest, InvalidateTellsObserversFalseBeforeLogoutAndRunsItsCallbacksLast) {
    // update stores a user without a request, so the call count used below starts at zero.
    service_->update(user("a@b.cd"));
    // The number of recorded calls serves as a clock. Zero at the notice means logout has not been
    // sent yet; one in the callback means it has.
    auto observer = std::make_shared<ListeningObserver>([this](bool available) {
        events_.push_back(std::string("observer ") + (available ? "true" : "false") + " after " +
                          std::to_string(backend_->calls().size()) + " calls");
    });
    service_->addObserver(observer);
    service_->on(UserService::Callback::invalidate, [this] {
        events_.push_back("invalidate after " + std::to_string(backend_->calls().size()) + " calls");
    });
    service_->invalidate();
    EXPECT_EQ(events_, (std::vector<std::string>{"observer false after 0 calls", "invalidate after 1 calls"}));
    EXPECT_EQ(backend_->operations(), (std::vector<std::string>{"logout"}));
    EXPECT_FALSE(service_->user());
}

TEST_F(UserServiceTest, ProvideUserWithoutUserAndAFailingBackendGivesNothingAndLogs) {
    service_->addObserver(observer_);
    std::vector<std::optional<parlon::User>> provided;
    // With no user stored this has to ask the backend, so the function is not called until "me" is
    // answered.
    service_->provideUser([&](std::optional<parlon::User> user) { provided.push_back(std::move(user)); });
    backend_->answer<parlon::User>("me", std::unexpected(Errors{connectionError()}));
    // A failure still calls the function exactly once, with no user, so a waiting caller is not
    // left hanging.
    ASSERT_EQ(provided.size(), 1u);
    EXPECT_FALSE(provided[0]);
    EXPECT_FALSE(service_->user());
    // Observers are told false even though there was no user before the request either.
    EXPECT_EQ(events_, (std::vector<std::string>{"observer false none"}));
    EXPECT_EQ(reported_.size(), 1u);
    EXPECT_NE(home_.log().find("[UserService]: provide user: "), std::string::npos) << home_.log();

    // A cached user answers without a request.
    service_->update(user("a@b.cd"));
    service_->provideUser([&](std::optional<parlon::User> user) { provided.push_back(std::move(user)); });
    // The value must be there as soon as provideUser returns, and the assertion also guards the
    // access on the next line. The operation list still holds the single "me" from before, which
    // shows that the second call sent nothing.
    ASSERT_TRUE(provided.back());
    EXPECT_EQ(provided.back()->email, "a@b.cd");
    EXPECT_EQ(backend_->operations(), (std::vector<std::string>{"me"}));
}

TEST_F(UserServiceTest, ReloadUserWithAUserCompletesBeforeTheBackendAnswers) {
    service_->update(user("a@b.cd"));
    std::vector<bool> completions;
    // A stored user is enough to complete with true at once; the request still goes out to refresh
    // it.
    service_->reloadUser([&](bool success) { completions.push_back(success); });
    EXPECT_EQ(completions, std::vector<bool>{true});
    backend_->answer<parlon::User>("me", std::unexpected(Errors{connectionError()}));
    // The late answer must not run the completion again: the list keeps its one entry.
    EXPECT_EQ(completions, std::vector<bool>{true});
    EXPECT_EQ(service_->email(), "a@b.cd");  // kept on failure
    // Unlike a failed provideUser, a failed reload with a user at hand is logged but not passed to
    // the error handler.
    EXPECT_TRUE(reported_.empty());
    EXPECT_NE(home_.log().find("[UserService]: reload user: "), std::string::npos);
}

TEST_F(UserServiceTest, AReleasedServiceOnlyCompletes) {
    // The defaults describe a completion that has not run, which is the expected outcome of the
    // dropped case.
    struct Completed {
        bool called = false;
        bool success = false;
        bool withError = false;
    };
    using Start = std::function<void(UserService&, UserService::Completion)>;
    using Answer = std::function<void(FakeAccountBackend&, bool succeed)>;
    // Builds the answering step for operations that return a user. The operation pointer is
    // captured as it is, which works because the callers pass string literals.
    const auto userAnswer = [](const char* operation) -> Answer {
        return [operation](FakeAccountBackend& backend, bool succeed) {
            if (succeed) {
                backend.answer<parlon::User>(operation, user("a@b.cd"));
            } else {
                backend.answer<parlon::User>(operation, std::unexpected(Errors{backendItem("password")}));
            }
        };
    };
    // The same for operations that return a message. It has to be separate because the fake casts
    // the held completion to the exact result type.
    const auto messageAnswer = [](const char* operation) -> Answer {
        return [operation](FakeAccountBackend& backend, bool succeed) {
            if (succeed) {
                backend.answer<codrel::MessageResponse>(operation, codrel::MessageResponse{.message = "ok"});
            } else {
                backend.answer<codrel::MessageResponse>(operation, std::unexpected(Errors{backendItem("password")}));
            }
        };
    };
    // The expected values read called, success, with error. Sign-in and forgot-password failures
    // complete with false and no error, while a failed password reset still delivers one: {true,
    // false, true}. Sending a code does not complete at all, although its backend answer is a
    // success.
    const struct {
        const char* name;
        Start start;
        Answer answer;
        bool succeed;
        Completed expected;
    } cases[] = {
        {"login success", [](UserService& s, auto done) { s.login("a@b.cd", "12345678", done); }, userAnswer("login"),
         true, {true, true, false}},
        {"login failure", [](UserService& s, auto done) { s.login("a@b.cd", "12345678", done); }, userAnswer("login"),
         false, {true, false, false}},
        {"register failure", [](UserService& s, auto done) { s.register_("a@b.cd", "12345678", done); },
         userAnswer("register"), false, {true, false, false}},
        {"otp check success", [](UserService& s, auto done) { s.otpCheck("123456", done); }, userAnswer("otpCheck"),
         true, {true, true, false}},
        {"otp recover failure", [](UserService& s, auto done) { s.otpRecover("1", done); }, userAnswer("otpRecover"),
         false, {true, false, false}},
        {"forgot password failure", [](UserService& s, auto done) { s.forgotPassword("a@b.cd", done); },
         messageAnswer("forgotPassword"), false, {true, false, false}},
        {"forgot password success", [](UserService& s, auto done) { s.forgotPassword("a@b.cd", done); },
         messageAnswer("forgotPassword"), true, {true, true, false}},
        {"reset password failure: as usual", [](UserService& s, auto done) { s.resetPassword("12345678", done); },
         messageAnswer("resetPassword"), false, {true, false, true}},
        {"reset password success", [](UserService& s, auto done) { s.resetPassword("12345678", done); },
         messageAnswer("resetPassword"), true, {true, true, false}},
        {"send code: dropped", [](UserService& s, auto done) { s.sendCode("+491", done); },
         [](FakeAccountBackend& backend, bool) {
             backend.answer<parlon::PhoneVerificationResponse>(
                 "verifyPhoneNumber", parlon::PhoneVerificationResponse{.token = "t", .phone = "+491"});
         },
         true, {false, false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new backend and service per row keep held calls and stored state from one row out of
        // the next. The error handler is shared, so one check after the loop covers every row.
        auto backend = std::make_shared<FakeAccountBackend>();
        auto service = UserService::create(backend, backend, errorHandler_);
        Completed completed;
        c.start(*service, [&](bool success, std::optional<platform::Error> error) {
            completed = {true, success, error.has_value()};
        });
        // Drops the test's reference while the request is still held, so the answer below arrives
        // after the service has been given up. Swapping these two lines would test an ordinary
        // request.
        service.reset();
        c.answer(*backend, c.succeed);
        EXPECT_EQ(completed.called, c.expected.called);
        EXPECT_EQ(completed.success, c.expected.success);
        EXPECT_EQ(completed.withError, c.expected.withError);
    }
    // The failing rows answer with an error that a living service would report; after release none
    // of them may reach the handler.
    EXPECT_TRUE(reported_.empty());

    // A phone sign-in answers false whatever the backend says.
    for (const bool succeed : {true, false}) {
        auto backend = std::make_shared<FakeAccountBackend>();
        auto service = UserService::create(backend, backend, errorHandler_);
        // Without a token the sign-in would fail its own check with phoneCodeExpired and send
        // nothing, so there would be no request to answer.
        service->phoneTokenValidator().setToken("t", 300);
        // Empty until the completion runs, which keeps "not called" apart from the expected pair
        // of false and false.
        std::optional<std::pair<bool, bool>> completed;
        service->phoneSignIn("123456", [&](bool success, std::optional<platform::Error> error) {
            completed.emplace(success, error.has_value());
        });
        service.reset();
        userAnswer("loginWithPhone")(*backend, succeed);
        // A successful answer gives the same pair as a failed one, unlike login, which completes
        // with true after release.
        EXPECT_EQ(completed, (std::pair<bool, bool>{false, false})) << succeed;
    }
}

TEST_F(UserServiceTest, AccountNameCapitalisesThePartBeforeTheAt) {
    // The first letter of a word is raised and the rest lowered. A space starts a new word but a
    // dot does not: "mary ann" gives "Mary Ann", while "first.LAST" gives "First.last". An empty
    // e-mail and a missing user both give an empty name.
    const struct {
        std::optional<std::string> email;
        const char* expected;
    } cases[] = {
        {"first.LAST@example.com", "First.last"},
        {"anna.LEE@example.com", "Anna.lee"},
        {"mary ann@example.com", "Mary Ann"},
        {"", ""},
        {std::nullopt, ""},
    };
    for (const auto& c : cases) {
        // Passing nullopt clears the user left by the row before, so the last row really runs
        // without one.
        service_->update(c.email ? std::optional(user(*c.email)) : std::nullopt);
        EXPECT_EQ(service_->accountName(), c.expected) << c.email.value_or("no user");
    }
}

TEST_F(UserServiceTest, OnlyConfirmOneIsConfirmed) {
    // No user is stored yet, and that counts as not confirmed.
    EXPECT_FALSE(service_->isConfirmed());
    // The value 2 shows that the check is for exactly 1 and not for any value other than zero.
    service_->update(user("a@b.cd", 2));
    EXPECT_FALSE(service_->isConfirmed());
    service_->update(user("a@b.cd", 1));
    EXPECT_TRUE(service_->isConfirmed());
}

}  // namespace

namespace {

// Uses a recorder instead of a plain vector because the expiry comes through the countdown queue,
// and the test has to be able to wait for it.
class TokenEvents : public acctora::PhoneTokenValidatorObserver {
public:
    void phoneTokenValidatorDidExpireToken(acctora::PhoneTokenValidator&) override { events.record("expired"); }
    void phoneTokenValidatorDidUpdateToken(acctora::PhoneTokenValidator&) override { events.record("updated"); }
    testbed::Recorder<std::string> events;
};

TEST(PhoneTokenValidatorTest, ATokenStaysUnlessACountdownSchedulerEndsItAfterItsLifetime) {
    // Time moves when the test advances it, so a lifetime of 300 seconds passes without real
    // waiting.
    platform::ScopedVirtualClock clock;
    const auto queue = platform::DispatchQueue::serial("phone token countdown");
    // The rows differ in whether a scheduler is set. Without one the token outlives its lifetime
    // and just the update is heard; with one the token is gone and the expiry follows the update.
    const struct {
        const char* name;
        bool withScheduler;
        std::optional<std::string> tokenAfter;
        std::vector<std::string> events;
    } cases[] = {
        {"no scheduler: no expiry", false, "token", {"updated"}},
        {"a scheduler ends it", true, std::nullopt, {"updated", "expired"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto validator = acctora::PhoneTokenValidator::create();
        auto observer = std::make_shared<TokenEvents>();
        validator->observiationHandler().addObserver(observer);
        // Set before setToken, so the scheduler is there when the token's lifetime begins.
        if (c.withScheduler) validator->setCountdownScheduler(tessary::Scheduler::create(queue));
        validator->setToken("token", 300);
        // The two advances fall on either side of the 300 seconds: 299 is still inside, and 299 +
        // 2 = 301 is past the end.
        clock.advance(std::chrono::seconds(299));
        // An empty block run with sync on a serial queue returns after the work queued before it.
        // An expiry that came too early would therefore show in the next check.
        queue->sync([] {});
        EXPECT_EQ(validator->token(), "token");
        clock.advance(std::chrono::seconds(2));
        // Waits for the update and the expiry. Without a scheduler a second event is not expected,
        // so waiting for two would fail that row.
        if (c.withScheduler) {
            ASSERT_TRUE(observer->events.waitForCount(2));
        }
        // Drains the queue in both rows, so that in the row without a scheduler an unexpected
        // expiry already queued would be seen too.
        queue->sync([] {});
        EXPECT_EQ(validator->token(), c.tokenAfter);
        EXPECT_EQ(observer->events.values(), c.events);
    }
}

}  // namespace
