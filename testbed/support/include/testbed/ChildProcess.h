#pragma once

#include <sys/types.h>

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace testbed {

// A program a test starts as its own child (no shell) and always waits for. Every child is
// forked by one thread that lives as long as the test process and gets SIGTERM when that process
// dies, so that a test that aborts leaves no program running; a child starts in the network
// namespace of the thread that asked for it.
class ChildProcess {
public:
    struct Launch {
        std::vector<std::string> arguments;    // the program first, found on PATH
        std::vector<std::string> environment;  // NAME=value entries
        int standardInput = -1;                // a descriptor to become fd 0; /dev/null when -1
        int standardOutput = -1;               // a descriptor to become fd 1; the test's own when -1
        int standardError = -1;                // a descriptor to become fd 2; the test's own when -1
        int extraDescriptor = -1;              // a descriptor to become fd 3, when set
    };

    // Fails with a message naming the program when it cannot be started.
    static std::expected<ChildProcess, std::string> spawn(const Launch& launch);

    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&&) = delete;
    ~ChildProcess();

    pid_t pid() const { return pid_; }
    const std::string& program() const { return program_; }

    // True once the child has ended (it is then reaped).
    bool hasExited();

    // Waits for the child to end by itself and reaps it: its exit code, or 128 + the signal
    // that ended it.
    int wait();

    // Sends SIGTERM, waits up to the grace period, then SIGKILL; always reaps the child.
    // True when it ended on SIGTERM (or had already ended).
    bool stop(std::chrono::milliseconds grace = std::chrono::seconds(5));

private:
    ChildProcess(pid_t pid, std::string program) : pid_(pid), program_(std::move(program)) {}
    void reaped(int status);

    pid_t pid_;
    std::string program_;
    std::optional<int> exitStatus_;
};

// The current environment with the given entries replaced or added (NAME=value).
std::vector<std::string> environmentWith(const std::vector<std::string>& changes);

}  // namespace testbed
