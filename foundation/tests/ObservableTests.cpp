/*
 * Tests the observer list and the weak set behind it in a single thread. A service registers
 * listeners, announces a change and the listeners count their calls; the set's count shows what is
 * still held. The set does not own its observers: an observer lives as long as the test or a token
 * returned by addObserver holds it, and an entry whose observer is gone stays until a notification
 * or a cleanup drops it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "bedrune/Observable.h"
#include "bedrune/WeakSet.h"

namespace bedrune {
namespace {

class Listener {
public:
    virtual ~Listener() = default;
    virtual void changed() = 0;
};

class CountingListener : public Listener {
public:
    void changed() override { ++calls; }
    int calls = 0;
};

// Adds no behaviour; its type alone lets the typed notification tell it from a plain
// CountingListener.
class LoudListener : public CountingListener {};

class Service : public Observable<Listener> {
public:
    void announce() {
        notifyObservers([](Listener& listener) { listener.changed(); });
    }
};

struct ObserverListCase {
    const char* name;
    // Registers, notifies and checks; gets a fresh service.
    std::function<void(Service&)> run;
};

TEST(ObservableTest, EdgeCasesOfTheObserverList) {
    const std::vector<ObserverListCase> cases{
        {"added twice is held once",
         [](Service& service) {
             auto listener = std::make_shared<CountingListener>();
             const auto first = service.addObserver(listener);
             const auto second = service.addObserver(listener);
             // Two registrations give two distinct tokens although the set holds the listener
             // once; for the same reason the single removal below is enough.
             EXPECT_NE(first, second);
             EXPECT_EQ(service.observerSet().count(), 1u);
             service.announce();
             EXPECT_EQ(listener->calls, 1);
             service.removeObserver(listener);
             service.announce();
             EXPECT_EQ(listener->calls, 1);
         }},
        {"released is never called and dropped by the next notification",
         [](Service& service) {
             auto kept = std::make_shared<CountingListener>();
             auto released = std::make_shared<CountingListener>();
             std::weak_ptr<CountingListener> watch = released;
             // The returned tokens are dropped at once, so the test's own pointers remain the sole
             // owners and the reset below really ends the observer.
             service.addObservers({kept, released});
             released.reset();
             EXPECT_TRUE(watch.expired());
             // The count includes the entry of the released observer; announce() drops it, taking
             // the count from 2 to 1.
             EXPECT_EQ(service.observerSet().count(), 2u);
             service.announce();
             EXPECT_EQ(kept->calls, 1);
             EXPECT_EQ(service.observerSet().count(), 1u);
         }},
        {"a token changes nothing about the registration",
         [](Service& service) {
             auto listener = std::make_shared<CountingListener>();
             // Letting go of the token gives up its share of ownership but does not unregister:
             // listener still holds the object, so it is called.
             service.addObserver(listener).reset();
             service.announce();
             EXPECT_EQ(listener->calls, 1);
         }},
        {"removing itself from its callback",
         [](Service& service) {
             struct SelfRemoving : Listener {
                 Service* service = nullptr;
                 // Weak, because an object holding a shared pointer to itself would never be
                 // released.
                 std::weak_ptr<Listener> self;
                 int calls = 0;
                 void changed() override {
                     ++calls;
                     service->removeObserver(self.lock());
                 }
             };
             auto leaving = std::make_shared<SelfRemoving>();
             leaving->service = &service;
             leaving->self = leaving;
             auto staying = std::make_shared<CountingListener>();
             service.addObservers({leaving, staying});
             // The observer leaves while the walk is going on, and the other must still be
             // reached. Two announcements therefore give 1 call and 2 calls.
             service.announce();
             service.announce();
             EXPECT_EQ(leaving->calls, 1);
             EXPECT_EQ(staying->calls, 2);
         }},
        {"observers added by a callback wait for the next notification",
         [](Service& service) {
             auto late = std::make_shared<CountingListener>();
             struct Adding : Listener {
                 Service* service = nullptr;
                 std::shared_ptr<CountingListener> late;
                 // Runs on both announcements; the second time late is already in the set, so
                 // nothing is doubled.
                 void changed() override { service->addObserver(late); }
             };
             auto adding = std::make_shared<Adding>();
             adding->service = &service;
             adding->late = late;
             service.addObserver(adding);
             service.announce();
             // The first walk does not take in an observer added during it; the second one finds
             // it, hence 0 and then 1.
             EXPECT_EQ(late->calls, 0);
             service.announce();
             EXPECT_EQ(late->calls, 1);
         }},
        {"typed notification calls only the matching observers",
         [](Service& service) {
             auto plain = std::make_shared<CountingListener>();
             auto loud = std::make_shared<LoudListener>();
             service.addObservers({plain, loud});
             int called = 0;
             // The template argument selects by the observer's runtime type, and the callback
             // receives it as that type without a cast.
             service.notifyObservers<LoudListener>([&called](LoudListener& listener) {
                 ++called;
                 listener.changed();
             });
             EXPECT_EQ(called, 1);
             EXPECT_EQ(loud->calls, 1);
             EXPECT_EQ(plain->calls, 0);
         }},
        {"no observers, nothing called; unknown removals change nothing",
         [](Service& service) {
             EXPECT_TRUE(service.addObservers({}).empty());
             // This listener was never registered, and the set is empty besides; the removal must
             // pass without effect.
             service.removeObserver(std::make_shared<CountingListener>());
             service.removeAllObservers();
             service.announce();
             int called = 0;
             service.notifyObservers<LoudListener>([&called](LoudListener&) { ++called; });
             EXPECT_EQ(called, 0);
             EXPECT_EQ(service.observerSet().count(), 0u);
         }},
        {"remove all",
         [](Service& service) {
             auto a = std::make_shared<CountingListener>();
             auto b = std::make_shared<CountingListener>();
             service.addObservers({a, b});
             service.removeAllObservers();
             service.announce();
             EXPECT_EQ(a->calls + b->calls, 0);
         }},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // Made anew for each row, so that no observer carries over from one case to the next.
        Service service;
        row.run(service);
    }
}

TEST(ObservableTest, ATokenKeepsItsObserverAlive) {
    Service service;
    auto listener = std::make_shared<CountingListener>();
    std::weak_ptr<CountingListener> watch = listener;
    // The token is kept in a variable on purpose: after the reset below it is the last owner of
    // the listener.
    const auto token = service.addObserver(listener);
    listener.reset();
    EXPECT_FALSE(watch.expired());
    service.announce();
    // lock() cannot give null here, since the token is still in scope.
    EXPECT_EQ(watch.lock()->calls, 1);
}

// One slot of storage handed out again and again, so that a new observer lands at the address
// of a released one, as a real allocator may do.
class ReusedSlot {
public:
    template <class T>
    std::shared_ptr<T> make() {
        static_assert(sizeof(T) <= sizeof(storage_));
        // Builds the object in the slot. The deleter runs the destructor and frees no memory, as
        // the storage belongs to the slot; the slot must therefore outlive the pointer, and the
        // earlier object must be gone before make() is called again.
        return std::shared_ptr<T>(new (storage_) T, [](T* object) { object->~T(); });
    }

private:
    // Aligned for any ordinary type; make() checks the size while compiling.
    alignas(std::max_align_t) unsigned char storage_[64];
};

TEST(ObservableTest, ANewObserverAtAReleasedOnesAddressIsRegistered) {
    Service service;
    // Declared before the pointers, so it is destroyed after them.
    ReusedSlot slot;
    auto first = slot.make<CountingListener>();
    const void* address = first.get();
    service.addObserver(first);
    // Ends the first listener while its entry stays in the set, now expired but made for the very
    // address the next one gets.
    first.reset();

    auto second = slot.make<CountingListener>();
    // If the addresses differed, the checks below would pass without testing anything.
    ASSERT_EQ(static_cast<const void*>(second.get()), address);
    // The expired entry must not pass for the new object, though the address is equal. A set that
    // compared addresses alone would skip the insertion, and second would not be called.
    EXPECT_FALSE(service.observerSet().contains(second));
    service.addObserver(second);
    EXPECT_TRUE(service.observerSet().contains(second));
    service.announce();
    EXPECT_EQ(second->calls, 1);
}

TEST(WeakSetTest, IteratesALiveSnapshot) {
    auto a = std::make_shared<int>(1);
    auto b = std::make_shared<int>(2);
    auto c = std::make_shared<int>(3);
    WeakSet<int> set{a, b, c};
    auto iterator = set.makeIterator();
    // Released after the iterator was made, yet 2 is not seen: the snapshot fixes which elements
    // may come but does not keep them alive.
    b.reset();
    set.insert(std::make_shared<int>(4));  // gone at once, and made after the snapshot anyway
    std::vector<int> seen;
    while (auto value = iterator.next()) seen.push_back(*value);
    EXPECT_EQ(seen, (std::vector<int>{1, 3}));

    std::vector<int> ranged;
    for (const auto& value : set) ranged.push_back(*value);
    EXPECT_EQ(ranged, (std::vector<int>{1, 3}));
    // Counts the entries of b and of the 4 as well, both expired; cleanup() leaves the two that
    // still live.
    EXPECT_EQ(set.count(), 4u);
    set.cleanup();
    EXPECT_EQ(set.count(), 2u);
}

}  // namespace
}  // namespace bedrune
