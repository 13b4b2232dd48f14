#include "DispatchPool.h"

#include <algorithm>
#include <asio/post.hpp>
#include <exception>
#include <thread>

#include "platform/error/Fatal.h"

namespace platform::detail {
namespace {
thread_local bool tlsPoolThread = false;
}

DispatchPool& DispatchPool::shared() {
    // Deliberately never destroyed: pool threads may still be parked when static destructors
    // run, and joining them at exit could wait on a blocked job.
    static auto* pool = new DispatchPool;
    return *pool;
}

DispatchPool::DispatchPool()
    : work_(asio::make_work_guard(context_)),
      baseThreads_(std::max<std::size_t>(1, std::thread::hardware_concurrency())) {
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < baseThreads_; ++i) spawnLocked();
    std::thread([this] { superviseLoop(); }).detach();
}

bool DispatchPool::onPoolThread() { return tlsPoolThread; }

std::size_t DispatchPool::threadCount() {
    std::lock_guard lock(mutex_);
    return threads_;
}

void DispatchPool::spawnLocked() {
    if (threads_ >= kMaxThreads) return;
    ++threads_;
    lastSpawn_ = std::chrono::steady_clock::now();
    try {
        std::thread([this] { workerLoop(); }).detach();
    } catch (const std::exception&) {
        --threads_;  // out of threads: the pool keeps what it has
    }
}

void DispatchPool::post(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        queuedSince_.push_back(std::chrono::steady_clock::now());
        if (running_ == threads_) supervisorWake_.notify_one();
    }
    asio::post(context_, [this, job = std::move(job)] {
        jobStarted();
        job();
        jobFinished();
    });
}

void DispatchPool::jobStarted() {
    std::lock_guard lock(mutex_);
    if (!queuedSince_.empty()) queuedSince_.pop_front();
    ++running_;
    if (!queuedSince_.empty() && running_ == threads_) supervisorWake_.notify_one();
}

void DispatchPool::jobFinished() {
    std::lock_guard lock(mutex_);
    --running_;
}

void DispatchPool::workerLoop() {
    tlsPoolThread = true;
    for (;;) {
        if (context_.run_one_for(kIdleExit) != 0) continue;
        std::lock_guard lock(mutex_);
        // Idle for the whole period: an extra thread ends unless that would leave fewer
        // runnable threads than cores.
        if (threads_ - blocked_ > baseThreads_) {
            --threads_;
            return;
        }
    }
}

void DispatchPool::superviseLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (queuedSince_.empty() || running_ < threads_) {
            supervisorWake_.wait(lock);
            continue;
        }
        // A fresh thread gets its chance to take the backlog before the next one is added.
        Time due = std::max(queuedSince_.front(), lastSpawn_) + kStarvation;
        if (std::chrono::steady_clock::now() < due) {
            supervisorWake_.wait_until(lock, due);
            continue;
        }
        // Every thread is busy and the oldest job has waited long enough.
        std::size_t before = threads_;
        spawnLocked();
        if (threads_ == before) supervisorWake_.wait_for(lock, kStarvation);  // at the ceiling
    }
}

void DispatchPool::blockingBegan() {
    std::lock_guard lock(mutex_);
    ++blocked_;
    if (threads_ - blocked_ < baseThreads_) spawnLocked();
}

void DispatchPool::blockingEnded() {
    std::lock_guard lock(mutex_);
    --blocked_;
}

DispatchPool::BlockingScope::BlockingScope() : counted_(tlsPoolThread) {
    if (counted_) shared().blockingBegan();
}

DispatchPool::BlockingScope::~BlockingScope() {
    if (counted_) shared().blockingEnded();
}

}  // namespace platform::detail
