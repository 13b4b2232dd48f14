#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/dispatch/DispatchTime.h"

namespace platform {

// The one loop that drains DispatchQueue::main(). Programs without a user interface run() it;
// tests use runUntil() and drain(); a user-interface loop installs a waker and calls drain().
// The thread that drains becomes the main thread.
class MainLoop {
public:
    MainLoop() = delete;

    // Drains the main queue until quit(); a quit() before run() makes the next run() return.
    static void run();
    static void quit();
    // Drains until the predicate holds (checked between blocks) or the time-out passes;
    // returns the predicate's last value.
    static bool runUntil(const std::function<bool()>& predicate, DispatchDuration timeout);
    // Runs every block queued now and those they queue, then returns.
    static void drain();
    // Runs only the blocks queued when it starts (those they queue wait for the next call), so a
    // user-interface loop that calls it once per wake-up interleaves its own events with bursts.
    // The main queue is serial and hands the loop its next block only as the last one ends; a
    // block is counted by its turn, so one that waited behind others runs in the same call.
    static void drainQueued();
    // Called (on any thread) whenever a block is queued on the main queue.
    static void setWaker(std::function<void()> waker);
    static bool isMainThread();

    // Used by the main queue: the next place in the loop's order, taken as a block is queued.
    static std::uint64_t nextTurn();
    // Used by the main queue: queues a job for the loop, with the turn its block was given.
    static void post(std::function<void()> job, std::uint64_t turn);
};

// Stops the program, naming what was touched, unless called on the main thread: interface
// objects (widgets, layers, the appearance) live on that thread alone.
void requireMainThread(std::string_view what);

}  // namespace platform
