#pragma once

#include <functional>
#include <string>

namespace platform {

// Where a child's output goes. Lines come without their "\n" (and without a "\r" before it);
// a last line without a newline still comes when the stream ends. `termination` runs once,
// after every line of both streams, with the exit code or the number of the ending signal.
// Each may be empty.
struct ProcessHandlers {
    std::function<void(const std::string& line)> outputLine;
    std::function<void(const std::string& line)> errorLine;
    std::function<void(int status)> termination;
};

}  // namespace platform
