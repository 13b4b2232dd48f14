#pragma once

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace platform {

// An Asio context run on a thread of its own until the process ends. A layer whose objects come
// and go keeps one, so that none of them ever waits for the thread, and a slow handler in one
// layer never holds up another's. The thread runs in the process's own network namespace, even
// when the thread that starts it has entered another for a moment.
//
// At exit, once the static objects made after the first thread started are gone, every context
// stops and its thread leaves run() (waited for, two seconds at the most) before the older
// statics go: Asio's error categories among them, which every handler's error code names and
// compares through.
class IoThread {
public:
    // Never destroyed: the thread may still be inside a handler when the wait at exit gives up.
    static IoThread& start();

    asio::io_context& context() { return context_; }

    IoThread(const IoThread&) = delete;
    IoThread& operator=(const IoThread&) = delete;

private:
    IoThread() = default;
    ~IoThread() = default;

    void run();
    static void stopAllAtExit();

    asio::io_context context_{1};
    asio::executor_work_guard<asio::io_context::executor_type> keepRunning_{context_.get_executor()};
    std::mutex endMutex_;
    std::condition_variable endSignal_;
    std::thread::id runner_;
    bool ended_ = false;
};

}  // namespace platform
