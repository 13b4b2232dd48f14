#include "platform/process/ChildProcess.h"

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "ChildState.h"
#include "ChildWatcher.h"
#include "Spawn.h"
#include "platform/base/Guarded.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/IoThread.h"

namespace platform {

namespace {

// Calls run on one serial queue in the order they were made. The watcher makes them in order
// from one strand; a burst of them (a chunk's lines) takes one turn of the queue, not one each.
class OrderedDelivery : public std::enable_shared_from_this<OrderedDelivery> {
public:
    explicit OrderedDelivery(std::shared_ptr<DispatchQueue> queue) : queue_(std::move(queue)) {}

    void post(std::function<void()> call) {
        const bool first = pending_.with([&](Calls& calls) {
            calls.push_back(std::move(call));
            return calls.size() == 1;
        });
        if (first) queue_->async([self = shared_from_this()] { self->drain(); });
    }

private:
    using Calls = std::vector<std::function<void()>>;

    void drain() {
        for (const auto& call : pending_.exchange({})) call();
    }

    const std::shared_ptr<DispatchQueue> queue_;
    Guarded<Calls> pending_;
};

ProcessHandlers deliveredOn(std::shared_ptr<DispatchQueue> queue, ProcessHandlers handlers) {
    auto delivery = std::make_shared<OrderedDelivery>(std::move(queue));
    auto onQueue = [&delivery]<class Argument>(std::function<void(Argument)> handler) -> std::function<void(Argument)> {
        if (!handler) return nullptr;
        return [delivery, handler = std::make_shared<std::function<void(Argument)>>(std::move(handler))](Argument value) {
            delivery->post([handler, value = std::decay_t<Argument>(value)] { (*handler)(value); });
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
    return spawn(watchers.context(), launch, deliveredOn(std::move(queue), std::move(handlers)));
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
