/*
 * Tests the observer list under threads: two threads registering at the same moment on a new
 * service, and one thread notifying while another adds, removes and releases observers. Listeners
 * count their calls atomically, and the counts show whether a registration or a notification was
 * lost or doubled.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "bedrune/Observable.h"

namespace bedrune {
namespace {

class ConcurrentListener {
public:
    virtual ~ConcurrentListener() = default;
    virtual void changed() = 0;
};

class ConcurrentCountingListener : public ConcurrentListener {
public:
    void changed() override { calls.fetch_add(1); }
    std::atomic<int> calls{0};
};

class ConcurrentService : public Observable<ConcurrentListener> {};

TEST(ObservableConcurrencyTest, TwoThreadsRegisteringOnAFreshObservableBothEndUpInTheSet) {
    // The race is over the first registration, so a service serves for one round; many rounds make
    // it likelier that the two calls really overlap.
    for (int round = 0; round < 200; ++round) {
        ConcurrentService service;
        auto first = std::make_shared<ConcurrentCountingListener>();
        auto second = std::make_shared<ConcurrentCountingListener>();
        std::atomic<bool> go{false};
        std::thread a([&] {
            // Spins until the start signal so that both threads, already running, reach
            // addObserver nearly together.
            while (!go.load()) {
            }
            service.addObserver(first);
        });
        std::thread b([&] {
            while (!go.load()) {
            }
            service.addObserver(second);
        });
        go.store(true);
        a.join();
        b.join();
        service.notifyObservers([](ConcurrentListener& listener) { listener.changed(); });
        // 0 would mean the registration was lost to the other thread's, 2 that it was held twice.
        ASSERT_EQ(first->calls.load(), 1) << "round " << round;
        ASSERT_EQ(second->calls.load(), 1) << "round " << round;
    }
}

TEST(ObservableConcurrencyTest, NotifyingWhileObserversComeAndGo) {
    ConcurrentService service;
    auto steady = std::make_shared<ConcurrentCountingListener>();
    service.addObserver(steady);
    std::atomic<bool> running{true};
    std::thread churn([&] {
        // Every other observer removes itself; the rest are simply released.
        for (int n = 0; running.load(); ++n) {
            auto passing = std::make_shared<ConcurrentCountingListener>();
            service.addObserver(passing);
            if (n % 2 == 0) service.removeObserver(passing);
        }
    });
    constexpr int kNotifications = 2000;
    for (int i = 0; i < kNotifications; ++i) {
        service.notifyObservers([](ConcurrentListener& listener) { listener.changed(); });
    }
    // Has to come before join(): the thread loops until it sees the flag cleared.
    running.store(false);
    churn.join();
    // steady was registered before the other thread began and is not removed, so the coming and
    // going of the others must not cost or repeat a single call.
    EXPECT_EQ(steady->calls.load(), kNotifications);
}

}  // namespace
}  // namespace bedrune
