/*
 * Runs a block once on a thread of its own, which then sleeps until it is cancelled. The worker
 * and the thread share a ThreadState that can outlive the worker, while the thread refers to the
 * worker itself only weakly. stop() merely asks the thread to leave; the exit mark set at the end
 * of runloop() is what lets a later start() make a new thread.
 */
#include "bedrune/Worker.h"

#include <pthread.h>

#include <condition_variable>
#include <cstddef>
#include <iostream>
#include <utility>

#include "bedrune/UUIDString.h"

namespace bedrune {
namespace {

// Linux allows 16 bytes with the closing null and refuses longer names. "Worker-" and the first
// eight digits of the UUID fill the 15.
constexpr std::size_t kSystemThreadNameLength = 15;

}  // namespace

struct Worker::ThreadState {
    std::mutex mutex;
    std::condition_variable changed;
    bool cancelled = false;
    bool exited = false;
    int pendingRuns = 0;
};

std::shared_ptr<Worker> Worker::create() {
    struct Made : Worker {};
    return std::make_shared<Made>();
}

Worker::~Worker() {
    Worker::stop();
    // The last reference may be dropped on the worker's own thread, in runloop(), where a join
    // would wait for itself.
    if (systemThread_.joinable()) systemThread_.detach();
}

void Worker::start(std::function<void()> block) {
    std::lock_guard lock(mutex_);
    if (thread_) {
        // Lock order is mutex_ first, then the state's mutex, as in isExecuting().
        std::lock_guard threadLock(thread_->mutex);
        if (!thread_->exited) return;
    }
    block_ = std::move(block);
    if (systemThread_.joinable()) systemThread_.detach();  // it has left its loop

    auto state = std::make_shared<ThreadState>();
    state->pendingRuns = 1;
    threadName_ = std::string(typeName()) + "-" + randomUUIDString();
    thread_ = state;
    systemThread_ = std::thread(&Worker::runloop, weak_from_this(), std::move(state),
                                threadName_->substr(0, kSystemThreadNameLength));
}

void Worker::start() {
    start([] { std::cout << "Doing Work" << std::endl; });
}

void Worker::stop() {
    std::shared_ptr<ThreadState> state;
    {
        std::lock_guard lock(mutex_);
        state = thread_;
    }
    if (!state) return;
    std::lock_guard lock(state->mutex);
    state->cancelled = true;
    state->changed.notify_all();
}

bool Worker::isExecuting() const {
    std::lock_guard lock(mutex_);
    if (!thread_) return false;
    std::lock_guard threadLock(thread_->mutex);
    // Stays true after the block has returned, until the thread has been cancelled and has left
    // its loop.
    return !thread_->exited;
}

std::optional<std::string> Worker::threadName() const {
    std::lock_guard lock(mutex_);
    return threadName_;
}

void Worker::runBlock() {
    std::function<void()> block;
    {
        std::lock_guard lock(mutex_);
        // Copied so that the block runs without the lock and may call the worker's methods.
        block = block_;
    }
    if (block) block();
}

std::string_view Worker::typeName() const { return "Worker"; }

void Worker::runloop(std::weak_ptr<Worker> weak, std::shared_ptr<ThreadState> state, std::string systemName) {
    pthread_setname_np(pthread_self(), systemName.c_str());
    for (;;) {
        {
            std::unique_lock lock(state->mutex);
            state->changed.wait(lock, [&] { return state->cancelled || state->pendingRuns > 0; });
            // Checked before the run is taken, so a stop() that comes early enough drops the
            // pending block.
            if (state->cancelled) break;
            --state->pendingRuns;
        }
        // The worker is held only for the run; if this was its last reference it ends here.
        if (auto worker = weak.lock()) worker->runBlock();
    }
    std::lock_guard lock(state->mutex);
    state->exited = true;
}

}  // namespace bedrune
