#pragma once

#include <functional>

#include "platform/dispatch/DispatchTime.h"

// Hops between the main thread and the pool. Every delay goes through the timer service, so a
// virtual clock moves it; nothing here returns a handle, and scheduled work cannot be cancelled.
namespace bedrune {

// On the main thread: runs the block before returning. Elsewhere: queues it on the main queue.
void ensureMainThread(std::function<void()> block);
// The same as ensureMainThread.
void inForeground(std::function<void()> block);
// Queues the block on the global pool.
void inBackground(std::function<void()> block);
// Queues the work on the main queue after the interval.
void delayOnMainThread(platform::DispatchDuration interval, std::function<void()> work);
// Queues the work on the main queue after `seconds`, truncated to whole nanoseconds. A negative
// or not-a-number delay runs as soon as the main queue gets to it; one beyond the range of
// nanoseconds in 64 bits never comes due.
void delay(double seconds, std::function<void()> work);

}  // namespace bedrune
