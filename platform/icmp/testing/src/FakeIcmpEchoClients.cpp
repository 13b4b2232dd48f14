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
    std::lock_guard lock(mutex_);
    delegate_ = std::move(delegate);
    queue_ = std::move(queue);
}

void FakeIcmpEchoClient::start() {
    {
        std::lock_guard lock(mutex_);
        if (started_ || stopped_) return;
        started_ = true;
    }
    if (!host_.resolves) {
        platform::Error error("NetDB", -2, "The host \"" + hostName_ + "\" was not found");
        report([error](platform::IcmpEchoClientDelegate& delegate) { delegate.icmpEchoClientDidFail(error); });
        return;
    }
    report([](platform::IcmpEchoClientDelegate& delegate) { delegate.icmpEchoClientDidStart("192.0.2.1"); });
}

std::uint16_t FakeIcmpEchoClient::sendPing() {
    std::shared_ptr<platform::DispatchQueue> queue;
    std::uint16_t sequenceNumber = 0;
    {
        std::lock_guard lock(mutex_);
        sequenceNumber = nextSequenceNumber_++;
        if (stopped_) return sequenceNumber;
        queue = queue_;
    }
    // Scheduled before the request is recorded: a test that waits for the request and then
    // moves the clock finds the reply due.
    if (host_.sendFails) {
        report([sequenceNumber](platform::IcmpEchoClientDelegate& delegate) {
            delegate.icmpEchoClientDidFailToSendPacket({}, sequenceNumber, platform::Error::posix(ENETUNREACH));
        });
    } else if (host_.replyAfter && queue) {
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
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    if (whenClosed) platform::DispatchQueue::global()->async(std::move(whenClosed));
}

void FakeIcmpEchoClient::reply(std::uint16_t sequenceNumber) {
    report([sequenceNumber](platform::IcmpEchoClientDelegate& delegate) {
        delegate.icmpEchoClientDidReceiveReply({}, sequenceNumber);
    });
}

bool FakeIcmpEchoClient::isStarted() const {
    std::lock_guard lock(mutex_);
    return started_;
}

bool FakeIcmpEchoClient::isStopped() const {
    std::lock_guard lock(mutex_);
    return stopped_;
}

void FakeIcmpEchoClient::report(std::function<void(platform::IcmpEchoClientDelegate&)> call) {
    std::shared_ptr<platform::DispatchQueue> queue;
    {
        std::lock_guard lock(mutex_);
        queue = queue_;
    }
    if (!queue) return;
    queue->async([weakSelf = weak_from_this(), call = std::move(call)] {
        auto self = weakSelf.lock();
        if (!self) return;
        std::shared_ptr<platform::IcmpEchoClientDelegate> delegate;
        {
            std::lock_guard lock(self->mutex_);
            if (self->stopped_) return;
            delegate = self->delegate_.lock();
        }
        if (delegate) call(*delegate);
    });
}

FakeIcmpEchoClients::FakeIcmpEchoClients() : state_(std::make_shared<State>()) {}

void FakeIcmpEchoClients::setHost(const std::string& hostName, FakeHost host) {
    std::lock_guard lock(state_->mutex);
    state_->hosts.insert_or_assign(hostName, host);
}

platform::IcmpEchoClientFactory FakeIcmpEchoClients::factory() {
    return [state = state_](const std::string& hostName) -> std::shared_ptr<platform::IcmpEchoClient> {
        std::lock_guard lock(state->mutex);
        const auto found = state->hosts.find(hostName);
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
