#include "helpertool/ServeLock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <thread>
#include <utility>

#include "platform/process/ProcessHandle.h"

namespace helpertool {

namespace {

std::filesystem::path lockFile(const Paths& paths) { return paths.runFolder() / "serve.lock"; }

// A POSIX record lock, not flock: fcntl names the process that holds it.
struct flock wholeFile(short type) {
    struct flock region {};
    region.l_type = type;
    region.l_whence = SEEK_SET;
    return region;
}

std::expected<int, std::string> openLockFile(const Paths& paths) {
    std::error_code ignored;
    if (!std::filesystem::exists(paths.runFolder(), ignored)) {
        std::filesystem::create_directories(paths.runFolder(), ignored);
        ::chmod(paths.runFolder().c_str(), 0755);
    }
    const int descriptor = ::open(lockFile(paths).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor < 0)
        return std::unexpected("cannot open " + lockFile(paths).string() + ": " + std::strerror(errno));
    return descriptor;
}

bool tryLock(int descriptor) {
    auto region = wholeFile(F_WRLCK);
    return ::fcntl(descriptor, F_SETLK, &region) == 0;
}

// The process holding the lock; none when it is free.
std::optional<pid_t> holder(int descriptor) {
    auto region = wholeFile(F_WRLCK);
    if (::fcntl(descriptor, F_GETLK, &region) != 0 || region.l_type == F_UNLCK) return std::nullopt;
    return region.l_pid;
}

bool lockWithin(int descriptor, std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!tryLock(descriptor)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace

std::expected<ServeLock, std::string> ServeLock::take(const Paths& paths) {
    const auto descriptor = openLockFile(paths);
    if (!descriptor) return std::unexpected(descriptor.error());
    if (tryLock(*descriptor)) return ServeLock(*descriptor);
    const auto pid = holder(*descriptor);
    ::close(*descriptor);
    return std::unexpected("another helper serves this installation (pid " + std::to_string(pid.value_or(0)) +
                           ")");
}

std::expected<ServeLock, std::string> ServeLock::takeOver(const Paths& paths,
                                                          std::chrono::milliseconds patience) {
    const auto descriptor = openLockFile(paths);
    if (!descriptor) return std::unexpected(descriptor.error());
    ServeLock lock(*descriptor);
    for (const int signal : {SIGTERM, SIGKILL}) {
        if (tryLock(*descriptor)) return lock;
        const auto pid = holder(*descriptor);
        if (!pid) continue;
        // Through a pidfd, and only while that process still holds the lock: a reused pid is never hit.
        const auto process = platform::ProcessHandle::open(*pid);
        if (process && holder(*descriptor) == *pid) process->signal(signal);
        if (lockWithin(*descriptor, patience)) return lock;
    }
    return std::unexpected("the serving helper did not stop");
}

ServeLock::ServeLock(ServeLock&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}

ServeLock& ServeLock::operator=(ServeLock&& other) noexcept {
    if (this != &other) {
        if (descriptor_ >= 0) ::close(descriptor_);
        descriptor_ = std::exchange(other.descriptor_, -1);
    }
    return *this;
}

ServeLock::~ServeLock() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

}  // namespace helpertool
