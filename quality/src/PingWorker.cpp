/*
 * Times one host's answer to ICMP echo requests and hands the result, or the failure value, to the
 * completion once. start() queues the client's start; when the client reports that it has started,
 * the first request goes out and a repeating timer sends the next ones. A reply, an error or the
 * third timer tick ends the ping through complete(), which stops everything before it reports. The
 * mutex guards state shared by the queue's blocks and outside callers of stop(), and is released
 * before the completion runs.
 */
#include "echovan/PingWorker.h"

#include <chrono>
#include <utility>

#include "bedrune/UUIDString.h"
#include "platform/dispatch/DispatchTime.h"
#include "platform/dispatch/TimerService.h"

namespace echovan {

std::shared_ptr<PingWorker> PingWorker::create(const std::string& hostName,
                                               const platform::IcmpEchoClientFactory& clientFactory) {
    auto worker = std::make_shared<PingWorker>(Private{}, clientFactory(hostName));
    // The delegate is the worker itself, so it can be set only once a shared_ptr to it exists, not
    // in the constructor.
    worker->ping_->setDelegate(worker, worker->queue_);
    return worker;
}

PingWorker::PingWorker(Private, std::shared_ptr<platform::IcmpEchoClient> ping)
    : ping_(std::move(ping)),
      queue_(platform::DispatchQueue::serial(std::string(kTypeName) + "-" + bedrune::randomUUIDString())) {}

PingWorker::~PingWorker() { ping_->stop(); }

void PingWorker::start(Completion completion) {
    {
        std::lock_guard lock(mutex_);
        completion_ = std::move(completion);
    }
    queue_->async([weakSelf = weak_from_this()] {
        auto self = weakSelf.lock();
        // A stop() that came before this block ran keeps the client from starting at all.
        if (!self || self->isStopped()) return;
        self->ping_->start();
    });
}

void PingWorker::stop(std::function<void()> whenClosed) {
    platform::TimerHandle timer;
    {
        std::lock_guard lock(mutex_);
        isStopped_ = true;
        timer = std::move(timer_);
        stopwatch_.reset();
    }
    timer.cancel();
    ping_->stop(std::move(whenClosed));
}

void PingWorker::sendPing() {
    std::optional<std::uint64_t> sendTime;
    {
        std::lock_guard lock(mutex_);
        if (isStopped_) return;
        // The third request raises the count to 3, so the tick after it sends nothing and fails
        // the ping.
        if (retriesCount_ <= 2) {
            // Time is measured from this request.
            if (!stopwatch_) stopwatch_ = bedrune::TimerServiceStopwatch::create();
            stopwatch_->reset();
            sendTime = stopwatch_->startTime();
            ++retriesCount_;
        }
    }
    if (!sendTime) {
        // Three requests went unanswered.
        complete(kFailureMilliseconds);
        return;
    }
    const std::uint16_t sequenceNumber = ping_->sendPing();
    std::lock_guard lock(mutex_);
    sendTimes_[sequenceNumber] = *sendTime;
}

void PingWorker::icmpEchoClientDidStart(const std::string&) {
    {
        std::lock_guard lock(mutex_);
        if (isStopped_) return;
        stopwatch_ = bedrune::TimerServiceStopwatch::create();
    }
    sendPing();
    std::lock_guard lock(mutex_);
    // sendPing() ran without the mutex held here, so a stop() may have come meanwhile; a timer
    // stored after it would be left running.
    if (timerScheduled_ || isStopped_) return;
    timerScheduled_ = true;
    const auto interval = platform::dispatchDuration(kTimeout);
    timer_ = platform::TimerService::shared().schedule(interval, interval, queue_, [weakSelf = weak_from_this()] {
        if (auto self = weakSelf.lock()) self->sendPing();
    });
}

void PingWorker::icmpEchoClientDidFail(const platform::Error& error) {
    if (isStopped()) return;
    log("pinger did fail " + error.description());
    complete(kFailureMilliseconds);
}

void PingWorker::icmpEchoClientDidFailToSendPacket(const std::vector<std::uint8_t>&, std::uint16_t,
                                                   const platform::Error& error) {
    if (isStopped()) return;
    complete(kFailureMilliseconds);
    log("pinge did fail to send packet " + error.description());
}

void PingWorker::icmpEchoClientDidReceiveReply(const std::vector<std::uint8_t>&, std::uint16_t sequenceNumber) {
    double milliseconds = kFailureMilliseconds;
    {
        std::lock_guard lock(mutex_);
        if (isStopped_) return;
        if (stopwatch_) {
            std::uint64_t nanoseconds = stopwatch_->nanoseconds();
            const auto sent = sendTimes_.find(sequenceNumber);
            // With requests at 0, 1500 and 3000 ms, a reply to the second at 3200 gives 200 on the
            // stopwatch plus 1500 between the two sends: 1700 ms.
            if (sent != sendTimes_.end() && sent->second <= stopwatch_->startTime()) {
                nanoseconds += stopwatch_->startTime() - sent->second;
            }
            milliseconds = static_cast<double>(nanoseconds) / 1e6;
        }
    }
    complete(milliseconds);
}

bool PingWorker::isStopped() const {
    std::lock_guard lock(mutex_);
    return isStopped_;
}

void PingWorker::complete(double milliseconds) {
    stop();
    Completion completion;
    {
        std::lock_guard lock(mutex_);
        // The exchange lets only one caller have the completion. It runs after the mutex is
        // released because PingOperation's completion calls stop(), which locks it again.
        completion = std::exchange(completion_, nullptr);
    }
    if (completion) completion(milliseconds);
}

}  // namespace echovan
