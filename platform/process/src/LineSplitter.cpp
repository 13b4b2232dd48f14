/*
 * Collects bytes in pending_ until a newline completes a line, so a line may span several calls of
 * feed().
 */
#include "LineSplitter.h"

namespace platform::detail {

void LineSplitter::feed(std::string_view bytes) {
    for (;;) {
        std::size_t newline = bytes.find('\n');
        if (newline == std::string_view::npos) {
            pending_.append(bytes);
            return;
        }
        pending_.append(bytes.substr(0, newline));
        bytes.remove_prefix(newline + 1);
        deliver(std::exchange(pending_, {}));
    }
}

void LineSplitter::finish() {
    if (!pending_.empty()) {
        deliver(std::exchange(pending_, {}));
    }
}

void LineSplitter::deliver(std::string line) {
    // Stripped here, not in feed(), so that a "\r" ending one chunk is still dropped when its "\n"
    // opens the next.
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    if (sink_) {
        sink_(line);
    }
}

}  // namespace platform::detail
