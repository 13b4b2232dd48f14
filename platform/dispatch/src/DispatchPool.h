#pragma once

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace platform::detail {

// The process's one elastic pool: an io_context run by one thread per core, grown when queued
// work has waited too long while every thread was busy, or at once when a pool thread blocks in
// one of this layer's waits. Extra threads that stay idle end. The pool lives until the process
// ends: its threads are never joined, so nothing waits on them at exit.
class DispatchPool {
public:
    static DispatchPool& shared();

    static constexpr std::size_t kMaxThreads = 64;
    static constexpr std::chrono::milliseconds kStarvation{50};
    static constexpr std::chrono::seconds kIdleExit{30};

    void post(std::function<void()> job);
    std::size_t threadCount();
    static bool onPoolThread();

    // Marks the calling thread blocked in a wait of this layer for its lifetime.
    class BlockingScope {
    public:
        BlockingScope();
        ~BlockingScope();
        BlockingScope(const BlockingScope&) = delete;
        BlockingScope& operator=(const BlockingScope&) = delete;

    private:
        bool counted_;
    };

private:
    using Time = std::chrono::steady_clock::time_point;

    DispatchPool();
    void spawnLocked();
    void workerLoop();
    void superviseLoop();
    void jobStarted();
    void jobFinished();
    void blockingBegan();
    void blockingEnded();

    asio::io_context context_;
    asio::executor_work_guard<asio::io_context::executor_type> work_;
    const std::size_t baseThreads_;

    std::mutex mutex_;
    std::condition_variable supervisorWake_;
    std::size_t threads_ = 0;
    std::size_t running_ = 0;       // threads inside a job
    std::size_t blocked_ = 0;       // of those, threads blocked in a wait of this layer
    std::deque<Time> queuedSince_;  // post times of jobs not yet started, oldest first
    Time lastSpawn_{};
};

}  // namespace platform::detail
