/*
 * Checks how the trusted time is found: sources are asked in order, the first usable Date header
 * wins, and the local clock answers when no source gives one. A source that is unreachable, silent
 * or without a readable date passes the turn to the next. An unreadable date is also reported
 * through the process-wide exception proxy, where the fixture installs a recording handler for the
 * length of each of its tests. The last two tests take the header parsing and the proxy on their
 * own.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "TimeTestSupport.h"
#include "parlon/DateOutput.h"
#include "parlon/ExceptionHandlerProxy.h"
#include "platform/dispatch/TimerService.h"

namespace parlon {
namespace {

using test::TimeSource;

constexpr double kDateA = 1765700000;  // Sun, 14 Dec 2025 08:13:20 +0000
// 100000 seconds after kDateA, so the value returned tells which source answered.
constexpr double kDateB = 1765800000;

// The proxy is shared by the whole process, so the destructor takes the handler out again;
// otherwise a later test would start with this fixture's setting.
class TrustedTimeTest : public ::testing::Test {
protected:
    TrustedTimeTest() { ExceptionHandlerProxy::shared()->setHandler(handler_); }
    ~TrustedTimeTest() override { ExceptionHandlerProxy::shared()->setHandler({}); }

    static double localNow() { return test::seconds(platform::TimerService::shared().wallNow()); }

    std::shared_ptr<test::RecordingExceptionHandler> handler_ = std::make_shared<test::RecordingExceptionHandler>();
};

TEST_F(TrustedTimeTest, FirstSourceWithADateGivesTheTime) {
    TimeSource a(TimeSource::httpDate(kDateA));
    TimeSource b(TimeSource::httpDate(kDateB));
    TimeSource noDate(std::nullopt);
    TimeSource unparsable("yesterday at noon");
    TimeSource gmt("Sun, 14 Dec 2025 08:13:20 GMT");
    const struct {
        const char* name;
        std::vector<std::string> sources;
        double expected;
    } cases[] = {
        {"closed, A, B: A", {test::closedSource(), a.url(), b.url()}, kDateA},
        {"no Date, B: B", {noDate.url(), b.url()}, kDateB},
        {"unparsable, B: B", {unparsable.url(), b.url()}, kDateB},
        {"not a URL, A: A", {"not a url", a.url()}, kDateA},
        {"a GMT date reads", {gmt.url()}, kDateA},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_DOUBLE_EQ(BaseTimeProvider::create(row.sources)->currentTime(), row.expected);
    }
    // The two requests come from the "no Date" and "unparsable" rows, one each.
    EXPECT_EQ(b.requestCount(), 2u);  // never after A answered
    // Text that is not a URL gets no executor, so two sources leave one.
    EXPECT_EQ(BaseTimeProvider::create({"not a url", a.url()})->executors().size(), 1u);

    const auto reports = handler_->reports();
    // Of the failures above, only the unparsable date is reported. The closed port, the absent
    // header and the bad URL pass without a report.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].error.domain(), "DecodingError");
    ASSERT_EQ(reports[0].userInfo.count("data"), 1u);
    EXPECT_EQ(reports[0].userInfo.at("data")["date"], "yesterday at noon");
}

TEST_F(TrustedTimeTest, WithoutADateTheLocalClockAnswers) {
    const struct {
        const char* name;
        std::vector<std::string> sources;
    } cases[] = {
        {"every source unreachable", {test::closedSource(), test::closedSource()}},
        {"no sources", {}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const double before = localNow();
        const double value = BaseTimeProvider::create(row.sources)->currentTime();
        // The exact time can't be known, so the result is held between two local readings, one
        // taken before the call and one after it.
        EXPECT_GE(value, before);
        EXPECT_LE(value, localNow());
    }
    EXPECT_TRUE(handler_->reports().empty());
}

TEST_F(TrustedTimeTest, SilentSourceEndsAfterItsWaitOnTheVirtualClock) {
    TimeSource silent(TimeSource::httpDate(kDateA));
    // Must come before the provider asks, or the source would answer at once and no wait would run
    // out.
    silent.hold();
    TimeSource b(TimeSource::httpDate(kDateB));
    platform::ScopedVirtualClock clock;
    const auto provider = BaseTimeProvider::create({silent.url(), b.url()});

    // The helper returns nothing if the call never finishes, which also fails this comparison.
    EXPECT_EQ(test::currentTimeAfterSilence(*provider, silent, clock), kDateB);

    // The silent source's late answer comes after the call returned: it changes nothing, and
    // writes nowhere but the state its probe shares.
    silent.release();
    // The same provider asks its first source again, so running out of time once does not exclude
    // a source.
    EXPECT_EQ(provider->currentTime(), kDateA);
    EXPECT_EQ(BaseTimeProvider::create({b.url()})->currentTime(), kDateB);
}

TEST(DateOutputTest, ReadsTheDateHeaderWhateverItsLetterCase) {
    const struct {
        const char* name;
        platform::HTTPHeaders headers;
        std::optional<double> date;
        bool fails;
    } cases[] = {
        {"numeric zone", {{"Date", "Sun, 14 Dec 2025 08:13:20 +0000"}}, kDateA, false},
        {"lower-case name, GMT", {{"date", "Sun, 14 Dec 2025 08:13:20 GMT"}}, kDateA, false},
        {"absent", {{"Server", "test"}}, std::nullopt, false},
        {"unparsable", {{"Date", "2025-12-14"}}, std::nullopt, true},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const auto output = DateOutput::from(row.headers);
        // Ends the test on a mismatch, because the lines below read the error or the value
        // according to row.fails.
        ASSERT_EQ(output.has_value(), !row.fails);
        if (row.fails) {
            EXPECT_EQ(output.error().description(),
                      "dataCorrupted at Date: Date string does not match format expected by formatter.");
            continue;
        }
        // A missing header is a success without a date, unlike an unparsable one, which is an
        // error.
        EXPECT_EQ(output->date.has_value(), row.date.has_value());
        if (row.date) {
            EXPECT_DOUBLE_EQ(test::seconds(*output->date), *row.date);
        }
    }
}

TEST(ExceptionHandlerProxyTest, ForwardsToTheLastLiveHandlerOnly) {
    const auto proxy = ExceptionHandlerProxy::shared();
    const auto error = platform::Error("Test", 1, "boom");
    // Clears whatever handler the shared proxy may still hold, so the first call has no receiver.
    proxy->setHandler({});
    proxy->handle(error);  // dropped: nothing to reach

    auto first = std::make_shared<test::RecordingExceptionHandler>();
    auto second = std::make_shared<test::RecordingExceptionHandler>();
    proxy->setHandler(first);
    proxy->setHandler(second);
    proxy->handle(error, {{"data", 1}});
    EXPECT_TRUE(first->reports().empty());
    ASSERT_EQ(second->reports().size(), 1u);
    EXPECT_EQ(second->reports()[0].userInfo.at("data"), 1);

    // Taken before the reset, since the handler can't be asked for its reports once it is gone.
    const auto heard = second->recorder();
    second.reset();
    proxy->handle(error);
    // Null although setHandler({}) was not called: the proxy does not keep its handler alive. The
    // count stays at the one earlier report, and the call does not fall back to the first handler,
    // which is still alive.
    EXPECT_EQ(proxy->handler(), nullptr);
    EXPECT_EQ(heard->count(), 1u);
    EXPECT_TRUE(first->reports().empty());
    proxy->setHandler({});
}

}  // namespace
}  // namespace parlon
