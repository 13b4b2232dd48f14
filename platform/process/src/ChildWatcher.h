#pragma once

#include <array>
#include <asio/io_context.hpp>
#include <asio/posix/stream_descriptor.hpp>
#include <memory>

#include "ChildState.h"
#include "LineSplitter.h"
#include "Spawn.h"
#include "platform/process/ProcessHandlers.h"

namespace platform::detail {

// Reads a child's two output pipes and waits on its pidfd, all on one strand of a context. It
// keeps itself alive while anything is pending, so nobody has to hold it.
//
// Once the child has ended, what it wrote is already in the pipes: they are read as far as they
// can hold (or until they are empty) and the termination reported without waiting for their end,
// which a grandchild still holding them might put off forever, or keep filling them for ever.
// Every read, the drying included, runs in a read's completion on the strand, so no two reads
// ever share a buffer.
class ChildWatcher : public std::enable_shared_from_this<ChildWatcher> {
    struct Private {
        explicit Private() = default;
    };

public:
    static void start(asio::io_context& context, std::shared_ptr<ChildState> state, SpawnedChild& child,
                      ProcessHandlers handlers);

    ChildWatcher(Private, asio::io_context& context, std::shared_ptr<ChildState> state, SpawnedChild& child,
                 ProcessHandlers handlers);

private:
    struct Stream {
        // A stream without a descriptor (a detached child's) starts closed.
        Stream(const asio::any_io_executor& executor, OwnedDescriptor owned, LineSplitter::Sink sink)
            : descriptor(executor), splitter(std::move(sink)), open(owned.get() >= 0) {
            if (open) {
                descriptor.assign(owned.release());
            }
        }

        asio::posix::stream_descriptor descriptor;
        LineSplitter splitter;
        std::array<char, 4096> buffer{};
        bool open;
    };

    void read(Stream& stream);
    void readDry(Stream& stream);
    void close(Stream& stream);
    void waitForExit();
    void exitNoticed();
    void finishWhenDone();

    asio::any_io_executor strand_;
    std::shared_ptr<ChildState> state_;
    Stream output_;
    Stream error_;
    asio::posix::stream_descriptor exitNotice_;
    std::function<void(int)> termination_;
    bool exited_ = false;
};

}  // namespace platform::detail
