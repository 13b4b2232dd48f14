#include "platform/dispatch/IoThread.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

namespace platform {

namespace {

// A new thread starts in the network namespace of the thread that made it, which may be one a
// test entered for a moment. Waiting on descriptors needs no namespace, so the thread moves to
// the process's own one rather than keep another alive; without the privilege to move, it stays.
void joinTheProcessNetworkNamespace() {
    int own = ::open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
    if (own >= 0) {
        (void)::setns(own, CLONE_NEWNET);
        ::close(own);
    }
}

// The process's threads, for the stop at exit; never destroyed, as they are not.
struct Started {
    std::mutex mutex;
    std::vector<IoThread*> threads;
    pid_t process = ::getpid();
};

Started& started() {
    static auto* threads = new Started;
    return *threads;
}

}  // namespace

IoThread& IoThread::start() {
    auto* created = new IoThread;
    {
        auto& all = started();
        std::lock_guard lock(all.mutex);
        // Registered once, when the first thread starts: it runs after every static made since
        // and before those made earlier.
        if (all.threads.empty()) std::atexit(&IoThread::stopAllAtExit);
        all.threads.push_back(created);
    }
    std::thread([created] { created->run(); }).detach();
    return *created;
}

void IoThread::run() {
    joinTheProcessNetworkNamespace();
    {
        std::lock_guard lock(endMutex_);
        runner_ = std::this_thread::get_id();
    }
    context_.run();
    std::lock_guard lock(endMutex_);
    ended_ = true;
    endSignal_.notify_all();
}

void IoThread::stopAllAtExit() {
    auto& all = started();
    std::vector<IoThread*> threads;
    {
        std::lock_guard lock(all.mutex);
        // A forked child that exits has none of the threads.
        if (all.process != ::getpid()) return;
        threads = all.threads;
    }
    for (auto* thread : threads) thread->context_.stop();
    // A handler still running ends first; one blocked for longer is left to the process's end.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (auto* thread : threads) {
        std::unique_lock lock(thread->endMutex_);
        // A handler that ends the process waits for no one, least of all itself.
        if (thread->runner_ == std::this_thread::get_id()) continue;
        thread->endSignal_.wait_until(lock, deadline, [thread] { return thread->ended_; });
    }
}

}  // namespace platform
