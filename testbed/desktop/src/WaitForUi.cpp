#include "testbed_desktop/WaitForUi.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include "platform/dispatch/MainLoop.h"

namespace testbed_desktop {

bool waitForUi(const std::function<bool()>& predicate, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (predicate()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return predicate();
        // Qt's events, the main queue's wake-ups among them; when idle, a short timer bounds the
        // wait, since the predicate may turn true on another thread without an event.
        QTimer poll;
        poll.setSingleShot(true);
        poll.start(2);
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
}

void drainUi() {
    constexpr int kPasses = 8;
    for (int pass = 0; pass < kPasses; ++pass) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        platform::MainLoop::drainQueued();
    }
}

}  // namespace testbed_desktop
