#pragma once

#include <chrono>
#include <expected>
#include <string>

namespace testbed {

// The first line a child writes on the descriptor (a pipe's read end), without its newline,
// within the time-out; the error names `writer` and says whether it ended or was too slow.
std::expected<std::string, std::string> readFirstLine(int descriptor, std::chrono::milliseconds timeout,
                                                      const std::string& writer);

}  // namespace testbed
