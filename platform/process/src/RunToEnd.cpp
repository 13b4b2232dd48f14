/*
 * Makes a blocking call out of a child that reports through handlers. The handlers fill a
 * Collected under its mutex from the child's queue, while the caller sleeps on the condition
 * variable until the termination handler sets done or the time is up.
 */
#include "platform/process/RunToEnd.h"

#include <signal.h>

#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/process/ChildProcess.h"

namespace platform {

namespace {

// Shared between the caller and the handlers, because a handler may still run after runToEnd() has
// given up waiting and returned.
struct Collected {
    std::mutex mutex;
    std::condition_variable ended;
    ProcessResult result;
    bool done = false;
};

void keep(std::vector<std::string>& lines, const std::string& line) {
    if (lines.size() < kMaxKeptLines) lines.push_back(line);
}

}  // namespace

std::expected<ProcessResult, Error> runToEnd(const ProcessLaunch& launch, std::chrono::milliseconds timeout) {
    auto collected = std::make_shared<Collected>();
    ProcessHandlers handlers{
        .outputLine =
            [collected](const std::string& line) {
                std::lock_guard lock(collected->mutex);
                keep(collected->result.outputLines, line);
            },
        .errorLine =
            [collected](const std::string& line) {
                std::lock_guard lock(collected->mutex);
                keep(collected->result.errorLines, line);
            },
        .termination =
            [collected](int status) {
                std::lock_guard lock(collected->mutex);
                collected->result.status = status;
                collected->done = true;
                collected->ended.notify_all();
            },
    };
    auto child = ChildProcess::spawn(launch, std::move(handlers));
    if (!child) return std::unexpected(std::move(child.error()));

    std::unique_lock lock(collected->mutex);
    // The predicate also covers a child that ended before the wait began, whose notification
    // nobody heard.
    if (!collected->ended.wait_for(lock, timeout, [&] { return collected->done; })) {
        collected->result.timedOut = true;
        child->signal(SIGKILL);
        // A killed child ends at once; the bound only guards against a kernel that is stuck.
        collected->ended.wait_for(lock, std::chrono::seconds(5), [&] { return collected->done; });
    }
    // Copied while the lock is held, since late lines may still arrive. If even the second wait
    // ran out, status is still -1.
    return collected->result;
}

}  // namespace platform
