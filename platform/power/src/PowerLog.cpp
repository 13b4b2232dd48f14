/*
 * Holds one process-wide log function, which can be replaced from any thread while others write
 * lines.
 */
#include "platform/power/PowerLog.h"

#include <memory>
#include <mutex>
#include <utility>

namespace platform {

namespace {

std::mutex& logMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<std::function<void(std::string_view)>>& installedLog() {
    static std::shared_ptr<std::function<void(std::string_view)>> log;
    return log;
}

}  // namespace

void setPowerLog(std::function<void(std::string_view line)> log) {
    // An empty function is stored as null, so powerLog() needs only one test.
    auto replacement = log ? std::make_shared<std::function<void(std::string_view)>>(std::move(log)) : nullptr;
    std::lock_guard lock(logMutex());
    installedLog() = std::move(replacement);
}

void powerLog(std::string_view line) {
    std::shared_ptr<std::function<void(std::string_view)>> log;
    {
        std::lock_guard lock(logMutex());
        // Calling through a copy outside the lock lets the log function call setPowerLog() itself
        // without deadlock.
        log = installedLog();
    }
    if (log) (*log)(line);
}

}  // namespace platform
