#pragma once

#include <sys/types.h>

#include <mutex>
#include <optional>

namespace platform::detail {

// The pid of an unreaped child and its pidfd. Reaping and signalling share one lock, so a
// signal never reaches a pid after it was reaped and possibly reused.
class ChildState {
public:
    ChildState(pid_t pid, int pidfd) : pid_(pid), pidfd_(pidfd) {}
    ~ChildState();
    ChildState(const ChildState&) = delete;
    ChildState& operator=(const ChildState&) = delete;

    pid_t pid() const { return pid_; }
    int pidfd() const { return pidfd_; }

    bool isRunning() const;
    std::optional<int> terminationStatus() const;
    bool signal(int signalNumber) const;

    // Reaps the child when it has ended, without blocking; its status once reaped.
    std::optional<int> reapIfEnded();

private:
    const pid_t pid_;
    const int pidfd_;
    mutable std::mutex mutex_;
    std::optional<int> status_;
};

}  // namespace platform::detail
