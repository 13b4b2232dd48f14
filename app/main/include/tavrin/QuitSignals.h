#pragma once

#include <functional>
#include <memory>

class QSocketNotifier;

namespace tavrin {

// Blocks SIGTERM, SIGINT and SIGHUP in the calling thread, and so in every thread it starts
// later: they arrive only through a QuitSignalWatcher. Call it before any thread exists.
void blockQuitSignals();

// Reads the blocked quit signals through a signalfd on the GUI thread's event loop and calls
// `quit` for each.
class QuitSignalWatcher {
public:
    // Null when the signalfd cannot be made.
    static std::unique_ptr<QuitSignalWatcher> create(std::function<void()> quit);
    ~QuitSignalWatcher();
    QuitSignalWatcher(const QuitSignalWatcher&) = delete;
    QuitSignalWatcher& operator=(const QuitSignalWatcher&) = delete;

private:
    QuitSignalWatcher(int descriptor, std::function<void()> quit);
    void read();

    const int descriptor_;
    const std::function<void()> quit_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace tavrin
