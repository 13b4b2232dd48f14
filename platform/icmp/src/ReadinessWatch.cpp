/*
 * Watches a duplicate of a socket's descriptor through Asio. wait() and close() only post work to
 * one shared io_context, so they take effect there in the order posted, and each posted block
 * holds a shared_ptr that keeps the watch alive until it has run.
 */
#include "ReadinessWatch.h"

#include <fcntl.h>

#include <asio/post.hpp>
#include <cerrno>

#include "platform/dispatch/IoThread.h"

namespace platform::detail {

namespace {

asio::io_context& icmpIoContext() {
    static asio::io_context& context = IoThread::start().context();
    return context;
}

}  // namespace

std::expected<std::shared_ptr<ReadinessWatch>, Error> ReadinessWatch::create(int descriptor) {
    const int duplicate = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    if (duplicate < 0) return std::unexpected(Error::posix(errno));
    return std::make_shared<ReadinessWatch>(Private{}, duplicate);
}

ReadinessWatch::ReadinessWatch(Private, int duplicate) : descriptor_(icmpIoContext(), duplicate) {}

void ReadinessWatch::wait(std::function<void()> onReadable) {
    asio::post(icmpIoContext(), [watch = shared_from_this(), onReadable = std::move(onReadable)]() mutable {
        if (!watch->descriptor_.is_open()) return;
        watch->descriptor_.async_wait(
            asio::posix::stream_descriptor::wait_read,
            [watch, onReadable = std::move(onReadable)](const asio::error_code& error) {
                // Closing cancels a pending wait, which then arrives here with an error; the
                // is_open() check covers a wait that had already completed well when the close
                // ran.
                if (error || !watch->descriptor_.is_open()) return;
                onReadable();
            });
    });
}

void ReadinessWatch::close(std::function<void()> then) {
    asio::post(icmpIoContext(), [watch = shared_from_this(), then = std::move(then)] {
        asio::error_code ignored;
        watch->descriptor_.close(ignored);
        if (then) then();
    });
}

}  // namespace platform::detail
