#include "platform/qtmain/QtMainQueue.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <atomic>
#include <mutex>

#include "platform/dispatch/MainLoop.h"
#include "platform/error/Fatal.h"

namespace platform {

struct QtMainQueueGuard::State {
    std::mutex mutex;
    QObject* application = nullptr;  // cleared by the guard, under the mutex
    std::atomic<bool> pending{false};

    // Any thread. The flag is cleared before draining, so a block queued during a pass wakes the
    // loop again rather than waiting for an unrelated event.
    void wake(const std::shared_ptr<State>& self) {
        if (pending.exchange(true)) return;
        std::lock_guard lock(mutex);
        if (!application) return;
        // The tree's one cross-thread invokeMethod: posting an event is safe from any thread.
        QMetaObject::invokeMethod(
            application,
            [weak = std::weak_ptr<State>(self)] {
                auto state = weak.lock();
                if (!state) return;
                state->pending.store(false);
                MainLoop::drainQueued();
            },
            Qt::QueuedConnection);
    }
};

QtMainQueueGuard::QtMainQueueGuard(std::shared_ptr<State> state) : state_(std::move(state)) {}

QtMainQueueGuard::~QtMainQueueGuard() {
    MainLoop::setWaker(nullptr);
    std::lock_guard lock(state_->mutex);
    state_->application = nullptr;
}

std::unique_ptr<QtMainQueueGuard> installQtMainQueue() {
    auto* application = QCoreApplication::instance();
    if (!application) fatal("installQtMainQueue: no application object exists yet");
    if (QThread::currentThread() != application->thread()) {
        fatal("installQtMainQueue: called off the GUI thread");
    }
    auto state = std::make_shared<QtMainQueueGuard::State>();
    state->application = application;
    MainLoop::setWaker([weak = std::weak_ptr<QtMainQueueGuard::State>(state)] {
        if (auto strong = weak.lock()) strong->wake(strong);
    });
    // Blocks queued before the waker existed.
    state->wake(state);
    return std::make_unique<QtMainQueueGuard>(std::move(state));
}

}  // namespace platform
