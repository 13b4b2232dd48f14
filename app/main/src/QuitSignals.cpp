#include "tavrin/QuitSignals.h"

#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <csignal>

namespace tavrin {

namespace {

sigset_t quitSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGHUP);
    return signals;
}

}  // namespace

void blockQuitSignals() {
    const sigset_t signals = quitSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

std::unique_ptr<QuitSignalWatcher> QuitSignalWatcher::create(std::function<void()> quit) {
    const sigset_t signals = quitSignals();
    const int descriptor = signalfd(-1, &signals, SFD_NONBLOCK | SFD_CLOEXEC);
    if (descriptor < 0) return nullptr;
    return std::unique_ptr<QuitSignalWatcher>(new QuitSignalWatcher(descriptor, std::move(quit)));
}

QuitSignalWatcher::QuitSignalWatcher(int descriptor, std::function<void()> quit)
    : descriptor_(descriptor),
      quit_(std::move(quit)),
      notifier_(std::make_unique<QSocketNotifier>(descriptor, QSocketNotifier::Read)) {
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { read(); });
}

QuitSignalWatcher::~QuitSignalWatcher() {
    notifier_.reset();
    ::close(descriptor_);
}

void QuitSignalWatcher::read() {
    signalfd_siginfo info;
    while (::read(descriptor_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) quit_();
}

}  // namespace tavrin
