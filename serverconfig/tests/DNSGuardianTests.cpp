/*
 * Checks when DNSGuardian asks the fetcher for a new domain list and what it keeps in the defaults
 * afterwards. scheduleRefresh() compares the last check time with the clock and either fetches at
 * once or sets a timer for the rest of the day. Each answer, good or bad, records the check time
 * and leads to another fetch a day later. Time is virtual: tests move it with advance() and play
 * the backend by answering the scripted fetcher.
 */
#include <gtest/gtest.h>

#include "GorvathTestSupport.h"
#include "ScriptedFetcher.h"
#include "gorvath/DNSGuardian.h"
#include "platform/dispatch/ScopedVirtualClock.h"
#include "platform/dispatch/TimerService.h"

namespace gorvath {
namespace {

using namespace std::chrono_literals;

class DNSGuardianTest : public ::testing::Test {
protected:
    std::optional<platform::DefaultsValue::Date> lastCheck() {
        return defaults->get<platform::DefaultsValue::Date>("lastCheckTime");
    }
    // A negative value puts the check in the future.
    void setLastCheck(std::chrono::system_clock::duration ago) {
        defaults->set("lastCheckTime", platform::TimerService::shared().wallNow() - ago);
    }
    // Moves the clock and lets the timer's block, which runs on the pool, reach the fetcher.
    void advance(platform::DispatchDuration by) { clock.advance(by); }

    test::GorvathScope scope;
    platform::ScopedVirtualClock clock;
    std::shared_ptr<platform::UserDefaults> defaults = platform::UserDefaults::standard();
    std::shared_ptr<test::ScriptedFetcher> fetcher = std::make_shared<test::ScriptedFetcher>(nullptr);
    // Created last and so destroyed first, while the clock, the defaults and the fetcher it was
    // given are still there.
    std::shared_ptr<DNSGuardian> guardian = DNSGuardian::create(fetcher, defaults);
};

TEST_F(DNSGuardianTest, FirstStartFetchesAndStoresTheListEnciphered) {
    guardian->scheduleRefresh();
    ASSERT_EQ(fetcher->dnsCalls.count(), 1u);
    fetcher->answerDNSGuard(parlon::DNSGuard{{"10.8.0.1", "10.8.0.2"}});
    EXPECT_EQ(guardian->storedDomains(), (std::vector<std::string>{"10.8.0.1", "10.8.0.2"}));
    const auto text = defaults->stringForKey("dnsDomains");
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(text->find("10.8.0.1"), std::string::npos);
    // Virtual time stands still until advanced, so exact equality holds.
    EXPECT_EQ(lastCheck(), platform::TimerService::shared().wallNow());
}

TEST_F(DNSGuardianTest, CheckWithinTheDayWaitsForTheRestOfIt) {
    setLastCheck(23h);
    guardian->scheduleRefresh();
    EXPECT_EQ(fetcher->dnsCalls.count(), 0u);
    advance(59min);
    // The timeout is real time: it gives a call wrongly made on the pool a chance to show. 23 h
    // and 59 min have passed here, and the next minute completes the day.
    EXPECT_FALSE(fetcher->dnsCalls.waitForCount(1, 100ms));
    advance(1min);
    EXPECT_TRUE(fetcher->dnsCalls.waitForCount(1));
}

TEST_F(DNSGuardianTest, CheckOlderThanADayFetchesAtOnce) {
    setLastCheck(25h);
    guardian->scheduleRefresh();
    EXPECT_EQ(fetcher->dnsCalls.count(), 1u);
}

TEST_F(DNSGuardianTest, FailureIsRecordedAndRetriedADayLater) {
    guardian->scheduleRefresh();
    const auto failedAt = platform::TimerService::shared().wallNow();
    fetcher->answerDNSGuard(std::unexpected(std::vector{platform::Error("Backend", 1, "down")}));
    // A failed fetch counts as a check too, which is why the retry waits a whole day.
    EXPECT_EQ(lastCheck(), failedAt);
    EXPECT_FALSE(guardian->storedDomains().has_value());
    advance(24h - 1s);
    EXPECT_FALSE(fetcher->dnsCalls.waitForCount(2, 100ms));
    advance(1s);
    EXPECT_TRUE(fetcher->dnsCalls.waitForCount(2));
}

TEST_F(DNSGuardianTest, SecondScheduleReplacesThePendingTimer) {
    setLastCheck(23h);
    guardian->scheduleRefresh();
    guardian->scheduleRefresh();
    // Both timers would be due after 1 h, so had the first one survived, 2 h would bring two
    // calls.
    advance(2h);
    EXPECT_TRUE(fetcher->dnsCalls.waitForCount(1));
    EXPECT_FALSE(fetcher->dnsCalls.waitForCount(2, 200ms));
}

// A clock set back leaves a check in the future: it counts as made now, never as days to come.
TEST_F(DNSGuardianTest, CheckInTheFutureWaitsOneDayAtMost) {
    for (const auto ahead : {2h, 24h * 400}) {
        SCOPED_TRACE(std::to_string(ahead.count()) + " h ahead");
        // The fetcher is shared by both passes, so calls are counted from where the last pass
        // ended.
        const auto before = fetcher->dnsCalls.count();
        setLastCheck(-ahead);
        guardian->scheduleRefresh();
        // Scheduling itself rewrites a future time to now, before any fetch.
        EXPECT_EQ(lastCheck(), platform::TimerService::shared().wallNow());
        advance(24h - 1s);
        EXPECT_FALSE(fetcher->dnsCalls.waitForCount(before + 1, 100ms));
        advance(1s);
        EXPECT_TRUE(fetcher->dnsCalls.waitForCount(before + 1));
    }
}

TEST_F(DNSGuardianTest, ListThatCannotBeEncipheredClearsTheStoredOne) {
    guardian->scheduleRefresh();
    fetcher->answerDNSGuard(parlon::DNSGuard{{"10.8.0.1"}});
    ASSERT_TRUE(guardian->storedDomains().has_value());
    advance(24h);
    // The second request has to be there before it can be answered.
    ASSERT_TRUE(fetcher->dnsCalls.waitForCount(2));
    // Text that is not UTF-8 has no JSON form.
    fetcher->answerDNSGuard(parlon::DNSGuard{{"10.8.0.\xff"}});
    EXPECT_FALSE(defaults->stringForKey("dnsDomains").has_value());
    // The clock has moved 24 h since the first answer, so this time can only come from the second
    // one.
    EXPECT_EQ(lastCheck(), platform::TimerService::shared().wallNow());
    EXPECT_NE(scope.log().find("[Cipherer]: "), std::string::npos);
}

}  // namespace
}  // namespace gorvath
