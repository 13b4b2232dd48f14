#pragma once

#include <chrono>
#include <expected>
#include <string>
#include <vector>

#include "platform/error/Error.h"
#include "platform/process/ProcessLaunch.h"

namespace platform {

// What a program run to its end left: its exit code (or the number of the signal that ended
// it), its lines, and whether it had to be killed for running past its bound.
struct ProcessResult {
    int status = -1;
    std::vector<std::string> outputLines;
    std::vector<std::string> errorLines;
    bool timedOut = false;

    bool succeeded() const { return !timedOut && status == 0; }
};

// At most this many lines of each stream are kept; the rest are read and dropped.
inline constexpr std::size_t kMaxKeptLines = 10'000;

// Runs the launch to its end and waits, blocking the calling thread (never a queue the child
// reports on: it reports on one of its own). A child still running after `timeout` is killed
// (SIGKILL) and reaped; the wait for that is bounded too. Fails only when it cannot be started.
std::expected<ProcessResult, Error> runToEnd(const ProcessLaunch& launch, std::chrono::milliseconds timeout);

}  // namespace platform
