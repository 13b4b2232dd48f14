#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bedrune/Loggable.h"
#include "bedrune/TimerServiceStopwatch.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/TimerHandle.h"
#include "platform/icmp/IcmpEchoClient.h"

namespace echovan {

// Measures the round-trip time to one host: up to three echo requests, `kTimeout` apart, and
// the time of the first reply, or kFailureMilliseconds when the host does not resolve, a request
// cannot be sent or no reply comes. Every callback, the resend timer and the completion run on
// the worker's own serial queue; no thread waits for the reply.
class PingWorker : public platform::IcmpEchoClientDelegate,
                   public bedrune::Loggable<PingWorker>,
                   public std::enable_shared_from_this<PingWorker> {
    struct Private {
        explicit Private() = default;
    };

public:
    static constexpr std::string_view kTypeName = "PingWorker";
    static constexpr double kTimeout = 1.5;
    // One above the highest graded time, so that a failed ping grades unavailable.
    static constexpr double kFailureMilliseconds = kTimeout * 1000 + 1;

    using Completion = std::function<void(double milliseconds)>;

    // Makes the client for the host; opens nothing.
    static std::shared_ptr<PingWorker> create(const std::string& hostName,
                                              const platform::IcmpEchoClientFactory& clientFactory);

    PingWorker(Private, std::shared_ptr<platform::IcmpEchoClient> ping);
    ~PingWorker() override;

    // Starts the client on the worker's queue; returns at once.
    void start(Completion completion);
    // Ends the ping without calling the completion; from any thread. `whenClosed` runs once
    // the client's socket is closed.
    void stop(std::function<void()> whenClosed = nullptr);
    // Sends the next request, or reports the failure value once three went unanswered.
    void sendPing();

    const std::shared_ptr<platform::DispatchQueue>& queue() const { return queue_; }

    void icmpEchoClientDidStart(const std::string& address) override;
    void icmpEchoClientDidFail(const platform::Error& error) override;
    void icmpEchoClientDidFailToSendPacket(const std::vector<std::uint8_t>& packet, std::uint16_t sequenceNumber,
                                           const platform::Error& error) override;
    void icmpEchoClientDidReceiveReply(const std::vector<std::uint8_t>& packet,
                                       std::uint16_t sequenceNumber) override;

private:
    bool isStopped() const;
    // Stops, then hands `milliseconds` to the completion, at most once.
    void complete(double milliseconds);

    const std::shared_ptr<platform::IcmpEchoClient> ping_;
    const std::shared_ptr<platform::DispatchQueue> queue_;

    mutable std::mutex mutex_;
    platform::TimerHandle timer_;
    bool timerScheduled_ = false;
    int retriesCount_ = 0;
    Completion completion_;
    // Restarted with every request; the send time of each request is kept too, so that a late
    // reply to an earlier request is measured from that request rather than from the last one.
    std::shared_ptr<bedrune::TimerServiceStopwatch> stopwatch_;
    std::map<std::uint16_t, std::uint64_t> sendTimes_;
    bool isStopped_ = false;
};

}  // namespace echovan
