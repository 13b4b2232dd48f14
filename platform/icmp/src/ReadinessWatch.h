#pragma once

#include <asio/posix/stream_descriptor.hpp>
#include <expected>
#include <functional>
#include <memory>

#include "platform/error/Error.h"

namespace platform::detail {

// Waits, on the ICMP layer's I/O thread, for a socket to become readable. It owns a duplicate
// of the descriptor, touched only on that thread, so the socket's owner may close its own at
// any time.
class ReadinessWatch : public std::enable_shared_from_this<ReadinessWatch> {
    struct Private {
        explicit Private() = default;
    };

public:
    static std::expected<std::shared_ptr<ReadinessWatch>, Error> create(int descriptor);

    ReadinessWatch(Private, int duplicate);

    // Calls `onReadable` once, on the I/O thread, when the socket has something to read; a
    // closed watch calls nothing.
    void wait(std::function<void()> onReadable);
    // Closes the duplicate on the I/O thread, then runs `then` there. Closing again only runs
    // `then`, after the close.
    void close(std::function<void()> then = nullptr);

private:
    asio::posix::stream_descriptor descriptor_;
};

}  // namespace platform::detail
