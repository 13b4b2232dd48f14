#include "NetlinkIoThread.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <asio/executor_work_guard.hpp>
#include <thread>

namespace platform::detail {

namespace {

struct IoThread {
    asio::io_context context{1};
    asio::executor_work_guard<asio::io_context::executor_type> keepRunning{context.get_executor()};
};

// A new thread starts in the network namespace of the thread that made it, which may be one a
// test entered for a moment. Reading sockets needs no namespace, so the reader moves to the
// process's own one and keeps no other alive; without the privilege to move, it stays.
void joinTheProcessNamespace() {
    int own = ::open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
    if (own >= 0) {
        (void)::setns(own, CLONE_NEWNET);
        ::close(own);
    }
}

}  // namespace

asio::io_context& netlinkIoContext() {
    // Deliberately never destroyed: the thread may still be inside run() while static objects
    // of the process are torn down.
    static IoThread* const thread = [] {
        auto* created = new IoThread;
        std::thread([created] {
            joinTheProcessNamespace();
            created->context.run();
        }).detach();
        return created;
    }();
    return thread->context;
}

}  // namespace platform::detail
