/*
 * Detects a suspend after it happened by comparing how far two clocks advanced between checks.
 * Handlers coming to or leaving the source arm or cancel a repeating timer, which runs check() on
 * the source's queue, and check() reports back into that source. Both paths replace the last
 * readings under one mutex.
 */
#include "platform/power/ClockGapDetector.h"

#include <time.h>

#include <iomanip>
#include <sstream>
#include <utility>

#include "platform/dispatch/TimerService.h"
#include "platform/power/PowerEventSource.h"
#include "platform/power/PowerLog.h"

namespace platform {

namespace {

ClockGapDetector::Reading clockReading(clockid_t clock) {
    return [clock] {
        timespec now{};
        clock_gettime(clock, &now);
        return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
    };
}

}  // namespace

ClockGapDetector::Clocks ClockGapDetector::Clocks::system() {
    return Clocks{clockReading(CLOCK_BOOTTIME), clockReading(CLOCK_MONOTONIC)};
}

std::shared_ptr<ClockGapDetector> ClockGapDetector::create(const std::shared_ptr<PowerEventSource>& source,
                                                           Clocks clocks) {
    auto detector = std::make_shared<ClockGapDetector>(Private(), source, std::move(clocks));
    // This calls handlersChanged() at once, which needs weak_from_this(), so it has to wait until
    // a shared_ptr owns the detector. The source keeps only a weak pointer, so the caller must
    // hold the result.
    source->setWatcher(detector);
    return detector;
}

// read() uses clocks_, which is initialized first because it is declared before last_.
ClockGapDetector::ClockGapDetector(Private, std::weak_ptr<PowerEventSource> source, Clocks clocks)
    : source_(std::move(source)), clocks_(std::move(clocks)), last_(read()) {}

ClockGapDetector::Readings ClockGapDetector::read() const { return {clocks_.bootTime(), clocks_.monotonic()}; }

void ClockGapDetector::handlersChanged() {
    auto source = source_.lock();
    // The source is asked under the lock, so that of two crossing calls the later one decides.
    std::lock_guard lock(mutex_);
    const bool listening = source && source->hasHandlers();
    if (listening == armed_) return;
    armed_ = listening;
    if (!listening) {
        timer_.cancel();
        return;
    }
    last_ = read();
    // The weak capture keeps the timer, which the detector itself holds, from keeping the detector
    // alive.
    timer_ = TimerService::shared().schedule(kInterval, kInterval, source->queue(), [weak = weak_from_this()] {
        if (auto detector = weak.lock()) detector->check();
    });
}

bool ClockGapDetector::check() {
    const Readings now = read();
    std::chrono::nanoseconds gap{};
    {
        std::lock_guard lock(mutex_);
        // With 2 s awake and 10 s asleep, the clocks advance 12 s and 2 s, so the gap is 10 s. A
        // gap of exactly 3 s is not reported.
        gap = (now.bootTime - last_.bootTime) - (now.monotonic - last_.monotonic);
        last_ = now;
    }
    if (gap <= kThreshold) return false;
    std::ostringstream line;
    line << "The clocks drifted apart by " << std::fixed << std::setprecision(1)
         << std::chrono::duration<double>(gap).count() << " s: the machine slept; reporting sleep and wake";
    powerLog(line.str());
    if (auto source = source_.lock()) {
        source->report(PowerEvent::sleep);
        source->report(PowerEvent::wake);
    }
    return true;
}

}  // namespace platform
