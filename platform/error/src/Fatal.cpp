#include "platform/error/Fatal.h"

#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <string>

namespace platform {
namespace {

std::mutex& hookMutex() {
    static std::mutex mutex;
    return mutex;
}

std::function<void(std::string_view)>& hookSlot() {
    static std::function<void(std::string_view)> hook;
    return hook;
}

}  // namespace

void setFatalHook(std::function<void(std::string_view)> hook) {
    std::lock_guard lock(hookMutex());
    hookSlot() = std::move(hook);
}

void fatal(std::string_view message) {
    std::string line = "Fatal error: ";
    line.append(message);
    line.push_back('\n');
    // One write, so that the line is whole even when several threads stop at once.
    [[maybe_unused]] auto written = ::write(STDERR_FILENO, line.data(), line.size());
    std::function<void(std::string_view)> hook;
    {
        std::lock_guard lock(hookMutex());
        hook = hookSlot();
    }
    if (hook) hook(message);
    std::abort();
}

}  // namespace platform
