#include "ChildState.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "Pidfd.h"

namespace platform::detail {

ChildState::~ChildState() { ::close(pidfd_); }

bool ChildState::isRunning() const {
    std::lock_guard lock(mutex_);
    return !status_.has_value();
}

std::optional<int> ChildState::terminationStatus() const {
    std::lock_guard lock(mutex_);
    return status_;
}

bool ChildState::signal(int signalNumber) const {
    std::lock_guard lock(mutex_);
    return !status_ && ::pidfd_send_signal(pidfd_, signalNumber, nullptr, 0) == 0;
}

std::optional<int> ChildState::reapIfEnded() {
    std::lock_guard lock(mutex_);
    if (status_) {
        return status_;
    }
    siginfo_t info{};
    int result;
    do {
        result = ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG);
    } while (result < 0 && errno == EINTR);
    if (result < 0) {
        // Only a process that ignores SIGCHLD loses its children this way: they are gone, and
        // their status with them.
        if (errno == ECHILD) {
            status_ = -1;
        }
        return status_;
    }
    if (info.si_pid == 0) {
        return std::nullopt;
    }
    // si_status holds the exit code for CLD_EXITED and the signal number otherwise.
    status_ = info.si_status;
    return status_;
}

}  // namespace platform::detail
