/*
 * Checks when a stored token counts as valid. Each provider gets its starting time from a loopback
 * time source and then counts on from there with stopwatches that the test sets by hand, so no
 * test waits for real time to pass. A token carries its expiry as the number after its last
 * underscore. The fixture shares one in-memory storage among the providers it makes, which lets a
 * second provider read what the first one wrote, and one power event source, through which a test
 * reports sleep and wake.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "TimeTestSupport.h"
#include "bedrune_testing/InMemorySensitiveStringStorage.h"
#include "parlon/TokensProvider.h"
#include "platform/power/PowerEventSource.h"
#include "testbed/WaitFor.h"

namespace parlon {
namespace {

using test::HandStopwatch;
using test::TimeSource;

// Whole seconds, because the source's Date header carries no fraction; the trusted time then
// starts at exactly this value.
constexpr double kBase = 1765700000;

// The cast drops the decimals that std::to_string would print for a double: prefix "abc_" with
// expiry kBase + 60 gives "abc_1765700060".
std::string token(std::string_view prefix, double expiry) {
    return std::string(prefix) + std::to_string(static_cast<long long>(expiry));
}

class TokensProviderTest : public ::testing::Test {
protected:
    std::shared_ptr<TokensProvider> makeProvider() {
        return TokensProvider::create(storage_, {source_.url()}, BaseTimeProvider::kDefaultWait, power_,
                                      [this] {
                                          // The fixture keeps its own reference to the stopwatch
                                          // it hands over, so elapse() can change a reading the
                                          // provider is using.
                                          auto stopwatch = std::make_shared<HandStopwatch>();
                                          stopwatches_.push_back(stopwatch);
                                          return stopwatch;
                                      });
    }
    // Both tokens' stopwatches read this many seconds.
    void elapse(double seconds) {
        for (const auto& stopwatch : stopwatches_) stopwatch->setSeconds(seconds);
    }

    TimeSource source_{TimeSource::httpDate(kBase)};
    std::shared_ptr<bedrune::InMemorySensitiveStringStorage> storage_ = bedrune::InMemorySensitiveStringStorage::create();
    std::shared_ptr<platform::PowerEventSource> power_ = platform::PowerEventSource::create();
    std::vector<std::shared_ptr<HandStopwatch>> stopwatches_;
};

// The trusted now is the source's date plus the stopwatch reading, and the expiry must be strictly
// greater. 1765700000 + 59.9 lies below 1765700060 and passes; a reading of 60 equals it and
// fails. The exponent rows meet the same limit at 10000000000.
TEST_F(TokensProviderTest, TokenIsValidWhileItsExpiryLiesBeyondTheTrustedNow) {
    const auto provider = makeProvider();
    const struct {
        const char* name;
        std::string token;
        double elapsed;
        bool valid;
    } cases[] = {
        {"before the expiry", token("abc_", kBase + 60), 59.9, true},
        {"at the expiry: expired", token("abc_", kBase + 60), 60, false},
        {"the last underscore counts", token("a_b_", kBase + 60), 0, true},
        {"no underscore", "abc", 0, false},
        {"ends in an underscore", "abc_", 0, false},
        {"leading space", "abc_ 99999999999", 0, false},
        {"trailing character", "abc_99999999999x", 0, false},
        {"empty", "", 0, false},
        {"exponent form, before", "abc_1e10", 0, true},
        {"written out, before", "abc_10000000000", 0, true},
        {"exponent form, after", "abc_1e10", 1e10 - kBase, false},
        {"written out, after", "abc_10000000000", 1e10 - kBase, false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        provider->setAccessToken(row.token);
        provider->setRefreshToken(row.token);
        elapse(row.elapsed);
        EXPECT_EQ(provider->isAccessTokenValid(), row.valid);
        EXPECT_EQ(provider->isRefreshTokenValid(), row.valid);
        EXPECT_EQ(provider->validAccessToken().has_value(), row.valid);
    }
    provider->setAccessToken(std::nullopt);
    EXPECT_FALSE(provider->isAccessTokenValid());
}

TEST_F(TokensProviderTest, ClearedTokenIsStoredAsEmptyTextAndReadBackInvalid) {
    const auto provider = makeProvider();
    provider->setAccessToken(token("a_", kBase + 600));
    provider->setRefreshToken(std::nullopt);
    EXPECT_EQ(storage_->entries().at("refreshToken"), "");
    EXPECT_EQ(storage_->entries().at("accessToken"), token("a_", kBase + 600));

    // Reads the same storage as the first provider. The cleared token comes back as empty text
    // rather than as absent, while otpToken, which nothing here has set, is absent.
    const auto later = makeProvider();
    EXPECT_EQ(later->refreshToken(), "");
    EXPECT_FALSE(later->isRefreshTokenValid());
    EXPECT_TRUE(later->isAccessTokenValid());
    EXPECT_EQ(later->otpToken(), std::nullopt);
}

TEST_F(TokensProviderTest, StoredTokensAreReadWithNoCallButTheTimeProbe) {
    storage_->setText("accessToken", token("a_", kBase + 60));
    storage_->setText("refreshToken", token("r_", kBase + 600));
    const auto provider = makeProvider();
    EXPECT_EQ(provider->accessToken(), token("a_", kBase + 60));
    EXPECT_EQ(provider->refreshToken(), token("r_", kBase + 600));
    EXPECT_TRUE(provider->isAccessTokenValid());
    // One probe serves both tokens.
    EXPECT_EQ(source_.requestCount(), 1u);
}

TEST_F(TokensProviderTest, WakeRebasesBothTokensOnTheTrustedTime) {
    const auto provider = makeProvider();
    provider->setAccessToken(token("a_", kBase + 100));
    provider->setRefreshToken(token("r_", kBase + 100));
    elapse(50);
    ASSERT_TRUE(provider->isAccessTokenValid());

    // A long sleep: the sources' time has passed the expiry.
    source_.setDate(TimeSource::httpDate(kBase + 200));
    power_->report(platform::PowerEvent::sleep);
    power_->report(platform::PowerEvent::wake);
    ASSERT_TRUE(source_.waitForRequests(2));
    // Polls, because a request having reached the source does not mean its answer has been
    // applied. The condition covers both tokens, so the checks below see the finished state.
    ASSERT_TRUE(testbed::waitFor([&] {
        return stopwatches_[0]->resets() == 2 && stopwatches_[1]->resets() == 2 && !provider->isRefreshTokenValid();
    }));
    // With the reading back at zero, the old base would make now kBase and the token valid again.
    // Only the new base, kBase + 200, lies past the expiry at kBase + 100.
    EXPECT_FALSE(provider->isAccessTokenValid());
    EXPECT_EQ(stopwatches_[0]->seconds(), 0.0);
    EXPECT_EQ(source_.requestCount(), 2u);  // the sleep itself probes nothing
}

TEST_F(TokensProviderTest, MovingTheWallClockChangesNoValidity) {
    const auto provider = makeProvider();
    provider->setAccessToken(token("a_", kBase + 60));
    platform::ScopedVirtualClock clock;
    // A day far exceeds the token's 60 seconds, so validity would end here if it followed this
    // clock. The hand stopwatches stay where they are.
    clock.advance(std::chrono::hours(24));
    EXPECT_TRUE(provider->isAccessTokenValid());
}

}  // namespace
}  // namespace parlon
