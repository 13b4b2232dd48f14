#pragma once

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/error/Error.h"

namespace platform {

// A hold on one running process through a pidfd, so that what is read about it and the signal
// sent to it concern that process only, never one that later reuses its identifier. Each read
// is checked against the pidfd afterwards: a process that ended meanwhile gives ESRCH.
class ProcessHandle {
public:
    static std::expected<ProcessHandle, Error> open(pid_t pid);

    ProcessHandle(ProcessHandle&& other) noexcept;
    ProcessHandle& operator=(ProcessHandle&& other) noexcept;
    ProcessHandle(const ProcessHandle&) = delete;
    ProcessHandle& operator=(const ProcessHandle&) = delete;
    ~ProcessHandle();

    pid_t pid() const { return pid_; }

    // The path of its executable (/proc/PID/exe).
    std::expected<std::filesystem::path, Error> executable() const;
    // Its real user identifier.
    std::expected<uid_t, Error> realUid() const;
    // Its command line, argv[0] first.
    std::expected<std::vector<std::string>, Error> arguments() const;

    // Sends the signal through the pidfd.
    std::expected<void, Error> signal(int signalNumber) const;

private:
    ProcessHandle(pid_t pid, int descriptor) : pid_(pid), descriptor_(descriptor) {}

    // The process is still the one the pidfd holds, so what was read belongs to it.
    std::expected<void, Error> stillAlive() const;
    std::filesystem::path procPath(const char* name) const;

    pid_t pid_ = 0;
    int descriptor_ = -1;
};

}  // namespace platform
