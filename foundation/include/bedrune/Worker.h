#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace bedrune {

// Owns one thread with a loop of its own and runs a block on it. The loop sleeps until work or
// a stop arrives, so an idle worker costs no processor time. The thread holds the worker only
// while it runs the block: dropping the last reference stops the thread, and the destructor
// never waits for it.
class Worker : public std::enable_shared_from_this<Worker> {
public:
    static std::shared_ptr<Worker> create();

    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;
    // Stops the thread without waiting for it.
    virtual ~Worker();

    // Starts a thread and runs the block on it once; while a thread runs, the block is dropped.
    virtual void start(std::function<void()> block);
    // Runs a block that prints "Doing Work".
    virtual void start();
    // Marks the thread cancelled; it ends as soon as its loop sees the mark.
    virtual void stop();

    // True from start until the thread has left its loop.
    bool isExecuting() const;
    // "<type name>-<UUID>" of the latest thread; the system's name of the thread is its first 15
    // bytes, the most Linux keeps.
    std::optional<std::string> threadName() const;

protected:
    Worker() = default;

    // Runs on the thread: calls the block, which stays stored.
    virtual void runBlock();
    // The type's name in the thread's name; subclasses give their own.
    virtual std::string_view typeName() const;

private:
    struct ThreadState;

    // The thread's loop: it keeps only the state and a weak reference to the worker.
    static void runloop(std::weak_ptr<Worker> weak, std::shared_ptr<ThreadState> state,
                        std::string systemName);

    mutable std::mutex mutex_;
    std::function<void()> block_;
    std::shared_ptr<ThreadState> thread_;
    std::thread systemThread_;
    std::optional<std::string> threadName_;
};

}  // namespace bedrune
