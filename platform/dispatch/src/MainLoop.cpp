/*
 * Queues blocks and runs them in order on the thread that drives the loop. A post appends a job
 * under the one mutex and signals; run, runUntil, drain and drainQueued record their caller as the
 * main thread, then take jobs from the front. Jobs run with the mutex released, so a block may
 * post more work or ask the loop to quit. A host with its own event loop can install a waker,
 * which is called after a post, and drain from there.
 */
#include "platform/dispatch/MainLoop.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "TimedWait.h"
#include "platform/error/Fatal.h"

namespace platform {
namespace {

struct Job {
    std::function<void()> run;
    std::uint64_t turn = 0;
};

struct LoopState {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Job> jobs;
    std::atomic<std::uint64_t> turnsGiven{0};
    std::function<void()> waker;
    bool quitRequested = false;
    std::atomic<std::thread::id> mainThread{};  // none until a loop drains
};

LoopState& state() {
    // Never destroyed: blocks may still be queued for it when the process ends.
    static auto* loop = new LoopState;
    return *loop;
}

void claimMainThread() { state().mainThread.store(std::this_thread::get_id()); }

// Runs the first job if its turn is no later than `lastTurn`.
bool runOne(std::uint64_t lastTurn = UINT64_MAX) {
    auto& loop = state();
    std::function<void()> job;
    {
        std::lock_guard lock(loop.mutex);
        if (loop.jobs.empty() || loop.jobs.front().turn > lastTurn) return false;
        // Moved out and popped before the call, so the block can post or drain again without
        // locking the mutex twice, and is not run a second time.
        job = std::move(loop.jobs.front().run);
        loop.jobs.pop_front();
    }
    job();
    return true;
}

}  // namespace

// Turns start at 1, since fetch_add returns the count before the addition.
std::uint64_t MainLoop::nextTurn() { return state().turnsGiven.fetch_add(1) + 1; }

void MainLoop::post(std::function<void()> job, std::uint64_t turn) {
    auto& loop = state();
    std::function<void()> waker;
    {
        std::lock_guard lock(loop.mutex);
        loop.jobs.push_back({std::move(job), turn});
        // Copied so that it is called after the unlock; a waker that drains at once would
        // otherwise deadlock.
        waker = loop.waker;
        loop.changed.notify_all();
    }
    if (waker) waker();
}

void MainLoop::run() {
    claimMainThread();
    auto& loop = state();
    for (;;) {
        {
            std::unique_lock lock(loop.mutex);
            loop.changed.wait(lock, [&] { return loop.quitRequested || !loop.jobs.empty(); });
            // Quit is looked at before the jobs, so those still queued stay for a later drain.
            // Clearing the flag lets the next run wait again; a quit made while no run is active
            // ends the next one at once.
            if (loop.quitRequested) {
                loop.quitRequested = false;
                return;
            }
        }
        runOne();
    }
}

void MainLoop::quit() {
    auto& loop = state();
    std::lock_guard lock(loop.mutex);
    loop.quitRequested = true;
    loop.changed.notify_all();
}

bool MainLoop::runUntil(const std::function<bool()>& predicate, DispatchDuration timeout) {
    claimMainThread();
    auto& loop = state();
    // Real time bounds the loop even under a virtual clock.
    const auto deadline = detail::saturatingAdd(std::chrono::steady_clock::now(), timeout);
    // The predicate may turn true on another thread without a block arriving here, so the wait
    // between checks is short.
    constexpr auto kPoll = std::chrono::milliseconds(2);
    for (;;) {
        if (predicate()) return true;
        if (runOne()) continue;
        auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return predicate();
        std::unique_lock lock(loop.mutex);
        loop.changed.wait_until(lock, std::min(deadline, now + kPoll), [&] { return !loop.jobs.empty(); });
    }
}

void MainLoop::drain() {
    claimMainThread();
    while (runOne()) {
    }
}

void MainLoop::drainQueued() {
    claimMainThread();
    // Read once, as the limit: with 5 turns given, jobs of turns 4 and 5 run, while one they post
    // with turn 6 stays queued and ends the loop.
    const std::uint64_t lastTurn = state().turnsGiven.load();
    while (runOne(lastTurn)) {
    }
}

void MainLoop::setWaker(std::function<void()> waker) {
    auto& loop = state();
    std::lock_guard lock(loop.mutex);
    loop.waker = std::move(waker);
}

bool MainLoop::isMainThread() {
    auto id = state().mainThread.load();
    if (id == std::thread::id()) return ::gettid() == ::getpid();  // the process's first thread
    return id == std::this_thread::get_id();
}

void requireMainThread(std::string_view what) {
    if (!MainLoop::isMainThread()) fatal("UI touched off the main thread: " + std::string(what));
}

}  // namespace platform
