/*
 * Tests the device, account page and update services against a fake backend that records calls and
 * holds them until the test answers. The usual path is to call the service, check the recorded
 * call where it matters, answer it by name, then look at what the callback, the opener or the log
 * received. The answer has to come after the call it belongs to. Each test has its own private
 * home, so the log it reads holds only its own lines.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AccountTestSupport.h"
#include "FakeAccountBackend.h"
#include "acctora/AccountAuthenticationService.h"
#include "acctora/DeviceInformationService.h"
#include "acctora/UpdateInformationService.h"
#include "bedrune/TimerServiceStopwatch.h"
#include "platform/dispatch/ScopedVirtualClock.h"
#include "testbed/WaitFor.h"

namespace {

using acctora::AccountAuthenticationService;
using acctora::DeviceInformationService;
using acctora::testing::connectionError;
using acctora::testing::FakeAccountBackend;
using Errors = std::vector<platform::Error>;

TEST(DeviceInformationServiceTest, TheTokenGoesAsLowerCaseHexAndTheLogShowsOnlyItsStart) {
    const struct {
        std::vector<std::uint8_t> bytes;
        const char* text;
    } cases[] = {
        {{0x0A, 0xFF}, "0aff"},
        {{}, ""},
        {{0xDE, 0xAD, 0xBE, 0xEF, 0x01, 0x23, 0x45, 0x67}, "deadbeef01234567"},
    };
    for (const auto& c : cases) {
        acctora::testing::LoggedHome home;
        auto backend = std::make_shared<FakeAccountBackend>();
        DeviceInformationService service(backend, backend);
        service.send(c.bytes);
        // The whole list is compared, so the token is sent once and in full. An empty token is
        // still sent, as an empty string.
        EXPECT_EQ(backend->calls(), (std::vector<FakeAccountBackend::Call>{{"setupDeviceToken", {c.text}}}));
        // The SetupToken line checked below concerns the result, so the log is read only after the
        // request has been answered.
        backend->answer<codrel::MessageResponse>("setupDeviceToken", codrel::MessageResponse{.message = "saved"});
        const std::string log = home.log();
        // At most four characters are shown before the ellipsis: deadbeef01234567 is logged as
        // "dead…", 0aff in full, and an empty token as the ellipsis alone.
        EXPECT_NE(log.find("[DeviceInformationService]: Device Token: " + std::string(c.text).substr(0, 4) + "…"),
                  std::string::npos)
            << log;
        // A token of four characters or fewer is wholly contained in its logged start, so its
        // absence can only be demanded of longer ones.
        if (std::string(c.text).size() > 4) {
            EXPECT_EQ(log.find(c.text), std::string::npos) << log;
        }
        EXPECT_NE(log.find("[DeviceInformationService]: SetupToken "), std::string::npos) << log;
    }
}

TEST(DeviceInformationServiceTest, AliveIsSentAtMostOnceAnHour) {
    acctora::testing::LoggedHome home;
    // Virtual time lets the test pass an hour without waiting; the clock is in place before the
    // service makes its stopwatch.
    platform::ScopedVirtualClock clock;
    auto backend = std::make_shared<FakeAccountBackend>();
    DeviceInformationService service(backend, backend, [] {
        return std::shared_ptr<bedrune::Stopwatch>(bedrune::TimerServiceStopwatch::create());
    });
    // The limit is strict: at exactly 3600 seconds after the first send nothing goes out, one
    // second later the second send does. The counts are running totals, not sends per step.
    const struct {
        std::chrono::seconds at;
        std::size_t sentSoFar;
    } steps[] = {{std::chrono::seconds(0), 1},
                 {std::chrono::seconds(60), 1},
                 {std::chrono::seconds(3600), 1},
                 {std::chrono::seconds(3601), 2}};
    std::chrono::seconds now(0);
    for (const auto& step : steps) {
        // The clock takes a difference while the table holds absolute times, so the steps advance
        // it by 0, 60, 3540 and 1 seconds.
        clock.advance(step.at - now);
        now = step.at;
        service.deviceAlive();
        EXPECT_EQ(backend->calls().size(), step.sentSoFar) << step.at.count();
    }
    EXPECT_NE(home.log().find("[DeviceInformationService]: ヽ༼ຈل͜ຈ༽ﾉヽ༼ຈل͜ຈ༽ﾉヽ༼ຈل͜ຈ༽ﾉヽ༼ຈل͜ຈ༽ﾉ ALIVE"), std::string::npos);
}

TEST(DeviceInformationServiceTest, RegistrationOnTheMainQueueLogsThatNoTokenComes) {
    acctora::testing::LoggedHome home;
    auto backend = std::make_shared<FakeAccountBackend>();
    DeviceInformationService service(backend, backend);
    service.registerForRemoteNotifications();
    const std::string line = "[DeviceInformationService]: No remote-notification service issues device tokens";
    // The line is written later on the main queue, so the log is polled instead of read once.
    EXPECT_TRUE(testbed::waitFor([&] { return home.log().find(line) != std::string::npos; }));
    EXPECT_TRUE(backend->calls().empty());
}

// Records the addresses it is asked to open and answers with a status.
struct RecordingOpener {
    // The list is shared, so the test sees what any copy of the opener records.
    std::shared_ptr<std::vector<std::string>> opened = std::make_shared<std::vector<std::string>>();
    AccountAuthenticationService::Opener opener() const {
        // Captures the pointer to the list and not the recorder, so the function stays valid even
        // if it outlives the recorder.
        return [opened = opened](const std::string& address, platform::URLOpenCompletion completion) {
            opened->push_back(address);
            completion(0);
        };
    }
};

TEST(AccountAuthenticationServiceTest, TheTokenIsOneEncodedPathSegment) {
    // Characters that would end or split the path segment are escaped, unreserved ones are left
    // alone. A percent sign is escaped too, so a%2F becomes a%252F and is not taken for an encoded
    // slash. The tokens "." and ".." cannot be protected this way, since URL handling treats them
    // as steps in the path, so nothing is opened for them.
    const struct {
        const char* token;
        std::optional<std::string> opened;
    } cases[] = {
        {"abc-123_~.x", "https://example.com/auth/abc-123_~.x"},
        {"a/b", "https://example.com/auth/a%2Fb"},
        {"a?b", "https://example.com/auth/a%3Fb"},
        {"a#b", "https://example.com/auth/a%23b"},
        {"a b", "https://example.com/auth/a%20b"},
        {"a%2F", "https://example.com/auth/a%252F"},
        {".", std::nullopt},
        {"..", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.token);
        acctora::testing::LoggedHome home;
        auto backend = std::make_shared<FakeAccountBackend>();
        RecordingOpener recorder;
        auto service = AccountAuthenticationService::create(backend, recorder.opener());
        // This address has no trailing slash; the service adds the separator before the token.
        service->manageAccount("https://example.com/auth");
        backend->answer<parlon::AccountAuthenticationToken>("accountAuthenticationToken",
                                                            parlon::AccountAuthenticationToken{.token = c.token});
        // For a rejected token the list must be empty: the page is not opened without its token
        // either.
        EXPECT_EQ(*recorder.opened, c.opened ? std::vector<std::string>{*c.opened} : std::vector<std::string>{});
        // The slash after auth matters: it matches the address with a token appended, which must
        // stay out of the log.
        EXPECT_EQ(home.log().find("https://example.com/auth/"), std::string::npos);
    }
}

TEST(AccountAuthenticationServiceTest, AFailedTokenRequestOpensNothingAndIsLogged) {
    acctora::testing::LoggedHome home;
    auto backend = std::make_shared<FakeAccountBackend>();
    RecordingOpener recorder;
    auto service = AccountAuthenticationService::create(backend, recorder.opener());
    service->manageAccount("https://example.com/auth");
    backend->answer<parlon::AccountAuthenticationToken>("accountAuthenticationToken",
                                                        std::unexpected(Errors{connectionError()}));
    EXPECT_TRUE(recorder.opened->empty());
    EXPECT_NE(home.log().find("[AccountAuthenticationService]: "), std::string::npos);

    // The same service is used again to show that a failed request does not block the next one.
    // authenticate hands the token to its caller.
    std::vector<std::optional<parlon::AccountAuthenticationToken>> tokens;
    service->authenticate([&](auto token) { tokens.push_back(std::move(token)); });
    backend->answer<parlon::AccountAuthenticationToken>("accountAuthenticationToken",
                                                        parlon::AccountAuthenticationToken{.token = "t"});
    ASSERT_EQ(tokens.size(), 1u);
    ASSERT_TRUE(tokens[0]);
    EXPECT_EQ(tokens[0]->token, "t");
}

TEST(UpdateInformationServiceTest, PassesTheInformationOnOrNothing) {
    acctora::testing::LoggedHome home;
    auto backend = std::make_shared<FakeAccountBackend>();
    acctora::UpdateInformationService service(backend);
    std::vector<std::optional<parlon::UpdateInfo>> answers;
    service.obtainUpdateInfo([&](auto info) { answers.push_back(std::move(info)); });
    backend->answer<parlon::UpdateInfo>("obtainUpdateLinks", parlon::UpdateInfo{.urls = {"https://u"}, .version = 7});
    // The second request fails, and its callback must still run, with nothing in it; the later
    // size check would catch a callback that was dropped.
    service.obtainUpdateInfo([&](auto info) { answers.push_back(std::move(info)); });
    backend->answer<parlon::UpdateInfo>("obtainUpdateLinks", std::unexpected(Errors{connectionError()}));
    // Fatal on purpose, because the lines below index into the list.
    ASSERT_EQ(answers.size(), 2u);
    ASSERT_TRUE(answers[0]);
    EXPECT_EQ(answers[0]->version, 7);
    EXPECT_FALSE(answers[1]);
    EXPECT_NE(home.log().find("[UpdateInformationService]: "), std::string::npos);
}

}  // namespace
