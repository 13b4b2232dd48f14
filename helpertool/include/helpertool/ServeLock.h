#pragma once

#include <chrono>
#include <expected>
#include <string>

#include "helpertool/Paths.h"

namespace helpertool {

// One serving helper per installation. `serve` holds a write lock on the run folder's lock file
// for its whole life, and removal holds it while it undoes what the helper changed, so that the
// two never work on the machine at once. The kernel drops the lock when its process ends, however
// it ends: unlike a pid file, a held lock always names a live helper.
class ServeLock {
public:
    // Takes the lock; fails when another process holds it.
    static std::expected<ServeLock, std::string> take(const Paths& paths);
    // Stops the process that holds the lock (SIGTERM, then SIGKILL once `patience` is over) and
    // takes it.
    static std::expected<ServeLock, std::string> takeOver(const Paths& paths,
                                                          std::chrono::milliseconds patience);

    ServeLock(ServeLock&& other) noexcept;
    ServeLock& operator=(ServeLock&& other) noexcept;
    ServeLock(const ServeLock&) = delete;
    ServeLock& operator=(const ServeLock&) = delete;
    ~ServeLock();

private:
    explicit ServeLock(int descriptor) : descriptor_(descriptor) {}

    int descriptor_ = -1;
};

}  // namespace helpertool
