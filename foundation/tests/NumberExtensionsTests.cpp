/*
 * Tests the number helpers: string() turns a float into text with a given number of fraction
 * digits, and boolValue() turns an integer into a bool. The table of cases runs as one named test
 * per row, covering rounding, padding and values that are not finite.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>

#include "bedrune/NumberExtensions.h"

namespace {

struct FractionCase {
    const char* name;
    float value;
    std::int64_t digits;
    const char* expected;
};

// GoogleTest finds this by the argument's type and prints the row's name instead of its raw bytes.
void PrintTo(const FractionCase& value, std::ostream* out) { *out << value.name; }

class FractionDigitsTest : public testing::TestWithParam<FractionCase> {};

TEST_P(FractionDigitsTest, GivesExactlyTheDigitsAskedFor) {
    EXPECT_EQ(bedrune::string(GetParam().value, GetParam().digits), GetParam().expected);
}

// 0.125, 0.375, 2.5 and 3.5 are exact in binary, so they are true ties and go to the even digit:
// 0.125 lies midway between 0.12 and 0.13 and gives 0.12.
INSTANTIATE_TEST_SUITE_P(
    Cases, FractionDigitsTest,
    testing::Values(FractionCase{"HalfGoesDownToEven", 0.125F, 2, "0.12"},
                    FractionCase{"HalfGoesUpToEven", 0.375F, 2, "0.38"},
                    FractionCase{"WholeHalfToEvenDown", 2.5F, 0, "2"},
                    FractionCase{"WholeHalfToEvenUp", 3.5F, 0, "4"},
                    FractionCase{"PadsWithZeros", 1.0F, 2, "1.00"},
                    FractionCase{"Negative", -0.125F, 2, "-0.12"},
                    FractionCase{"NoGroupingSeparator", 1234567.0F, 1, "1234567.0"},
                    FractionCase{"NotExactlyAHalf", 0.1F, 1, "0.1"},
                    FractionCase{"NegativeCountGivesNoDigits", 2.25F, -3, "2"},
                    FractionCase{"NotANumber", std::numeric_limits<float>::quiet_NaN(), 2, "NaN"},
                    FractionCase{"Infinity", std::numeric_limits<float>::infinity(), 2, "+∞"},
                    FractionCase{"NegativeInfinity", -std::numeric_limits<float>::infinity(), 2, "-∞"}),
    [](const testing::TestParamInfo<FractionCase>& info) { return std::string(info.param.name); });

TEST(FractionDigitsLimitTest, HugeCountsAreHeldAtTheExactForm) {
    const auto text = bedrune::string(std::numeric_limits<float>::denorm_min(), 1'000'000);
    // Two characters for "0." and 150 digits. The smallest float is 2^-149, which has 149 fraction
    // digits when written out exactly, so the cap loses nothing.
    EXPECT_EQ(text.size(), 2u + 150u);
    EXPECT_EQ(text.substr(0, 2), "0.");
}

TEST(BoolValueTest, NonZeroIntegersOfAnyWidthAreTrue) {
    EXPECT_FALSE(bedrune::boolValue(0));
    EXPECT_TRUE(bedrune::boolValue(-1));
    EXPECT_TRUE(bedrune::boolValue(std::uint8_t{255}));
    EXPECT_FALSE(bedrune::boolValue(std::uint64_t{0}));
    // Only the top bit is set here, so cutting the value to 32 bits would give 0 and a wrong
    // false.
    EXPECT_TRUE(bedrune::boolValue(std::numeric_limits<std::int64_t>::min()));
}

}  // namespace
