/*
 * Orders blocks and hands them to the pool or the main loop. Except on the global queue, which
 * keeps no list, enqueue() appends an item under mutex_, lets takeReady() claim what may run and
 * passes that to start() after unlocking. finished() gives a claim back and repeats the step, so
 * each claimed item needs exactly one finished() call. On these queues runSync() normally queues a
 * ticket to get its place in the order; the callable then runs on the calling thread, or on the
 * main thread for the main queue.
 */
#include "platform/dispatch/DispatchQueue.h"

#include "DispatchPool.h"
#include "ExecutionContext.h"
#include "SyncTicket.h"
#include "platform/dispatch/DispatchGroup.h"
#include "platform/dispatch/DispatchWorkItem.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/dispatch/TimerService.h"
#include "platform/error/Fatal.h"

namespace platform {
namespace {

[[noreturn]] void refuseDeadlock(const std::string& label) {
    fatal("DispatchQueue.sync onto queue \"" + label +
          "\", whose block the calling thread is running, would deadlock");
}

}  // namespace

std::shared_ptr<DispatchQueue> DispatchQueue::serial(std::string label) {
    return std::make_shared<DispatchQueue>(Private(), Kind::serial, std::move(label));
}

std::shared_ptr<DispatchQueue> DispatchQueue::concurrent(std::string label) {
    return std::make_shared<DispatchQueue>(Private(), Kind::concurrent, std::move(label));
}

std::shared_ptr<DispatchQueue> DispatchQueue::main() {
    // Process-wide and never destroyed, like the pool that may still hold its blocks at exit.
    static auto* queue =
        new std::shared_ptr<DispatchQueue>(std::make_shared<DispatchQueue>(Private(), Kind::main, "main"));
    return *queue;
}

std::shared_ptr<DispatchQueue> DispatchQueue::global() {
    static auto* queue = new std::shared_ptr<DispatchQueue>(
        std::make_shared<DispatchQueue>(Private(), Kind::global, "global"));
    return *queue;
}

DispatchQueue::DispatchQueue(Private, Kind kind, std::string label) : kind_(kind), label_(std::move(label)) {}

DispatchQueue::~DispatchQueue() = default;

const std::string& DispatchQueue::label() const { return label_; }

DispatchQueue::Kind DispatchQueue::kind() const { return kind_; }

bool DispatchQueue::isCurrent() const {
    if (detail::contextHolds(detail::currentContext(), this)) return true;
    // On the main thread the main queue counts as current even when none of its blocks is running,
    // so a sync onto it from there is refused.
    return kind_ == Kind::main && MainLoop::isMainThread();
}

void DispatchQueue::async(Block block) {
    if (kind_ == Kind::global) {
        detail::DispatchPool::shared().post(
            [self = shared_from_this(), block = std::move(block)] { self->runInContext(block); });
        return;
    }
    enqueue(Item{std::move(block), nullptr, false});
}

void DispatchQueue::async(const std::shared_ptr<DispatchGroup>& group, Block block) {
    // Entered before posting, so the group cannot be seen empty between this call and the start of
    // the block.
    group->enter();
    async([group, block = std::move(block)] {
        block();
        group->leave();
    });
}

void DispatchQueue::async(const std::shared_ptr<DispatchWorkItem>& item) {
    async([item] { item->perform(); });
}

void DispatchQueue::asyncBarrier(Block block) {
    // With no item list there is nothing to hold back, so a barrier here is an ordinary block.
    if (kind_ == Kind::global) {
        async(std::move(block));
        return;
    }
    enqueue(Item{std::move(block), nullptr, true});
}

void DispatchQueue::asyncAfter(DispatchDuration delay, Block block) {
    TimerService::shared().scheduleOnce(delay, shared_from_this(), std::move(block));
}

void DispatchQueue::asyncAfter(DispatchDuration delay, const std::shared_ptr<DispatchWorkItem>& item) {
    asyncAfter(delay, [item] { item->perform(); });
}

bool DispatchQueue::isExclusive(const Item& item) const {
    return item.barrier || kind_ == Kind::serial || kind_ == Kind::main;
}

void DispatchQueue::runInContext(const Block& block) const {
    // No parent: an asynchronous block inherits no queues from the code that posted it.
    detail::ContextScope scope(this, nullptr);
    block();
}

void DispatchQueue::enqueue(Item item) {
    std::deque<Item> ready;
    {
        std::lock_guard lock(mutex_);
        // Taken under the lock, so turns rise in the queue's own order.
        if (kind_ == Kind::main) item.mainLoopTurn = MainLoop::nextTurn();
        items_.push_back(std::move(item));
        takeReady(ready);
    }
    for (auto& each : ready) start(std::move(each));
}

// Claims items from the front for as long as the state allows; called with mutex_ held. On a
// concurrent queue given A, B, barrier C and then D, running_ climbs to 2, C stops the loop until
// A and B have both called finished(), and D stays behind C until C has finished too.
void DispatchQueue::takeReady(std::deque<Item>& ready) {
    while (!exclusiveRunning_ && !items_.empty()) {
        if (isExclusive(items_.front())) {
            if (running_ > 0) return;
            exclusiveRunning_ = true;
            ready.push_back(std::move(items_.front()));
            items_.pop_front();
            return;
        }
        ++running_;
        ready.push_back(std::move(items_.front()));
        items_.pop_front();
    }
}

void DispatchQueue::start(Item item) {
    const bool exclusive = isExclusive(item);
    if (item.ticket != nullptr) {
        if (kind_ != Kind::main) {
            item.ticket->signal();  // the caller runs its block and then calls finished()
            return;
        }
        // Main-queue blocks run on the main thread, inside the waiting caller's chain.
        MainLoop::post(
            [self = shared_from_this(), ticket = item.ticket, exclusive] {
                {
                    detail::ContextScope scope(self.get(), ticket->callerContext);
                    ticket->invoke(ticket->callable);
                }
                self->finished(exclusive);
                // The ticket lives on the waiting caller's stack, so nothing here may touch it
                // after signal().
                ticket->signal();
            },
            item.mainLoopTurn);
        return;
    }
    // Capturing self keeps the queue alive until the block has run and finished() has returned,
    // even if its other owners let go.
    auto job = [self = shared_from_this(), block = std::move(item.block), exclusive] {
        self->runInContext(block);
        self->finished(exclusive);
    };
    if (kind_ == Kind::main) {
        MainLoop::post(std::move(job), item.mainLoopTurn);
    } else {
        detail::DispatchPool::shared().post(std::move(job));
    }
}

// `exclusive` must be what isExclusive() said when the item was claimed, or the wrong claim is
// released.
void DispatchQueue::finished(bool exclusive) {
    std::deque<Item> ready;
    {
        std::lock_guard lock(mutex_);
        if (exclusive) {
            exclusiveRunning_ = false;
        } else {
            --running_;
        }
        takeReady(ready);
    }
    for (auto& each : ready) start(std::move(each));
}

void DispatchQueue::runSync(bool barrier, void (*invoke)(void*), void* callable) {
    const detail::ExecutionContext* caller = detail::currentContext();
    switch (kind_) {
        case Kind::global: {
            detail::ContextScope scope(this, caller);
            invoke(callable);
            return;
        }
        case Kind::concurrent:
            if (detail::contextHolds(caller, this)) {
                if (barrier) refuseDeadlock(label_);
                // Already inside one of its blocks: queueing behind a barrier would wait on itself.
                detail::ContextScope scope(this, caller);
                invoke(callable);
                return;
            }
            break;
        case Kind::serial:
        case Kind::main:
            if (isCurrent()) refuseDeadlock(label_);
            break;
    }

    detail::SyncTicket ticket{invoke, callable, caller};
    Item item{{}, &ticket, barrier};
    const bool exclusive = isExclusive(item);
    enqueue(std::move(item));
    {
        std::unique_lock lock(ticket.mutex);
        // The ticket may already be signalled when enqueue() returns. BlockingScope, which can add
        // a pool thread, is entered only when there is still something to wait for, and without
        // the ticket's mutex.
        if (!ticket.ready) {
            lock.unlock();
            detail::DispatchPool::BlockingScope blocking;
            lock.lock();
            ticket.changed.wait(lock, [&] { return ticket.ready; });
        }
    }
    // The main thread has already run the callable and called finished().
    if (kind_ == Kind::main) return;

    // Declared before the scope, so it is destroyed after it: the context is restored first, then
    // the claim is released, also when the callable throws. Without that the queue would stay
    // claimed.
    struct Finish {
        DispatchQueue* queue;
        bool exclusive;
        ~Finish() { queue->finished(exclusive); }
    } finish{this, exclusive};
    detail::ContextScope scope(this, caller);
    invoke(callable);
}

}  // namespace platform
