#include "DBusIoThread.h"

#include <asio/executor_work_guard.hpp>
#include <thread>

namespace platform::detail {

asio::io_context& dbusIoContext() {
    struct IoThread {
        asio::io_context context{1};
        asio::executor_work_guard<asio::io_context::executor_type> keepRunning{context.get_executor()};
    };
    // Deliberately never destroyed: the thread may still be inside run() while static objects
    // of the process are torn down.
    static IoThread* const thread = [] {
        auto* created = new IoThread;
        std::thread([created] { created->context.run(); }).detach();
        return created;
    }();
    return thread->context;
}

}  // namespace platform::detail
