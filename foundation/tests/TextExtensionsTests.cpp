/*
 * Checks text helpers against tables of inputs and expected results: the part after a match, email
 * matching, numeric comparison, grapheme counting and reversal, and word capitalization. The first
 * two tables are parameterized suites, so a row there is a test of its own; the later ones loop
 * inside one test and label a failing row by a trace or message. Non-ASCII text is written as
 * UTF-8 bytes in hex escapes, which keeps malformed input expressible too.
 */
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "bedrune/TextExtensions.h"

namespace {

using bedrune::StringCompareOptions;

// `expected` tells two outcomes apart: std::nullopt means no match, while an empty string means a
// match with nothing after it. `name` becomes part of the test's name, so it has to be unique in
// the table and made of letters and digits.
struct AfterCase {
    const char* name;
    const char* text;
    const char* searched;
    StringCompareOptions options;
    std::optional<std::string> expected;
};

// GoogleTest finds this by argument-dependent lookup; without it, a failing row would be printed
// as raw bytes.
void PrintTo(const AfterCase& value, std::ostream* out) { *out << value.name; }

class StringAfterTest : public testing::TestWithParam<AfterCase> {};

TEST_P(StringAfterTest, GivesThePartAfterTheMatch) {
    const auto& param = GetParam();
    EXPECT_EQ(bedrune::string(param.text, param.searched, param.options), param.expected);
}

// In "a.b.c" the forward search stops at the dot at index 1 and leaves "b.c"; the backward one
// stops at index 3 and leaves "c". Anchoring pins the match to the start, so "a.b" fails for ".";
// together with backwards it pins it to the end, so "a.b." matches and leaves "". In "aXbxc" the
// exact search for "x" skips the capital at index 1, and the case-insensitive one takes it.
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

// `text` is a std::string because some rows build it by concatenation at run time.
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

// The rows mark the edges of the accepted form. The part after the last dot needs 2 to 64 ASCII
// letters, so 1 and 65 fail. Something must stand between the at sign and that last dot, so
// "user@.com" fails, yet "a@example..com" passes because empty labels further in are not rejected.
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
    // The four inputs put the length in different places: a long local part that matches, the same
    // without a dot in the domain, nothing but at signs, and a domain of dots. The last fails
    // because its final dot is followed by a single letter, which shows only at the very end.
    const std::string local(100'000, 'a');
    EXPECT_TRUE(bedrune::isEmail(local + "@example.com"));
    EXPECT_FALSE(bedrune::isEmail(local + "@example"));
    EXPECT_FALSE(bedrune::isEmail(std::string(100'000, '@')));
    EXPECT_FALSE(bedrune::isEmail("a@" + std::string(100'000, '.') + "x"));
}

}  // namespace

namespace {

// A run of digits counts as one number, so "1.10" follows "1.9" although '1' sorts before '9', and
// "007" equals "7". Other characters compare by their order: '-' comes before '.', which puts
// "1.2-beta" ahead of "1.2.1". When one text is a prefix of the other, the shorter comes first, so
// "1" precedes "1.0".
TEST(CompareNumericTest, DigitRunsCompareByValue) {
    using bedrune::ComparisonResult;
    struct Case {
        const char* left;
        const char* right;
        ComparisonResult expected;
    };
    const Case cases[] = {
        {.left = "1.10", .right = "1.9", .expected = ComparisonResult::orderedDescending},
        {.left = "1.9", .right = "1.10", .expected = ComparisonResult::orderedAscending},
        {.left = "2.0.1", .right = "2.0.1", .expected = ComparisonResult::orderedSame},
        {.left = "", .right = "1.0", .expected = ComparisonResult::orderedAscending},
        {.left = "", .right = "", .expected = ComparisonResult::orderedSame},
        {.left = "1.0", .right = "1", .expected = ComparisonResult::orderedDescending},
        {.left = "007", .right = "7", .expected = ComparisonResult::orderedSame},
        {.left = "1a", .right = "1b", .expected = ComparisonResult::orderedAscending},
        {.left = "100", .right = "99", .expected = ComparisonResult::orderedDescending},
        {.left = "1.2-beta", .right = "1.2.1", .expected = ComparisonResult::orderedAscending},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(std::string(row.left) + " vs " + row.right);
        EXPECT_EQ(bedrune::compareNumeric(row.left, row.right), row.expected);
    }
}

}  // namespace

namespace {

// The count is neither bytes nor code points. The family emoji is 18 bytes and five code points,
// three people and two joiners, yet counts once; a flag is a pair of regional indicators and also
// counts once. Invalid bytes count one apiece, so "a\xFF\xFE" gives 3.
TEST(GraphemeCountTest, CountsUserPerceivedCharacters) {
    const struct {
        const char* name;
        std::string text;
        std::size_t count;
    } cases[] = {
        {"empty", "", 0},
        {"ASCII", "password", 8},
        {"combining accent", "e\xCC\x81", 1},
        {"precomposed accent", "\xC3\xA9t\xC3\xA9", 3},
        {"emoji family", "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7", 1},
        {"flag", "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA", 1},
        {"carriage return and line feed", "\r\n", 1},
        {"stray bytes", "a\xFF\xFE", 3},
    };
    for (const auto& c : cases) EXPECT_EQ(bedrune::graphemeCount(c.text), c.count) << c.name;
}

// Reversing by code point would move the accent off its "e", reorder the joined family and turn
// "\r\n" into "\n\r". Each cluster keeps its inner order, while the two stray bytes are separate
// clusters and swap places.
TEST(ReversedGraphemesTest, ReversesUserPerceivedCharactersKeepingEachWhole) {
    const struct {
        const char* name;
        std::string text;
        std::string expected;
    } cases[] = {
        {"empty", "", ""},
        {"one character", "x", "x"},
        {"ASCII", "abc12", "21cba"},
        {"e with a combining accent", "ae\xCC\x81z", "ze\xCC\x81" "a"},
        {"family joined by zero-width joiners", "a\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9" "b",
         "b\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9" "a"},
        {"carriage return and line feed", "a\r\nb", "b\r\na"},
        {"stray bytes", "a\xFF\xFE", "\xFE\xFF" "a"},
    };
    for (const auto& c : cases) EXPECT_EQ(bedrune::reversedGraphemes(c.text), c.expected) << c.name;
}

// Blanks separate words here and a dot does not, so "first.LAST" becomes "First.last". Runs of
// blanks are kept as they are. A leading digit uses up the first position, leaving "1st"
// unchanged, and an invalid byte inside a word passes through without starting a new one. Case
// mapping reaches past ASCII, as the accented first letter shows.
TEST(CapitalizedWordsTest, UpperCasesTheFirstLetterOfEachWordAndLowersTheRest) {
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"", ""},
        {"first.LAST", "First.last"},
        {"anna lee", "Anna Lee"},
        {"  two  BLANKS", "  Two  Blanks"},
        {"\xC3\xA9MILE", "\xC3\x89mile"},
        {"1st place", "1st Place"},
        {"bad\xFFXY", "Bad\xFFxy"},
    };
    for (const auto& c : cases) EXPECT_EQ(bedrune::capitalizedWords(c.text), c.expected) << c.text;
}

}  // namespace
