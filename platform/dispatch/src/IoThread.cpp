#include "platform/dispatch/IoThread.h"

#include <thread>

namespace platform {

IoThread& IoThread::start() {
    auto* created = new IoThread;
    std::thread([created] { created->context_.run(); }).detach();
    return *created;
}

}  // namespace platform
