#pragma once

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>

namespace platform {

// An Asio context run on a thread of its own until the process ends. A layer whose objects come
// and go keeps one, so that none of them ever waits for the thread, and a slow handler in one
// layer never holds up another's. The thread runs in the process's own network namespace, even
// when the thread that starts it has entered another for a moment.
class IoThread {
public:
    // Never destroyed: the thread may still be inside run() while the process's static objects
    // are torn down.
    static IoThread& start();

    asio::io_context& context() { return context_; }

    IoThread(const IoThread&) = delete;
    IoThread& operator=(const IoThread&) = delete;

private:
    IoThread() = default;
    ~IoThread() = default;

    asio::io_context context_{1};
    asio::executor_work_guard<asio::io_context::executor_type> keepRunning_{context_.get_executor()};
};

}  // namespace platform
