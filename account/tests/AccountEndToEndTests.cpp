// The account services over the real backend client, speaking TLS with pinning to the fake
// backend on loopback; tokens and the cached user's key in a private keyring.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ExecutorTestSupport.h"
#include "acctora/AccountAuthenticationService.h"
#include "acctora/DeviceInformationService.h"
#include "acctora/SessionService.h"
#include "acctora/UpdateInformationService.h"
#include "acctora/UserService.h"
#include "bedrune/KeychainManager.h"
#include "parlon/NetworkEngine.h"
#include "platform/power/PowerEventSource.h"
#include "platform_keychain_testing/KeyringTest.h"
#include "testbed/FakeBackend.h"
#include "testbed/FakeTokenIssuer.h"
#include "testbed/PinnedBackendBundle.h"
#include "testbed/Recorder.h"

namespace {

using acctora::AuthorizationError;
using acctora::UserService;
using testbed::FakeAnswer;

constexpr const char* kEmail = "anna.lee@example.com";
constexpr const char* kPassword = "correct-horse-battery";

// The defaults describe a failure without an error, which is also what run returns when no
// completion arrives.
struct Outcome {
    bool success = false;
    std::optional<platform::Error> error;
};

// Gives nothing both when there is no error and when the error is of another type, so comparing
// the result with an expected case fails in either situation.
std::optional<AuthorizationError> authorizationErrorOf(const Outcome& outcome) {
    if (!outcome.error || outcome.error->as<AuthorizationError>() == nullptr) return std::nullopt;
    return *outcome.error->as<AuthorizationError>();
}

// Builds a refusal with a single item in its errors array. The status is used three times: as the
// item's code, as its status and as the status of the answer itself, so 423 here reads as 423
// wherever the client looks.
FakeAnswer errorAnswer(const char* name, int status, std::vector<std::pair<std::string, std::string>> headers = {}) {
    auto answer = FakeAnswer::json(
        {{"errors", nlohmann::json::array({{{"message", "refused"}, {"name", name}, {"code", status}, {"status", status}}})}},
        status);
    answer.headers = std::move(headers);
    return answer;
}

class AccountEndToEndTest : public platform_keychain_testing::KeyringTest {
protected:
    void SetUp() override {
        // The base fixture goes first, so its keyring is set up before the engine is given
        // keychain storage.
        KeyringTest::SetUp();
        auto made = parlon::NetworkEngine::create([this](parlon::NetworkEngineInput& context) {
            // The domain is asked of the running fake, which as a member already exists when SetUp
            // begins.
            context.setDomainConfiguration(parlon::DomainConfiguration(backend_.domain()));
            context.setStorage(bedrune::KeychainManager::with([](bedrune::KeychainSettings& settings) {
                settings.setService("tavrin-account-end-to-end");
                settings.setSynchronizable(false);
                settings.setAccessibility(bedrune::Accessibility::afterFirstUnlock(true));
            }));
            context.setUdid("udid-1");
            context.setMetadata(parlon::test::deviceMetadata());
            // Tests below compare total request counts exactly, so a request the engine sent by
            // itself would upset them.
            context.setShouldFetchEvents(false);
            context.setPinningMode(codrel::PinningMode::certificates({"127.0.0.1"}));
            context.setTimeSources(std::vector<std::string>{});
            context.setPowerEvents(platform::PowerEventSource::create());
        });
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs with a
        // null engine_.
        ASSERT_TRUE(made.has_value()) << made.error().description();
        engine_ = *made;
    }

    // Each call makes a new service over the same engine. A second call in one test therefore
    // stands for a restart: the new object has no memory of the old one, but the stored user and
    // tokens are still there.
    std::shared_ptr<UserService> userService() {
        return UserService::create(engine_, engine_, tessary::NetworkErrorHandler::create());
    }

    // Runs one account operation and waits for its completion.
    static Outcome run(const std::function<void(UserService::Completion)>& operation) {
        testbed::Recorder<Outcome> outcomes;
        operation([&](bool success, std::optional<platform::Error> error) { outcomes.record({success, std::move(error)}); });
        // EXPECT is needed here because the ASSERT macros only work in functions returning void.
        // After a timeout the default Outcome is returned, so the caller's success check fails as
        // well.
        EXPECT_TRUE(outcomes.waitForCount(1));
        return outcomes.count() == 0 ? Outcome{} : outcomes.values().front();
    }

    // Counts exact matches of the path over everything received since the fixture was built, so
    // callers compare with an earlier count or know that it started at zero.
    std::size_t hits(std::string_view path) const {
        std::size_t count = 0;
        for (const auto& request : backend_.requests()) count += request.path == path;
        return count;
    }

    // Signs out and waits for the backend to hear it.
    void signOut(UserService& service) {
        // Both counts are taken before invalidate, so earlier logouts in the same test do not
        // satisfy the checks. The wait ends with the next request of whatever kind, and the second
        // count then proves that it was a logout.
        const auto before = backend_.requests().size();
        const auto logouts = hits("/auth/logout/");
        service.invalidate();
        ASSERT_TRUE(backend_.waitForRequests(before + 1));
        EXPECT_EQ(hits("/auth/logout/"), logouts + 1);
    }

    // The outer optional is empty when the read yields nothing, the inner one when what was read
    // holds no user. It uses a Storage of its own, so the answer does not come from the service
    // under test.
    static std::optional<std::optional<parlon::User>> userInFile() {
        return UserService::Storage(std::string(UserService::kUserFileName)).read();
    }

    // Members are built in this order and destroyed in reverse: issuer_ needs a living backend_,
    // and the fixture lets go of its engine before the backend goes away.
    testbed::PinnedBackendBundle bundle_{parlon::test::authority()};
    testbed::FakeBackend backend_{parlon::test::authority()};
    testbed::FakeTokenIssuer issuer_{backend_};
    std::shared_ptr<parlon::NetworkEngine> engine_;
};

// The steps form one story and depend on their order: each starts from the sign-in state, handlers
// and stored user left by the one before.
TEST_F(AccountEndToEndTest, SignUpSignOutSignInThroughTheBackendAndTheCachedUser) {
    auto service = userService();

    // Sign up, then out: the logout route is reached and the file holds no user.
    ASSERT_TRUE(run([&](auto done) { service->register_(kEmail, kPassword, done); }).success);
    EXPECT_TRUE(service->isUserAvailiable());
    signOut(*service);
    EXPECT_FALSE(service->isUserAvailiable());

    // A wrong password, then a locked account that wants a one-time code.
    // (A handler comes before queued answers: the issuer's sign-in handler is replaced meanwhile.)
    backend_.setHandler("POST", "/auth/login/",
                        [](const testbed::FakeBackendRequest&) { return errorAnswer("password", 400); });
    EXPECT_EQ(authorizationErrorOf(run([&](auto done) { service->login(kEmail, "wrong-password", done); })),
              AuthorizationError::wrongPassword);
    // The token travels in a header of the refusal, not in its body. The client has to keep it,
    // because the code check below must present it.
    backend_.setHandler("POST", "/auth/login/", [](const testbed::FakeBackendRequest&) {
        return errorAnswer("email", 423, {{"token", "one-time-password-token"}});
    });
    EXPECT_EQ(authorizationErrorOf(run([&](auto done) { service->login(kEmail, kPassword, done); })),
              AuthorizationError::codeNeeded);
    // Building another issuer on the same backend puts a working sign-in handler back in place of
    // the refusing one; it stays in scope until the test ends.
    testbed::FakeTokenIssuer reinstalled(backend_);
    EXPECT_TRUE(run([&](auto done) { service->otpCheck("123456", done); }).success);
    ASSERT_EQ(hits("/auth/otp/"), 1u);
    const auto otp = backend_.requests().back();
    // The token may be sent in the body or in the Authorization header; the test accepts both and
    // only requires that it is present.
    EXPECT_TRUE(otp.json.dump().find("one-time-password-token") != std::string::npos ||
                otp.header("Authorization").value_or("").find("one-time-password-token") != std::string::npos);

    // A good sign-in leaves the user cached, in the file.
    ASSERT_TRUE(run([&](auto done) { service->login(kEmail, kPassword, done); }).success);
    const auto stored = userInFile();
    // Both levels must hold a value, since the e-mail is read through them after the restart.
    ASSERT_TRUE(stored && *stored);

    // A restart: the new service answers from the file, no request reaching the backend.
    const auto requestsBefore = backend_.requests().size();
    auto restarted = userService();
    testbed::Recorder<std::optional<parlon::User>> provided;
    restarted->provideUser([&](std::optional<parlon::User> user) { provided.record(std::move(user)); });
    ASSERT_TRUE(provided.waitForCount(1));
    ASSERT_TRUE(provided.values()[0]);
    EXPECT_EQ(provided.values()[0]->email, (*stored)->email);
    // The total is compared, not one route, so any request at all made while providing the user
    // would fail this.
    EXPECT_EQ(backend_.requests().size(), requestsBefore);

    // Passwords, then the phone.
    const struct {
        const char* name;
        std::function<void(UserService::Completion)> operation;
    } steps[] = {
        {"forgot password", [&](auto done) { restarted->forgotPassword(kEmail, done); }},
        {"reset password", [&](auto done) { restarted->resetPassword("another-password", done); }},
        {"send code", [&](auto done) { restarted->sendCode("+15555550123", done); }},
        {"phone sign-in", [&](auto done) { restarted->phoneSignIn("123456", done); }},
    };
    // These are EXPECT checks labelled with the step's name, so one failing step does not hide the
    // results of the following ones.
    for (const auto& step : steps) {
        const auto outcome = run(step.operation);
        EXPECT_TRUE(outcome.success) << step.name << ": "
                                     << (outcome.error ? outcome.error->description() : std::string("no error"));
    }

    // Sign-out: the logout route is reached, and the file holds no user. (The fake backend signs a
    // phone in with fixed tokens of its fixture; a password sign-in gets fresh ones from the issuer,
    // without which the client does not bother the backend with a logout.)
    ASSERT_TRUE(run([&](auto done) { restarted->login(kEmail, kPassword, done); }).success);
    signOut(*restarted);
    const auto cleared = userInFile();
    // Passes whether the file yields nothing or yields an empty user; both mean signed out.
    EXPECT_FALSE(cleared && *cleared);
}

TEST_F(AccountEndToEndTest, ARefusedRefreshMakesTheSessionInvalidOnce) {
    // Keeps every state it is told, in order, so the test can check how often the observer was
    // called as well as the last state.
    class StateRecorder : public acctora::SessionServiceObserver {
    public:
        void sessionService(acctora::SessionService&, acctora::SessionServiceState state) override {
            states.record(state);
        }
        testbed::Recorder<acctora::SessionServiceState> states;
    };
    auto sessions = acctora::SessionService::create(engine_);
    auto observer = std::make_shared<StateRecorder>();
    // The observer is added before the sign-in, so a state reported during sign-in would also
    // appear in the list compared at the end.
    sessions->addObserver(observer);

    // Tokens issued two hours ago: the access token has expired, the refresh token has not.
    issuer_.setNow(issuer_.now() - 7200);
    auto service = userService();
    ASSERT_TRUE(run([&](auto done) { service->login(kEmail, kPassword, done); }).success);
    // Replaced only after the login, so the session starts out with real tokens and the refusal
    // hits the refresh alone.
    backend_.setHandler("POST", "/auth/refresh-token/",
                        [](const testbed::FakeBackendRequest&) { return errorAnswer("UnauthorizedError", 401); });

    testbed::Recorder<bool> answers;
    sessions->validateSession([&](bool valid) { answers.record(valid); });
    ASSERT_TRUE(answers.waitForCount(1));
    EXPECT_FALSE(answers.values()[0]);
    EXPECT_EQ(sessions->state(), acctora::SessionServiceState::invalid);
    // Comparing the whole list proves the "once": a repeated invalid, or another state before it,
    // would fail.
    EXPECT_EQ(observer->states.values(), std::vector<acctora::SessionServiceState>{acctora::SessionServiceState::invalid});
}

TEST_F(AccountEndToEndTest, AccountPageDeviceTokenAndUpdateInformation) {
    auto service = userService();
    ASSERT_TRUE(run([&](auto done) { service->login(kEmail, kPassword, done); }).success);

    testbed::Recorder<std::string> opened;
    auto pages = acctora::AccountAuthenticationService::create(
        engine_, [&](const std::string& address, platform::URLOpenCompletion completion) {
            // Records the address and reports status 0 at once instead of opening a browser.
            opened.record(address);
            completion(0);
        });
    pages->manageAccount("https://example.com/account/");
    ASSERT_TRUE(opened.waitForCount(1));
    // The page address already ends in a slash, and the token follows it without a second one.
    EXPECT_EQ(opened.values()[0], "https://example.com/account/fake-account-web-token");

    acctora::DeviceInformationService devices(engine_, engine_);
    const auto before = backend_.requests().size();
    devices.send({0x0A, 0xFF, 0x10});
    ASSERT_TRUE(backend_.waitForRequests(before + 1));
    // Stays empty if no request used the route, and the check below then fails. With several such
    // requests the last one wins.
    std::string sentToken;
    for (const auto& request : backend_.requests()) {
        if (request.path == "/api/device/token/") sentToken = request.json.dump();
    }
    // The bytes 0A FF 10 become 0aff10, with the leading zero kept. Searching with the quotes
    // proves that this is the whole JSON string and not part of a longer one.
    EXPECT_NE(sentToken.find("\"0aff10\""), std::string::npos) << sentToken;

    acctora::UpdateInformationService updates(engine_);
    testbed::Recorder<std::optional<parlon::UpdateInfo>> infos;
    updates.obtainUpdateInfo([&](std::optional<parlon::UpdateInfo> info) { infos.record(std::move(info)); });
    ASSERT_TRUE(infos.waitForCount(1));
    ASSERT_TRUE(infos.values()[0]);
    EXPECT_EQ(infos.values()[0]->version, 240);
    EXPECT_EQ(infos.values()[0]->urls.size(), 2u);
}

}  // namespace
