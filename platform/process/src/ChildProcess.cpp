#include "platform/process/ChildProcess.h"

#include "ChildState.h"
#include "ChildWatcher.h"
#include "Spawn.h"
#include "platform/dispatch/IoThread.h"

namespace platform {

std::expected<ChildProcess, Error> ChildProcess::spawn(const ProcessLaunch& launch,
                                                       ProcessHandlers handlers) {
    // Children started without a context of their own are all watched on one thread, made on
    // first use: children outlive their handles.
    static IoThread& watchers = IoThread::start();
    return spawn(watchers.context(), launch, std::move(handlers));
}

std::expected<ChildProcess, Error> ChildProcess::spawn(asio::io_context& context, const ProcessLaunch& launch,
                                                       ProcessHandlers handlers) {
    auto child = detail::spawnChild(launch);
    if (!child) {
        return std::unexpected(child.error());
    }
    auto state = std::make_shared<detail::ChildState>(child->pid, child->pidfd.release());
    detail::ChildWatcher::start(context, state, *child, std::move(handlers));
    return ChildProcess(std::move(state));
}

pid_t ChildProcess::pid() const { return state_->pid(); }

bool ChildProcess::isRunning() const { return state_->isRunning(); }

std::optional<int> ChildProcess::terminationStatus() const { return state_->terminationStatus(); }

bool ChildProcess::signal(int signalNumber) const { return state_->signal(signalNumber); }

}  // namespace platform
