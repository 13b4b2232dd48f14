#pragma once

#include <memory>

namespace platform {

// Keeps Qt's event loop draining the main queue; dropping it takes the waker away again. Drop it
// before the application object goes.
class QtMainQueueGuard {
public:
    struct State;
    explicit QtMainQueueGuard(std::shared_ptr<State> state);
    ~QtMainQueueGuard();
    QtMainQueueGuard(const QtMainQueueGuard&) = delete;
    QtMainQueueGuard& operator=(const QtMainQueueGuard&) = delete;

private:
    std::shared_ptr<State> state_;
};

// Makes Qt's event loop the main loop: from any thread, a block queued on the main queue posts one
// queued call to the application object (coalesced while one is pending), which runs the blocks
// queued at that moment, so Qt's events interleave with long bursts. Call it on the GUI thread
// once the application object exists; blocks queued earlier run on the first pass.
[[nodiscard]] std::unique_ptr<QtMainQueueGuard> installQtMainQueue();

}  // namespace platform
