/*
 * Checks how a ping time in milliseconds is graded, how two qualities compare, and which text and
 * percentage they give. The tables run under SCOPED_TRACE, so a failing row names its input.
 * Grading, comparison and text treat fractions differently: grading keeps them, the priority cuts
 * them off, and the text rounds them up.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "echovan/ConnectionQuality.h"

namespace echovan {
namespace {

using Case = ConnectionQuality::Case;

TEST(ConnectionQuality, GradesEveryTimeIntoClosedBands) {
    const struct {
        std::optional<double> milliseconds;
        Case expected;
    } cases[] = {
        {std::nullopt, Case::unavailable}, {0, Case::unavailable},     {0.5, Case::unavailable},
        {1, Case::good},                   {200, Case::good},          {201, Case::normal},
        {500, Case::normal},               {501, Case::bad},           {700, Case::bad},
        {701, Case::terrible},             {1500, Case::terrible},     {1500.5, Case::unavailable},
        {1501, Case::unavailable},
        // Between the listed bands: graded into the band below, never unavailable.
        {200.4, Case::normal},             {500.5, Case::bad},         {700.01, Case::terrible},
        {std::nan(""), Case::unavailable}, {-3, Case::unavailable},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.milliseconds ? std::to_string(*testCase.milliseconds) : "absent");
        const auto quality = ConnectionQuality::with(testCase.milliseconds);
        EXPECT_EQ(quality.qualityCase(), testCase.expected);
        // Times are compared for graded rows only: the unavailable rows include NaN, which is not
        // equal even to itself.
        if (testCase.expected != Case::unavailable) {
            EXPECT_EQ(quality.milliseconds(), testCase.milliseconds);
        }
    }
}

TEST(ConnectionQuality, ComparesByPriorityAlone) {
    const auto terrible = ConnectionQuality::terrible(800);
    const auto unavailable = ConnectionQuality::unavailable();
    // Equality does not mean the same case: code that must tell terrible from unavailable has to
    // look at qualityCase().
    EXPECT_TRUE(terrible == unavailable);
    EXPECT_FALSE(terrible < unavailable);
    EXPECT_FALSE(unavailable < terrible);
    EXPECT_TRUE(terrible <= unavailable && terrible >= unavailable);
    EXPECT_NE(terrible.qualityCase(), unavailable.qualityCase());

    // Both times are cut to the priority 150, so they tie.
    EXPECT_TRUE(ConnectionQuality::good(150.2) == ConnectionQuality::good(150.9));
    EXPECT_LT(ConnectionQuality::good(20), ConnectionQuality::normal(300));
    EXPECT_LT(ConnectionQuality::normal(300), ConnectionQuality::bad(600));
    EXPECT_LT(ConnectionQuality::bad(600), ConnectionQuality::terrible(900));
    EXPECT_LT(ConnectionQuality::bad(600), unavailable);
    EXPECT_GT(unavailable, ConnectionQuality::good(20));
}

TEST(ConnectionQuality, PriorityOfATimeThatIsNoIntegerIsTheWorst) {
    // Infinity and NaN have no integer value, and 1e12 is beyond a 32-bit int. Each gets 1501,
    // even -1e12, which as a plain number would rank best.
    for (const double milliseconds : {std::numeric_limits<double>::infinity(), std::nan(""), 1e12, -1e12}) {
        SCOPED_TRACE(milliseconds);
        EXPECT_EQ(ConnectionQuality::good(milliseconds).priority(), 1501);
    }
    EXPECT_EQ(ConnectionQuality::bad(650.99).priority(), 650);
}

TEST(ConnectionQuality, TextsAndPercentages) {
    // The good rows fit (100 - ms) / 200, so 0.2 gives 0.499 and 100 gives 0. The normal rows fit
    // (200 - ms) / 300, so 350 gives -0.5. Terrible and unavailable have no percentage.
    const struct {
        ConnectionQuality quality;
        std::string text;
        std::optional<double> percentage;
    } cases[] = {
        {ConnectionQuality::good(0.2), "1 ms", 0.499},
        {ConnectionQuality::good(100), "100 ms", 0},
        {ConnectionQuality::normal(350), "350 ms", -0.5},
        {ConnectionQuality::bad(700), "700 ms", -2.5},
        {ConnectionQuality::terrible(900), "900 ms", std::nullopt},
        {ConnectionQuality::normal(200.1), "201 ms", (200 - 200.1) / 300},
        {ConnectionQuality::unavailable(), "On no", std::nullopt},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.text);
        EXPECT_EQ(testCase.quality.stringValue(), testCase.text);
        // An ASSERT, because the dereference below needs both sides to hold a value.
        ASSERT_EQ(testCase.quality.percentage().has_value(), testCase.percentage.has_value());
        if (testCase.percentage) {
            EXPECT_NEAR(*testCase.quality.percentage(), *testCase.percentage, 1e-9);
        }
    }
}

}  // namespace
}  // namespace echovan
