#pragma once

#include <sys/types.h>

#include <expected>
#include <memory>
#include <optional>

#include "platform/error/Error.h"
#include "platform/process/ProcessHandlers.h"
#include "platform/process/ProcessLaunch.h"

namespace asio {
class io_context;
}

namespace platform {

class DispatchQueue;

namespace detail {
class ChildState;
}

// One child process, started with posix_spawn (never through a shell). The child gets standard
// input from /dev/null (or the launch's input), its standard output and error on two pipes that
// are read line by line, a cleared signal mask with default dispositions, and no other
// descriptor of this process. It is reaped through a pidfd: no SIGCHLD handler is installed, so
// other children of the process are left to whoever started them.
//
// The handle may be dropped at any time: that neither signals nor waits for the child, and its
// output and termination are still reported.
class ChildProcess {
public:
    // Starts the child, watched on the process layer's own thread. Its handlers run in order on
    // a serial queue of its own, so a handler that blocks holds up no other child.
    static std::expected<ChildProcess, Error> spawn(const ProcessLaunch& launch, ProcessHandlers handlers);
    // The same, with the handlers on the given serial queue.
    static std::expected<ChildProcess, Error> spawn(const ProcessLaunch& launch, ProcessHandlers handlers,
                                                    std::shared_ptr<DispatchQueue> queue);

    // Starts the child, watched on `context`, where the handlers run. The context must keep
    // running until the termination has been reported; its run() returns then if nothing else
    // holds it.
    static std::expected<ChildProcess, Error> spawn(asio::io_context& context, const ProcessLaunch& launch,
                                                    ProcessHandlers handlers);

    pid_t pid() const;

    // Started and not yet reaped.
    bool isRunning() const;

    // The exit code or ending signal, once reaped.
    std::optional<int> terminationStatus() const;

    // Sends the signal while the child is unreaped, so that a pid the system has handed to
    // another process is never hit; false once it has been reaped or when sending failed.
    bool signal(int signalNumber) const;

private:
    explicit ChildProcess(std::shared_ptr<detail::ChildState> state) : state_(std::move(state)) {}

    std::shared_ptr<detail::ChildState> state_;
};

}  // namespace platform
