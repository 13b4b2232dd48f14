/*
 * Checks two key lists and the English text table, whose paths come from macros, so that literal
 * text keys have an English string.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Blank lines are dropped, and a file that cannot be opened gives an empty list.
std::vector<std::string> lines(const char* file) {
    std::ifstream stream(file);
    std::vector<std::string> result;
    for (std::string line; std::getline(stream, line);) {
        if (!line.empty()) result.push_back(line);
    }
    return result;
}

TEST(Packaging, KeyCollectorReadsLiteralFirstArguments) {
    EXPECT_EQ(lines(FACETTA_FIXTURE_KEYS),
              (std::vector<std::string>{"fixture.next_line", "fixture.plain", "fixture.spaced"}));
}

TEST(Packaging, EnglishTableHoldsEveryLiteralKey) {
    std::ifstream stream(FACETTA_ENGLISH_TABLE);
    const std::string text{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
    // Exceptions are off: malformed JSON gives a discarded value, which fails the object check.
    const auto table = nlohmann::json::parse(text, nullptr, false);
    ASSERT_TRUE(table.is_object());
    for (const auto& key : lines(FACETTA_LOCALIZED_KEYS)) {
        // contains() must come first, because a const table may not be indexed with a missing key.
        EXPECT_TRUE(table.contains(key) && table[key].is_string()) << key << " has no English text";
    }
}

}  // namespace
