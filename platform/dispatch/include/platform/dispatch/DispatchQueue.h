#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "platform/dispatch/DispatchTime.h"

namespace platform {

class DispatchGroup;
class DispatchWorkItem;

namespace detail {
struct SyncTicket;
}

// A labelled queue of blocks over the process's one elastic pool. Serial queues run one block
// at a time in order; concurrent queues run blocks side by side, except that a barrier runs
// alone. Queued blocks keep their queue alive, so dropping the last handle loses no work.
class DispatchQueue : public std::enable_shared_from_this<DispatchQueue> {
    struct Private {
        explicit Private() = default;
    };

public:
    using Block = std::function<void()>;
    enum class Kind { serial, concurrent, main, global };

    static std::shared_ptr<DispatchQueue> serial(std::string label);
    static std::shared_ptr<DispatchQueue> concurrent(std::string label);
    // Drained only by MainLoop, on the main thread.
    static std::shared_ptr<DispatchQueue> main();
    // The elastic pool seen as a concurrent queue; barriers on it are plain blocks.
    static std::shared_ptr<DispatchQueue> global();

    DispatchQueue(Private, Kind kind, std::string label);
    DispatchQueue(const DispatchQueue&) = delete;
    DispatchQueue& operator=(const DispatchQueue&) = delete;
    ~DispatchQueue();

    void async(Block block);
    void async(const std::shared_ptr<DispatchGroup>& group, Block block);
    void async(const std::shared_ptr<DispatchWorkItem>& item);
    void asyncBarrier(Block block);

    // Waits for the blocks queued before it, runs the block (on the calling thread, except on
    // the main queue, whose blocks run on the main thread) and returns its value. A sync onto a
    // serial queue that isCurrent() is a fatal stop: it would deadlock.
    template <class F>
    std::invoke_result_t<F&> sync(F&& block) {
        return syncWith(false, block);
    }
    template <class F>
    std::invoke_result_t<F&> syncBarrier(F&& block) {
        return syncWith(true, block);
    }

    // Delays go through TimerService, so a virtual clock moves them.
    void asyncAfter(DispatchDuration delay, Block block);
    void asyncAfter(DispatchDuration delay, const std::shared_ptr<DispatchWorkItem>& item);

    // True while the calling thread runs a block of this queue, directly or beneath nested
    // syncs; for the main queue also anywhere on the main thread.
    bool isCurrent() const;
    const std::string& label() const;
    Kind kind() const;

private:
    struct Item {
        Block block;
        detail::SyncTicket* ticket = nullptr;
        bool barrier = false;
        std::uint64_t mainLoopTurn = 0;  // the main queue's blocks only
    };

    template <class F>
    static void invokeErased(void* callable) {
        (*static_cast<F*>(callable))();
    }

    template <class F>
    std::invoke_result_t<F&> syncWith(bool barrier, F& block) {
        using Result = std::invoke_result_t<F&>;
        if constexpr (std::is_void_v<Result>) {
            runSync(barrier, &invokeErased<F>, &block);
        } else if constexpr (std::is_reference_v<Result>) {
            std::remove_reference_t<Result>* result = nullptr;
            auto call = [&] { result = &block(); };
            runSync(barrier, &invokeErased<decltype(call)>, &call);
            return static_cast<Result>(*result);
        } else {
            std::optional<Result> result;
            auto call = [&] { result.emplace(block()); };
            runSync(barrier, &invokeErased<decltype(call)>, &call);
            return std::move(*result);
        }
    }

    void runSync(bool barrier, void (*invoke)(void*), void* callable);
    void enqueue(Item item);
    void takeReady(std::deque<Item>& ready);
    void start(Item item);
    void finished(bool exclusive);
    bool isExclusive(const Item& item) const;
    void runInContext(const Block& block) const;

    const Kind kind_;
    const std::string label_;
    std::mutex mutex_;
    std::deque<Item> items_;
    std::size_t running_ = 0;
    bool exclusiveRunning_ = false;
};

}  // namespace platform
