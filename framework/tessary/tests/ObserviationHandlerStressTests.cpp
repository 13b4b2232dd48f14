#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "platform/dispatch/DispatchQueue.h"
#include "tessary/Observer.h"
#include "tessary/ObserviationHandler.h"

namespace {

using platform::DispatchQueue;
using tessary::ObserviationHandler;

class Counter : public virtual tessary::Observer {
public:
    void count() { ++notices; }
    std::atomic<int> notices{0};
};

// Eight threads add, notify, remove and drop observers on one list at once. Besides finishing
// clean under the sanitizers, every notify a thread makes while its own observer is registered
// reaches that observer: at once without a queue, or by the time its queue has drained.
TEST(ObserviationHandlerStress, ConcurrentAddNotifyAndRemoveFromEightThreads) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 300;
    ObserviationHandler<Counter> handler;
    const std::array<std::shared_ptr<DispatchQueue>, 3> queues = {DispatchQueue::serial("test.stress.a"),
                                                                  DispatchQueue::serial("test.stress.b"),
                                                                  DispatchQueue::serial("test.stress.c")};
    std::atomic<int> missed{0};

    std::vector<std::thread> threads;
    for (int thread = 0; thread < kThreads; ++thread) {
        threads.emplace_back([&, thread] {
            for (int round = 0; round < kRounds; ++round) {
                const int choice = (thread + round) % 4;
                const auto queue = choice < 3 ? queues[choice] : nullptr;
                auto counter = std::make_shared<Counter>();
                handler.addObserver(counter, queue);
                const int before = counter->notices;
                handler.notify([](Counter& observer) { observer.count(); });
                if (queue) queue->sync([] {});
                if (counter->notices <= before) ++missed;
                if (round % 3 == 0) {
                    counter.reset();  // freed while listed: pruned by a later add or notify
                } else {
                    handler.removeObserver(counter.get());
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    for (const auto& queue : queues) queue->sync([] {});

    EXPECT_EQ(missed, 0);
}

}  // namespace
