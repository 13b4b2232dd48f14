#include "platform/qtmain/QtMainQueue.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <atomic>
#include <mutex>

#include "platform/dispatch/MainLoop.h"
#include "platform/error/Fatal.h"

namespace platform {
namespace {

// Qt's event queue orders what a posting thread wrote before the event's delivery, but Qt is not
// built with ThreadSanitizer, which sees no such order. So a wake-up event carries no data: the
// poster posts while holding this mutex, and the delivery takes it before reading any state.
struct Installation {
    std::mutex mutex;
    std::weak_ptr<QtMainQueueGuard::State> state;  // guarded by mutex
};

Installation& installation() {
    // Never destroyed: a worker may still wake the loop while the process ends.
    static auto* installed = new Installation;
    return *installed;
}

}  // namespace

struct QtMainQueueGuard::State {
    QObject* application = nullptr;  // guarded by installation().mutex; cleared by the guard
    std::atomic<bool> pending{false};

    // Any thread. The flag is cleared before draining, so a block queued during a pass wakes the
    // loop again rather than waiting for an unrelated event.
    void wake() {
        if (pending.exchange(true)) return;
        std::lock_guard lock(installation().mutex);
        if (!application) return;
        // The tree's one cross-thread invokeMethod: posting an event is safe from any thread.
        QMetaObject::invokeMethod(
            application, [] { deliver(); }, Qt::QueuedConnection);
    }

    static void deliver() {
        std::shared_ptr<State> state;
        {
            std::lock_guard lock(installation().mutex);
            state = installation().state.lock();
        }
        if (!state) return;
        state->pending.store(false);
        MainLoop::drainQueued();
    }
};

QtMainQueueGuard::QtMainQueueGuard(std::shared_ptr<State> state) : state_(std::move(state)) {}

QtMainQueueGuard::~QtMainQueueGuard() {
    MainLoop::setWaker(nullptr);
    std::lock_guard lock(installation().mutex);
    state_->application = nullptr;
    if (installation().state.lock() == state_) installation().state.reset();
}

std::unique_ptr<QtMainQueueGuard> installQtMainQueue() {
    auto* application = QCoreApplication::instance();
    if (!application) fatal("installQtMainQueue: no application object exists yet");
    if (QThread::currentThread() != application->thread()) {
        fatal("installQtMainQueue: called off the GUI thread");
    }
    auto state = std::make_shared<QtMainQueueGuard::State>();
    {
        std::lock_guard lock(installation().mutex);
        state->application = application;
        installation().state = state;
    }
    MainLoop::setWaker([weak = std::weak_ptr<QtMainQueueGuard::State>(state)] {
        if (auto strong = weak.lock()) strong->wake();
    });
    // Blocks queued before the waker existed.
    state->wake();
    return std::make_unique<QtMainQueueGuard>(std::move(state));
}

}  // namespace platform
