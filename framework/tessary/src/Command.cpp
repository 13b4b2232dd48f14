/*
 * Runs an external program at most once per object and passes its output lines and exit status to
 * handlers. run() and grep() both claim the one launch through takeStart(), which copies the path,
 * arguments and handlers under the mutex, and then give that copy to start(). Settings must
 * therefore be in place before the launch, since later changes do not reach it.
 */
#include "tessary/Command.h"

#include <asio/io_context.hpp>
#include <csignal>
#include <utility>

#include "platform/dispatch/DispatchQueue.h"

namespace tessary {

std::shared_ptr<Command> Command::create(LaunchPath launchPath) {
    return std::make_shared<Command>(Private(), std::move(launchPath));
}

Command::Command(Private, LaunchPath launchPath)
    : launchPath_(std::move(launchPath)), queue_(platform::DispatchQueue::serial("tessary.command")) {}

std::vector<std::string> Command::arguments() const {
    std::lock_guard lock(mutex_);
    return arguments_;
}

void Command::setArguments(std::vector<std::string> arguments) {
    std::lock_guard lock(mutex_);
    arguments_ = std::move(arguments);
}

void Command::setupOutputHandler(LineHandler handler) {
    std::lock_guard lock(mutex_);
    outputHandler_ = std::move(handler);
}

void Command::setupErrorHandler(LineHandler handler) {
    std::lock_guard lock(mutex_);
    errorHandler_ = std::move(handler);
}

void Command::setTerminationHandler(TerminationHandler handler) {
    std::lock_guard lock(mutex_);
    terminationHandler_ = std::move(handler);
}

void Command::run(bool shouldWait) {
    if (auto first = takeStart()) {
        start(*first, shouldWait);
    }
}

// Collects the output lines that contain `text`; an empty `text` matches any line. An empty result
// can also mean that the command had been launched before.
std::vector<std::string> Command::grep(const std::string& text) {
    auto first = takeStart();
    if (!first) {
        return {};
    }
    std::vector<std::string> matching;
    // The lambda holds references to locals of this call, so start() has to be told to wait. The
    // caller's own output handler is moved inside and still sees each line.
    first->handlers.outputLine = [&matching, &text,
                                  handler = std::move(first->handlers.outputLine)](const std::string& line) {
        if (line.find(text) != std::string::npos) {
            matching.push_back(line);
        }
        if (handler) {
            handler(line);
        }
    };
    start(*first, true);
    return matching;
}

bool Command::isRunning() const {
    std::lock_guard lock(mutex_);
    return process_ && process_->isRunning();
}

void Command::terminate() {
    std::optional<platform::ChildProcess> process;
    {
        std::lock_guard lock(mutex_);
        process = process_;
    }
    // Before a launch, or after a failed one, there is no process and no signal is sent.
    if (process) {
        process->signal(SIGTERM);
    }
}

std::optional<Command::Start> Command::takeStart() {
    std::unique_lock lock(mutex_);
    if (started_) {
        // Unlocked first, so that logging does not run under the mutex.
        lock.unlock();
        log("Already launched, not launching again: " + launchPath_.executablePath());
        return std::nullopt;
    }
    started_ = true;
    // The termination handler is wrapped, so start() can call it without testing whether one was
    // set.
    return Start{{launchPath_.executablePath(), arguments_},
                 {outputHandler_, errorHandler_, [handler = terminationHandler_](int status) {
                      if (handler) {
                          handler(static_cast<std::int32_t>(status));
                      }
                  }}};
}

void Command::start(const Start& start, bool shouldWait) {
    // A waiting caller gets a context of its own and runs the callbacks on its own thread;
    // otherwise they go to queue_.
    std::optional<asio::io_context> ownContext;
    std::expected<platform::ChildProcess, platform::Error> process =
        shouldWait ? platform::ChildProcess::spawn(ownContext.emplace(1), start.launch, start.handlers)
                   : platform::ChildProcess::spawn(start.launch, start.handlers, queue_);
    if (!process) {
        // The arguments stay out of the line: they may carry what a log must not hold.
        std::string line = "Failed to launch " + start.launch.path + ": " + process.error().description();
        log(line);
        auto report = [handlers = start.handlers, line] {
            if (handlers.errorLine) {
                handlers.errorLine(line);
            }
            handlers.termination(kLaunchFailureStatus);
        };
        if (shouldWait) {
            report();
        } else {
            queue_->async(std::move(report));
        }
        return;
    }
    {
        std::lock_guard lock(mutex_);
        // Stored before the context runs, so that another thread can terminate() a command that is
        // being waited for.
        process_ = *process;
    }
    if (ownContext) {
        // Blocks here, calling the handlers, until the context has no work left.
        ownContext->run();
    }
}

}  // namespace tessary
