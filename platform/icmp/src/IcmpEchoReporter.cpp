/*
 * Hands a client's reports to its delegate's queue and drops them once the client has stopped or
 * the delegate is gone. The state is shared and mutex-guarded; queued reports hold it weakly, so
 * those still waiting when the reporter is destroyed do nothing.
 */
#include "platform/icmp/IcmpEchoReporter.h"

#include <utility>

#include "platform/dispatch/DispatchQueue.h"

namespace platform {

IcmpEchoReporter::IcmpEchoReporter() : state_(std::make_shared<State>()) {}

void IcmpEchoReporter::setDelegate(std::weak_ptr<IcmpEchoClientDelegate> delegate,
                                   std::shared_ptr<DispatchQueue> queue) {
    std::lock_guard lock(state_->mutex);
    state_->delegate = std::move(delegate);
    state_->queue = std::move(queue);
}

void IcmpEchoReporter::report(std::function<void(IcmpEchoClientDelegate&)> call) const {
    auto queue = this->queue();
    // Without a queue the report is dropped, so setDelegate() has to come first.
    if (!queue) return;
    queue->async([weakState = std::weak_ptr<State>(state_), call = std::move(call)] {
        if (auto state = weakState.lock()) deliver(*state, call);
    });
}

void IcmpEchoReporter::deliver(const std::function<void(IcmpEchoClientDelegate&)>& call) const {
    deliver(*state_, call);
}

// The delegate is called after the mutex is released, so a callback may itself call stop(), which
// takes the same mutex. The strong reference keeps the delegate alive during the call.
void IcmpEchoReporter::deliver(State& state, const std::function<void(IcmpEchoClientDelegate&)>& call) {
    std::shared_ptr<IcmpEchoClientDelegate> delegate;
    {
        std::lock_guard lock(state.mutex);
        if (state.stopped) return;
        delegate = state.delegate.lock();
    }
    if (delegate) call(*delegate);
}

void IcmpEchoReporter::stop() {
    std::lock_guard lock(state_->mutex);
    state_->stopped = true;
}

bool IcmpEchoReporter::isStopped() const {
    std::lock_guard lock(state_->mutex);
    return state_->stopped;
}

std::shared_ptr<DispatchQueue> IcmpEchoReporter::queue() const {
    std::lock_guard lock(state_->mutex);
    return state_->queue;
}

}  // namespace platform
