/*
 * Simulates echo clients without sockets. A factory builds each client from the behaviour set for
 * its host name, and the client turns start(), sendPing() and reply() into delegate calls through
 * its reporter. Timed replies end in the same reply() that a test may call by hand. The clients of
 * one factory record their requests in one recorder, kept in a State that the factory's closure
 * co-owns. Each client's mutex guards its start flag, sequence counter and close waiters; the
 * State's mutex guards the hosts and the list of clients.
 */
#include "platform_icmp_testing/FakeIcmpEchoClients.h"

#include <cerrno>
#include <utility>

#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/TimerService.h"

namespace platform_icmp_testing {

FakeIcmpEchoClient::FakeIcmpEchoClient(std::string hostName, FakeHost host,
                                       std::shared_ptr<testbed::Recorder<SentRequest>> sent)
    : hostName_(std::move(hostName)), host_(host), sent_(std::move(sent)) {}

void FakeIcmpEchoClient::setDelegate(std::weak_ptr<platform::IcmpEchoClientDelegate> delegate,
                                     std::shared_ptr<platform::DispatchQueue> queue) {
    reporter_.setDelegate(std::move(delegate), std::move(queue));
}

void FakeIcmpEchoClient::start() {
    {
        std::lock_guard lock(mutex_);
        // A repeated start, or one after stop(), reports nothing. The flag is tested and set under
        // one lock, so of two concurrent calls one goes on.
        if (started_ || reporter_.isStopped()) return;
        started_ = true;
    }
    if (!host_.resolves) {
        platform::Error error("NetDB", -2, "The host \"" + hostName_ + "\" was not found");
        reporter_.report([error](platform::IcmpEchoClientDelegate& delegate) { delegate.icmpEchoClientDidFail(error); });
        return;
    }
    reporter_.report([](platform::IcmpEchoClientDelegate& delegate) { delegate.icmpEchoClientDidStart("192.0.2.1"); });
}

std::uint16_t FakeIcmpEchoClient::sendPing() {
    std::shared_ptr<platform::DispatchQueue> queue;
    std::uint16_t sequenceNumber = 0;
    {
        std::lock_guard lock(mutex_);
        // The number is used up even on a stopped client, though that request is neither answered
        // nor recorded. Numbers run 0, 1, 2 and wrap from 65535 to 0.
        sequenceNumber = nextSequenceNumber_++;
        if (reporter_.isStopped()) return sequenceNumber;
        queue = reporter_.queue();
    }
    // Scheduled before the request is recorded: a test that waits for the request and then
    // moves the clock finds the reply due.
    if (host_.sendFails) {
        reporter_.report([sequenceNumber](platform::IcmpEchoClientDelegate& delegate) {
            delegate.icmpEchoClientDidFailToSendPacket({}, sequenceNumber, platform::Error::posix(ENETUNREACH));
        });
    } else if (host_.replyAfter && queue) {
        // The timer holds only a weak pointer: a pending reply does not keep the client alive, and
        // is dropped once the client is gone.
        platform::TimerService::shared().scheduleOnce(*host_.replyAfter, queue,
                                                      [weakSelf = weak_from_this(), sequenceNumber] {
                                                          if (auto self = weakSelf.lock()) self->reply(sequenceNumber);
                                                      });
    }
    sent_->record(SentRequest{.host = hostName_,
                              .sequenceNumber = sequenceNumber,
                              .time = platform::TimerService::shared().now()});
    return sequenceNumber;
}

void FakeIcmpEchoClient::stop(std::function<void()> whenClosed) {
    reporter_.stop();
    // A held callback waits for finishClosing(); otherwise it is queued at once, on the global
    // queue rather than the delegate's.
    if (host_.holdsClose) {
        std::lock_guard lock(mutex_);
        if (whenClosed) closeWaiters_.push_back(std::move(whenClosed));
        return;
    }
    if (whenClosed) platform::DispatchQueue::global()->async(std::move(whenClosed));
}

void FakeIcmpEchoClient::reply(std::uint16_t sequenceNumber) {
    reporter_.report([sequenceNumber](platform::IcmpEchoClientDelegate& delegate) {
        delegate.icmpEchoClientDidReceiveReply({}, sequenceNumber);
    });
}

void FakeIcmpEchoClient::finishClosing() {
    std::vector<std::function<void()>> waiters;
    {
        std::lock_guard lock(mutex_);
        // Emptying the list under the lock means each waiter is queued once, even if
        // finishClosing() is called again.
        waiters.swap(closeWaiters_);
    }
    for (auto& waiter : waiters) platform::DispatchQueue::global()->async(std::move(waiter));
}

bool FakeIcmpEchoClient::isStarted() const {
    std::lock_guard lock(mutex_);
    return started_;
}

bool FakeIcmpEchoClient::isStopped() const { return reporter_.isStopped(); }

FakeIcmpEchoClients::FakeIcmpEchoClients() : state_(std::make_shared<State>()) {}

void FakeIcmpEchoClients::setHost(const std::string& hostName, FakeHost host) {
    std::lock_guard lock(state_->mutex);
    state_->hosts.insert_or_assign(hostName, host);
}

platform::IcmpEchoClientFactory FakeIcmpEchoClients::factory() {
    return [state = state_](const std::string& hostName) -> std::shared_ptr<platform::IcmpEchoClient> {
        std::lock_guard lock(state->mutex);
        const auto found = state->hosts.find(hostName);
        // The behaviour is copied into the client here, so a later setHost() changes only clients
        // made after it.
        auto client = std::make_shared<FakeIcmpEchoClient>(
            hostName, found == state->hosts.end() ? FakeHost{} : found->second, state->sent);
        state->clients.push_back(client);
        return client;
    };
}

std::shared_ptr<FakeIcmpEchoClient> FakeIcmpEchoClients::client(const std::string& hostName) const {
    std::lock_guard lock(state_->mutex);
    for (auto it = state_->clients.rbegin(); it != state_->clients.rend(); ++it) {
        if ((*it)->hostName() == hostName) return *it;
    }
    return nullptr;
}

std::vector<std::shared_ptr<FakeIcmpEchoClient>> FakeIcmpEchoClients::clients() const {
    std::lock_guard lock(state_->mutex);
    return state_->clients;
}

}  // namespace platform_icmp_testing
