#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace helpertool::tunnels {

// The end of a tunnel's child process as its termination handler saw it, for a stop that waits
// for it on the tunnels' queue (where the handler's own report cannot run meanwhile).
class ChildExitLatch {
public:
    void set(int status) {
        {
            const std::lock_guard lock(mutex_);
            status_ = status;
        }
        ended_.notify_all();
    }
    bool await(std::chrono::milliseconds bound) {
        std::unique_lock lock(mutex_);
        return ended_.wait_for(lock, bound, [&] { return status_.has_value(); });
    }
    bool hasEnded() {
        const std::lock_guard lock(mutex_);
        return status_.has_value();
    }

private:
    std::mutex mutex_;
    std::condition_variable ended_;
    std::optional<int> status_;
};

}  // namespace helpertool::tunnels
