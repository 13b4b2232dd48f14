#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/dispatch/DispatchTime.h"
#include "platform/icmp/IcmpEchoClient.h"
#include "platform/icmp/IcmpEchoReporter.h"
#include "testbed/Recorder.h"

namespace platform_icmp_testing {

// How a fake host behaves. By default it resolves and never answers.
struct FakeHost {
    bool resolves = true;
    bool sendFails = false;
    // Each request is answered this long after it was sent, on the timer service's clock.
    std::optional<platform::DispatchDuration> replyAfter = std::nullopt;
    // The socket's closing is reported only when the test calls finishClosing().
    bool holdsClose = false;
};

// A request a fake client sent, with the timer service's time of sending.
struct SentRequest {
    std::string host;
    std::uint16_t sequenceNumber = 0;
    std::chrono::steady_clock::time_point time;
};

// An ICMP echo client that opens nothing: it reports on its delegate's queue as the real one
// does, answers as its FakeHost says, and lets the test deliver replies by hand.
class FakeIcmpEchoClient : public platform::IcmpEchoClient, public std::enable_shared_from_this<FakeIcmpEchoClient> {
public:
    FakeIcmpEchoClient(std::string hostName, FakeHost host, std::shared_ptr<testbed::Recorder<SentRequest>> sent);

    const std::string& hostName() const override { return hostName_; }
    void setDelegate(std::weak_ptr<platform::IcmpEchoClientDelegate> delegate,
                     std::shared_ptr<platform::DispatchQueue> queue) override;
    void start() override;
    std::uint16_t sendPing() override;
    using IcmpEchoClient::stop;
    void stop(std::function<void()> whenClosed) override;

    // Delivers a reply to the request with this number, on the delegate's queue.
    void reply(std::uint16_t sequenceNumber);

    // Reports a held close to everyone who asked to hear of it.
    void finishClosing();

    bool isStarted() const;
    bool isStopped() const;

private:
    const std::string hostName_;
    const FakeHost host_;
    const std::shared_ptr<testbed::Recorder<SentRequest>> sent_;
    platform::IcmpEchoReporter reporter_;
    mutable std::mutex mutex_;
    std::uint16_t nextSequenceNumber_ = 0;
    bool started_ = false;
    std::vector<std::function<void()>> closeWaiters_;
};

// Makes fake clients by host name and keeps them for the test to inspect.
class FakeIcmpEchoClients {
public:
    FakeIcmpEchoClients();

    // Hosts not named behave as FakeHost{}.
    void setHost(const std::string& hostName, FakeHost host);
    // Stays usable after this object is gone.
    platform::IcmpEchoClientFactory factory();

    // Every request of every client, in the order sent.
    testbed::Recorder<SentRequest>& sent() { return *state_->sent; }
    // The last client made for the host; none before one was made.
    std::shared_ptr<FakeIcmpEchoClient> client(const std::string& hostName) const;
    std::vector<std::shared_ptr<FakeIcmpEchoClient>> clients() const;

private:
    struct State {
        std::mutex mutex;
        std::map<std::string, FakeHost> hosts;
        std::vector<std::shared_ptr<FakeIcmpEchoClient>> clients;
        std::shared_ptr<testbed::Recorder<SentRequest>> sent = std::make_shared<testbed::Recorder<SentRequest>>();
    };
    std::shared_ptr<State> state_;
};

}  // namespace platform_icmp_testing
