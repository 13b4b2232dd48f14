/*
 * Reads from a descriptor until a newline has come or the time is up, and returns the text before
 * the first newline or an error that names the writer.
 */
#include "testbed/FirstLine.h"

#include <poll.h>
#include <unistd.h>

namespace testbed {

std::expected<std::string, std::string> readFirstLine(int descriptor, std::chrono::milliseconds timeout,
                                                      const std::string& writer) {
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (text.find('\n') == std::string::npos) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::unexpected(writer + " wrote no line in time");
        pollfd entry{descriptor, POLLIN, 0};
        // A time-out or an interrupted poll goes back to the loop's deadline check, which decides
        // whether to wait again.
        if (poll(&entry, 1, static_cast<int>(left.count())) <= 0) continue;
        char buffer[256];
        const ssize_t count = read(descriptor, buffer, sizeof buffer);
        if (count <= 0) return std::unexpected(writer + " ended before it wrote a line");
        text.append(buffer, static_cast<std::size_t>(count));
    }
    return text.substr(0, text.find('\n'));
}

}  // namespace testbed
