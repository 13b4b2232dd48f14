#include "platform/process/ChildProcess.h"

#include "ChildState.h"
#include "ChildWatcher.h"
#include "Spawn.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/IoThread.h"

namespace platform {

namespace {

// Each handler hands its call to the queue; the watcher makes the calls in order from one
// strand, so they run in that order.
ProcessHandlers deliveredOn(const std::shared_ptr<DispatchQueue>& queue, ProcessHandlers handlers) {
    auto onQueue = [&queue]<class Argument>(std::function<void(Argument)> handler) -> std::function<void(Argument)> {
        if (!handler) return nullptr;
        return [queue, handler = std::make_shared<std::function<void(Argument)>>(std::move(handler))](Argument value) {
            queue->async([handler, value = std::decay_t<Argument>(value)] { (*handler)(value); });
        };
    };
    return {onQueue(std::move(handlers.outputLine)), onQueue(std::move(handlers.errorLine)),
            onQueue(std::move(handlers.termination))};
}

}  // namespace

std::expected<ChildProcess, Error> ChildProcess::spawn(const ProcessLaunch& launch, ProcessHandlers handlers) {
    return spawn(launch, std::move(handlers), DispatchQueue::serial("platform.process.child"));
}

std::expected<ChildProcess, Error> ChildProcess::spawn(const ProcessLaunch& launch, ProcessHandlers handlers,
                                                       std::shared_ptr<DispatchQueue> queue) {
    // Children started without a context of their own are all watched on one thread, made on
    // first use: children outlive their handles. No handler runs there.
    static IoThread& watchers = IoThread::start();
    return spawn(watchers.context(), launch, deliveredOn(queue, std::move(handlers)));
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
