#include "ProcessIoThread.h"

#include <asio/executor_work_guard.hpp>
#include <thread>

namespace platform::detail {

namespace {

struct IoThread {
    asio::io_context context{1};
    asio::executor_work_guard<asio::io_context::executor_type> keepRunning{context.get_executor()};
};

}  // namespace

asio::io_context& processIoContext() {
    // Never destroyed: the thread may still be inside run() while the process's static objects
    // are torn down.
    static IoThread* const thread = [] {
        auto* created = new IoThread;
        std::thread([created] { created->context.run(); }).detach();
        return created;
    }();
    return thread->context;
}

}  // namespace platform::detail
