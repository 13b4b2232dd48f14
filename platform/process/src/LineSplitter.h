#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace platform::detail {

// Cuts a byte stream into lines on "\n", dropping one "\r" before it. What follows the last
// newline waits for more bytes, or for finish(), which delivers it as the last line.
class LineSplitter {
public:
    using Sink = std::function<void(const std::string& line)>;

    explicit LineSplitter(Sink sink) : sink_(std::move(sink)) {}

    void feed(std::string_view bytes);
    void finish();

private:
    void deliver(std::string line);

    Sink sink_;
    std::string pending_;
};

}  // namespace platform::detail
