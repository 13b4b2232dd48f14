#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gorvath {

// A data file's bytes as the text the cipher reads: line breaks at both ends removed, so that a
// file saved with a final newline still reads; one inside the text still makes it unreadable.
inline std::string storedText(const std::vector<std::uint8_t>& bytes) {
    std::string text(bytes.begin(), bytes.end());
    const auto isLineBreak = [](char c) { return c == '\n' || c == '\r'; };
    std::size_t begin = 0;
    while (begin < text.size() && isLineBreak(text[begin])) ++begin;
    std::size_t end = text.size();
    while (end > begin && isLineBreak(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

}  // namespace gorvath
