#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "platform/icmp/IcmpEchoClient.h"

namespace platform {

// Where an echo client reports: its delegate, held weakly, and the delegate's queue. Reports
// are queued, never run inside the call that makes them, and dropped when they come due after
// stop, so no callback starts once a client's stop() has returned.
class IcmpEchoReporter {
public:
    IcmpEchoReporter();

    void setDelegate(std::weak_ptr<IcmpEchoClientDelegate> delegate, std::shared_ptr<DispatchQueue> queue);
    void report(std::function<void(IcmpEchoClientDelegate&)> call) const;
    // Runs `call` now, on the caller's thread (the delegate's queue), unless stopped.
    void deliver(const std::function<void(IcmpEchoClientDelegate&)>& call) const;
    void stop();
    bool isStopped() const;
    std::shared_ptr<DispatchQueue> queue() const;

private:
    struct State {
        std::mutex mutex;
        std::weak_ptr<IcmpEchoClientDelegate> delegate;
        std::shared_ptr<DispatchQueue> queue;
        bool stopped = false;
    };
    static void deliver(State& state, const std::function<void(IcmpEchoClientDelegate&)>& call);

    const std::shared_ptr<State> state_;
};

}  // namespace platform
