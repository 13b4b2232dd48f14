/*
 * Runs blocks on the main or the global queue, at once or after a delay; delayed blocks go to the
 * main queue.
 */
#include "bedrune/ThreadFunctions.h"

#include <algorithm>
#include <utility>

#include "ScheduleAfter.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/MainLoop.h"

namespace bedrune {
namespace {

// A negative or not-a-number delay is due at once.
platform::DispatchDuration clampedDelay(double seconds) {
    return std::max(platform::dispatchDuration(seconds), platform::DispatchDuration::zero());
}

}  // namespace

void ensureMainThread(std::function<void()> block) {
    // On the main thread the block has finished when this returns, ahead of work already queued
    // there; elsewhere it is only queued.
    if (platform::MainLoop::isMainThread()) {
        block();
        return;
    }
    platform::DispatchQueue::main()->async(std::move(block));
}

void inForeground(std::function<void()> block) { ensureMainThread(std::move(block)); }

void inBackground(std::function<void()> block) { platform::DispatchQueue::global()->async(std::move(block)); }

// The interval is passed on as given; only delay() raises a negative one to zero.
void delayOnMainThread(platform::DispatchDuration interval, std::function<void()> work) {
    detail::scheduleAfter(platform::DispatchQueue::main(), interval, std::move(work));
}

void delay(double seconds, std::function<void()> work) {
    delayOnMainThread(clampedDelay(seconds), std::move(work));
}

}  // namespace bedrune
