/*
 * Turns what a child writes, and then its end, into handler calls. start() posts the first reads
 * and the wait on the pidfd to one strand, so the members need no lock. While the child runs, a
 * read that completes starts the next one, or closes its stream on an error or the end of the
 * pipe. Once the child is reaped, the reads in flight are cancelled and their handlers drain the
 * pipes. Closing a stream and noticing the exit both lead to finishWhenDone(), which reports the
 * status when all three are over.
 */
#include "ChildWatcher.h"

#include <fcntl.h>

#include <algorithm>
#include <asio/post.hpp>
#include <asio/strand.hpp>
#include <initializer_list>
#include <string_view>

namespace platform::detail {

namespace {

// The largest capacity an unprivileged process can give a pipe (/proc/sys/fs/pipe-max-size).
constexpr std::size_t kLargestPipe = 1u << 20;

}  // namespace

void ChildWatcher::start(asio::io_context& context, std::shared_ptr<ChildState> state, SpawnedChild& child,
                         ProcessHandlers handlers) {
    auto watcher =
        std::make_shared<ChildWatcher>(Private(), context, std::move(state), child, std::move(handlers));
    // Posted rather than called, so that the first reads are started on the strand like the later
    // ones; the captured pointer keeps the watcher alive until then.
    asio::post(watcher->strand_, [watcher] {
        for (Stream* stream : {&watcher->output_, &watcher->error_}) {
            if (stream->open) {
                watcher->read(*stream);
            }
        }
        watcher->waitForExit();
    });
}

ChildWatcher::ChildWatcher(Private, asio::io_context& context, std::shared_ptr<ChildState> state,
                           SpawnedChild& child, ProcessHandlers handlers)
    : strand_(asio::make_strand(context)),
      state_(std::move(state)),
      output_(strand_, std::move(child.output), std::move(handlers.outputLine)),
      error_(strand_, std::move(child.error), std::move(handlers.errorLine)),
      exitNotice_(strand_, child.exitNotice.release()),
      termination_(std::move(handlers.termination)) {}

void ChildWatcher::read(Stream& stream) {
    stream.descriptor.async_read_some(
        asio::buffer(stream.buffer),
        [self = shared_from_this(), &stream](std::error_code error, std::size_t count) {
            if (!stream.open) {
                return;
            }
            // Fed before exited_ is looked at: a read that completed just before the exit was
            // noticed carries bytes that precede whatever readDry() still finds in the pipe.
            stream.splitter.feed(std::string_view(stream.buffer.data(), count));
            if (self->exited_) {
                self->readDry(stream);
            } else if (error) {
                self->close(stream);
            } else {
                self->read(stream);
                return;
            }
            self->finishWhenDone();
        });
}

void ChildWatcher::readDry(Stream& stream) {
    if (!stream.open) {
        return;
    }
    // All the child wrote sits in the pipe, ahead of anything written after its end, and a pipe
    // holds no more than its capacity: reading that much takes all of it, however fast a
    // grandchild keeps writing behind it.
    const int capacity = ::fcntl(stream.descriptor.native_handle(), F_GETPIPE_SZ);
    std::size_t left = capacity > 0 ? static_cast<std::size_t>(capacity) : kLargestPipe;
    std::error_code error;
    // An empty pipe that a grandchild holds open would block read_some(); non-blocking, it gives
    // an error that ends the loop.
    stream.descriptor.non_blocking(true, error);
    while (!error && left > 0) {
        std::size_t count = stream.descriptor.read_some(
            asio::buffer(stream.buffer.data(), std::min(left, stream.buffer.size())), error);
        stream.splitter.feed(std::string_view(stream.buffer.data(), count));
        left -= count;
    }
    close(stream);
}

void ChildWatcher::close(Stream& stream) {
    stream.open = false;
    std::error_code ignored;
    stream.descriptor.close(ignored);
    // Delivers a last line that had no newline, which has to happen before the termination is
    // reported.
    stream.splitter.finish();
}

void ChildWatcher::waitForExit() {
    exitNotice_.async_wait(asio::posix::stream_descriptor::wait_read,
                           [self = shared_from_this()](std::error_code) { self->exitNoticed(); });
}

void ChildWatcher::exitNoticed() {
    // The wait can return before there is a status to collect; it is then simply started again.
    if (!state_->reapIfEnded()) {
        waitForExit();
        return;
    }
    exited_ = true;
    std::error_code ignored;
    exitNotice_.close(ignored);
    // A read in flight may already hold bytes in its buffer; its handler reads the rest.
    for (Stream* stream : {&output_, &error_}) {
        if (stream->open) {
            stream->descriptor.cancel(ignored);
        }
    }
    finishWhenDone();
}

void ChildWatcher::finishWhenDone() {
    if (!exited_ || output_.open || error_.open || !termination_) {
        return;
    }
    auto termination = std::exchange(termination_, nullptr);
    // exited_ is set only after reapIfEnded() returned a status, so the optional holds a value
    // here.
    termination(*state_->terminationStatus());
}

}  // namespace platform::detail
