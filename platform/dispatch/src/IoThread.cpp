#include "platform/dispatch/IoThread.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <thread>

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

}  // namespace

IoThread& IoThread::start() {
    auto* created = new IoThread;
    std::thread([created] {
        joinTheProcessNetworkNamespace();
        created->context_.run();
    }).detach();
    return *created;
}

}  // namespace platform
