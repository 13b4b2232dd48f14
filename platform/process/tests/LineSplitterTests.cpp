/*
 * Feeds LineSplitter lists of chunks and compares the lines it hands to its callback with the
 * expected ones, one test per SplitCase.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "LineSplitter.h"

namespace {

struct SplitCase {
    const char* name;
    std::vector<std::string> chunks;
    std::vector<std::string> lines;

    // GoogleTest finds this function by argument-dependent lookup and prints the case's name in
    // place of its raw contents.
    friend void PrintTo(const SplitCase& splitCase, std::ostream* stream) { *stream << splitCase.name; }
};

class LineSplitterTest : public testing::TestWithParam<SplitCase> {};

TEST_P(LineSplitterTest, CutsChunksIntoLines) {
    std::vector<std::string> lines;
    platform::detail::LineSplitter splitter([&](const std::string& line) { lines.push_back(line); });
    for (const auto& chunk : GetParam().chunks) {
        splitter.feed(chunk);
    }
    // Delivers a last line that has no newline: for "a\nb" the "b" comes only here.
    splitter.finish();
    EXPECT_EQ(lines, GetParam().lines);
}

// One carriage return before a line's end is dropped, so "a\r\r\n" gives "a\r". The lambda turns
// each case name into a test name, so names must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Cases, LineSplitterTest,
                         testing::Values(SplitCase{"Terminated", {"a\nb\n"}, {"a", "b"}},
                                         SplitCase{"LastUnterminated", {"a\nb"}, {"a", "b"}},
                                         SplitCase{
                                             "CarriageReturnBeforeNewlineDropped", {"a\r\nb\r"}, {"a", "b"}},
                                         SplitCase{"InnerCarriageReturnKept", {"a\rb\n"}, {"a\rb"}},
                                         SplitCase{"OnlyOneCarriageReturnDropped", {"a\r\r\n"}, {"a\r"}},
                                         SplitCase{"LineAcrossChunks", {"ab", "c\nd", "e\n"}, {"abc", "de"}},
                                         SplitCase{"NewlineAloneInAChunk", {"a", "\n", "\n"}, {"a", ""}},
                                         SplitCase{"EmptyLinesKept", {"\n\nx\n"}, {"", "", "x"}},
                                         SplitCase{"NothingAtAll", {""}, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
