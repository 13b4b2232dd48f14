#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "bedrune/TextExtensions.h"

namespace {

using bedrune::StringCompareOptions;

struct AfterCase {
    const char* name;
    const char* text;
    const char* searched;
    StringCompareOptions options;
    std::optional<std::string> expected;
};

void PrintTo(const AfterCase& value, std::ostream* out) { *out << value.name; }

class StringAfterTest : public testing::TestWithParam<AfterCase> {};

TEST_P(StringAfterTest, GivesThePartAfterTheMatch) {
    const auto& param = GetParam();
    EXPECT_EQ(bedrune::string(param.text, param.searched, param.options), param.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StringAfterTest,
    testing::Values(
        AfterCase{"BackwardsFindsTheLastMatch", "a.b.c", ".", StringCompareOptions::backwards, "c"},
        AfterCase{"ForwardsFindsTheFirstMatch", "a.b.c", ".", StringCompareOptions::none, "b.c"},
        AfterCase{"MatchAtTheEndGivesEmptyText", "a.b.", ".", StringCompareOptions::backwards, ""},
        AfterCase{"NoMatchGivesNothing", "abc", ".", StringCompareOptions::backwards, std::nullopt},
        AfterCase{"EmptySearchGivesNothing", "abc", "", StringCompareOptions::none, std::nullopt},
        AfterCase{"LongerSearchGivesNothing", "ab", "abc", StringCompareOptions::none, std::nullopt},
        AfterCase{"CaseMattersByDefault", "aXbxc", "x", StringCompareOptions::none, "c"},
        AfterCase{"CaseInsensitiveFoldsAsciiLetters", "aXbxc", "x", StringCompareOptions::caseInsensitive,
                  "bxc"},
        AfterCase{"MultiCharacterSearch", "one::two::three", "::", StringCompareOptions::backwards, "three"},
        AfterCase{"AnchoredMatchesOnlyAtTheStart", "a.b", ".", StringCompareOptions::anchored, std::nullopt},
        AfterCase{"AnchoredBackwardsMatchesOnlyAtTheEnd", "a.b.", ".",
                  StringCompareOptions::anchored | StringCompareOptions::backwards, ""},
        AfterCase{"MultiByteCharacters", "caf\xC3\xA9/na\xC3\xAFve", "/", StringCompareOptions::literal,
                  "na\xC3\xAFve"}),
    [](const testing::TestParamInfo<AfterCase>& info) { return std::string(info.param.name); });

struct EmailCase {
    const char* name;
    std::string text;
    bool expected;
};

void PrintTo(const EmailCase& value, std::ostream* out) { *out << value.name; }

class IsEmailTest : public testing::TestWithParam<EmailCase> {};

TEST_P(IsEmailTest, MatchesTheWholeText) {
    EXPECT_EQ(bedrune::isEmail(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IsEmailTest,
    testing::Values(
        EmailCase{"Plain", "user@example.com", true}, EmailCase{"UpperCase", "USER@EXAMPLE.COM", true},
        EmailCase{"PlusInTheLocalPart", "first+tag@example.com", true},
        EmailCase{"SeveralDotsInTheDomain", "a@mail.example.co.uk", true},
        EmailCase{"TwoDotsInARow", "a@example..com", true},
        EmailCase{"LocalPartSymbols", "a._%+-b@x-y.io", true},
        EmailCase{"TopLevelOf64Letters", "a@b." + std::string(64, 'q'), true},
        EmailCase{"TopLevelOfOneLetter", "a@example.c", false},
        EmailCase{"TopLevelOf65Letters", "a@b." + std::string(65, 'q'), false},
        EmailCase{"Blank", "us er@example.com", false},
        EmailCase{"TrailingBlank", "user@example.com ", false},
        EmailCase{"NothingAfterTheAt", "user@", false},
        EmailCase{"NothingBeforeTheAt", "@example.com", false}, EmailCase{"NoAt", "user.example.com", false},
        EmailCase{"TwoAts", "a@b@example.com", false}, EmailCase{"NoDotInTheDomain", "user@localhost", false},
        EmailCase{"NothingBeforeTheLastDot", "user@.com", false},
        EmailCase{"DigitInTheTopLevel", "user@example.c0m", false},
        EmailCase{"NonAsciiLetter", "us\xC3\xA9r@example.com", false},
        EmailCase{"NonAsciiTopLevel", "user@example.\xC3\xA9\xC3\xA9", false}, EmailCase{"Empty", "", false}),
    [](const testing::TestParamInfo<EmailCase>& info) { return std::string(info.param.name); });

// A backtracking matcher can exhaust the stack on long input; this one walks it once.
TEST(IsEmailLongInputTest, HundredKilobytesDecideWithoutACrash) {
    const std::string local(100'000, 'a');
    EXPECT_TRUE(bedrune::isEmail(local + "@example.com"));
    EXPECT_FALSE(bedrune::isEmail(local + "@example"));
    EXPECT_FALSE(bedrune::isEmail(std::string(100'000, '@')));
    EXPECT_FALSE(bedrune::isEmail("a@" + std::string(100'000, '.') + "x"));
}

}  // namespace

TEST(IsUTF8Test, AcceptsOnlyWellFormedSequences) {
    const struct {
        const char* name;
        std::string bytes;
        bool expected;
    } cases[] = {
        {"empty", "", true},
        {"ASCII", "198.51.100.7\n", true},
        {"two, three and four bytes", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", true},
        {"a stray continuation byte", "\x80", false},
        {"an overlong slash", "\xc0\xaf", false},
        {"a surrogate", "\xed\xa0\x80", false},
        {"above U+10FFFF", "\xf4\x90\x80\x80", false},
        {"cut off at the end", "ok\xe2\x82", false},
        {"bytes never used", "\xff\xfe", false},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(bedrune::isUTF8(std::vector<std::uint8_t>(testCase.bytes.begin(), testCase.bytes.end())),
                  testCase.expected);
    }
}
