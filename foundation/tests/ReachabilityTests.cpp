/*
 * Checks how reachability flags turn into connections, text, callbacks and notifications, and how
 * the reachability service behaves when readings fail. Most tests set flags, a path or an error on
 * a fake source, trigger a reading by asking, starting or changing, and compare what was heard.
 * Deliveries arrive on another queue, so a test waits for the source's or recorder's count before
 * it compares. The service tests also run on a virtual clock, which makes retries happen only when
 * a test advances it.
 */
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

#include "bedrune_testing/FakeReachabilityFlagsSource.h"
#include "bedrune/Reachability.h"
#include "bedrune/ReachabilityService.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/ScopedVirtualClock.h"
#include "platform/notifications/NotificationCenter.h"
#include "testbed/Recorder.h"

namespace {

using bedrune::FakeReachabilityFlagsSource;
using bedrune::Reachability;
using bedrune::ReachabilityError;
using bedrune::ReachabilityFlags;
namespace bits = bedrune::reachability_flags;

// Short names let the tables below read like the flag text "-R ctiCDld". Mind the case: c and C
// are different bits.
constexpr ReachabilityFlags R = bits::reachable;
constexpr ReachabilityFlags c = bits::connectionRequired;
constexpr ReachabilityFlags C = bits::connectionOnTraffic;
constexpr ReachabilityFlags D = bits::connectionOnDemand;
constexpr ReachabilityFlags i = bits::interventionRequired;

sockaddr_storage zeroAddress() {
    sockaddr_storage storage{};
    storage.ss_family = AF_INET;
    return storage;
}

// What the listeners and the notification centre heard from one Reachability.
struct Heard {
    // Guards the fields the listeners write, since they may run on the source's delivery thread or
    // a notification queue while the test thread reads.
    std::mutex mutex;
    int reachable = 0;
    int unreachable = 0;
    int notifications = 0;
    std::thread::id lastThread;
    bool lastOnQueue = false;
    std::shared_ptr<platform::DispatchQueue> queue;  // whose isCurrent() the listeners note

    void note(bool isReachable) {
        std::lock_guard lock(mutex);
        (isReachable ? reachable : unreachable) += 1;
        lastThread = std::this_thread::get_id();
        // False when no queue is set, so a test that checks this must set queue before the first
        // announcement.
        lastOnQueue = queue && queue->isCurrent();
    }
    // The order is reachable, unreachable, notifications. Once an announcement is complete the
    // third equals the sum of the first two, as in (2, 1, 3).
    std::tuple<int, int, int> counts() {
        std::lock_guard lock(mutex);
        return {reachable, unreachable, notifications};
    }
};

class ReachabilityTest : public ::testing::Test {
protected:
    // Builds a Reachability over source_ whose announcements all end up in heard_. The callbacks
    // capture the fixture, so the returned object must not outlive it; the tests hold it in a
    // local. Without a queue the listeners run on whichever thread makes the announcement.
    std::shared_ptr<Reachability> make(std::shared_ptr<platform::DispatchQueue> notificationQueue = nullptr) {
        auto reference = bedrune::ReachabilityReference::createWithAddress(zeroAddress(), source_);
        EXPECT_TRUE(reference);
        auto reachability = Reachability::create(*reference, std::move(notificationQueue));
        // A center of the fixture's own keeps notifications from other tests out of the counts.
        reachability->setNotificationCenter(center_);
        reachability->setWhenReachable([this](const auto&) { heard_.note(true); });
        reachability->setWhenUnreachable([this](const auto&) { heard_.note(false); });
        tokens_.push_back(center_->addObserver(std::string(bedrune::reachabilityChanged), reachability,
                                               nullptr, [this](const platform::Notification&) {
                                                   // note() counts only the callbacks, so this block
                                                   // takes the lock itself.
                                                   std::lock_guard lock(heard_.mutex);
                                                   ++heard_.notifications;
                                               }));
        return reachability;
    }

    std::shared_ptr<FakeReachabilityFlagsSource> source_ = FakeReachabilityFlagsSource::create();
    std::shared_ptr<platform::NotificationCenter> center_ = platform::NotificationCenter::create();
    std::vector<platform::ObserverToken> tokens_;
    Heard heard_;
};

TEST_F(ReachabilityTest, ConnectionFollowsTheFlags) {
    // The rule behind the table: without R nothing is reachable. With R, c alone means
    // unavailable, but C or D lifts that because the connection comes up by itself, unless i is
    // set as well. So R | c | C gives wifi and R | c | C | i gives unavailable, while i without c
    // changes nothing.
    struct Case {
        ReachabilityFlags flags;
        Reachability::Connection connection;
    } cases[] = {
        {0, Reachability::Connection::unavailable},
        {R, Reachability::Connection::wifi},
        {R | c, Reachability::Connection::unavailable},
        {R | c | C, Reachability::Connection::wifi},
        {R | c | C | i, Reachability::Connection::unavailable},
        {R | c | D, Reachability::Connection::wifi},
        {R | i, Reachability::Connection::wifi},
        {c | C, Reachability::Connection::unavailable},
    };
    for (const auto& testCase : cases) {
        source_->setFlags(testCase.flags);
        // A new object for each case starts with absent flags, so connection() reads the source
        // instead of answering from an earlier case.
        auto reachability = make();
        EXPECT_EQ(reachability->connection(), testCase.connection) << std::hex << testCase.flags;
        EXPECT_EQ(reachability->isReachable(), testCase.connection != Reachability::Connection::unavailable);
    }
    EXPECT_EQ(bedrune::description(Reachability::Connection::unavailable), "No Connection");
    EXPECT_EQ(bedrune::description(Reachability::Connection::wifi), "WiFi");
    EXPECT_EQ(bedrune::description(Reachability::Connection::cellular), "Cellular");
}

TEST_F(ReachabilityTest, DescriptionShowsEachBit) {
    auto reachability = make();
    // description() does not trigger a reading; it only shows what is already stored.
    EXPECT_EQ(reachability->description(), "unavailable flags");
    // Each bit has a fixed column and a clear bit prints as '-'. 0x20006 is 0x20000 + 0x4 + 0x2,
    // three bits and so three letters: d, c and R. 0x3003F sets eight bits and fills every column
    // but the first.
    struct Case {
        ReachabilityFlags flags;
        const char* text;
    } cases[] = {
        {0x20006, "-R c-----d"},
        {R, "-R -------"},
        {0, "-- -------"},
        {0x3003F, "-R ctiCDld"},
        {bits::transientConnection | bits::isLocalAddress, "-- -t---l-"},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(bedrune::reachabilityFlagsText(testCase.flags), testCase.text);
    }
    source_->setFlags(0x20006);
    // Called for its side effect: it takes the first reading, which description() then shows.
    reachability->connection();
    EXPECT_EQ(reachability->description(), "-R c-----d");
}

TEST_F(ReachabilityTest, FirstReadingOfAnIdleReachabilityIsAnnounced) {
    source_->setFlags(R);
    auto reachability = make();
    EXPECT_TRUE(reachability->isReachable());
    EXPECT_TRUE(reachability->isReachable());
    // The second question was answered from the stored flags. The first one read the source and
    // announced the result before returning, though no notifier was started.
    EXPECT_EQ(source_->readings(), 1u);
    EXPECT_EQ(heard_.counts(), std::make_tuple(1, 0, 1));
}

TEST_F(ReachabilityTest, OnlyChangedFlagsAreAnnouncedOnTheSerialQueueBeforeTheCallbackReturns) {
    source_->setFlags(R);
    auto reachability = make();
    ASSERT_TRUE(reachability->startNotifier());
    EXPECT_EQ(heard_.counts(), std::make_tuple(1, 0, 1));  // the first value after absent flags

    // What counts is a change of flags, not of the answer. R to R | isDirect stays reachable yet
    // is announced again, and R | c to 0 adds a second unreachable; repeating the same flags adds
    // nothing.
    struct Step {
        ReachabilityFlags flags;
        std::tuple<int, int, int> heard;  // reachable, unreachable, notifications after it
    } steps[] = {
        {R, {1, 0, 1}}, {R | bits::isDirect, {2, 0, 2}}, {R | bits::isDirect, {2, 0, 2}}, {R | c, {2, 1, 3}},
        {0, {2, 2, 4}},
    };
    std::uint64_t delivered = 0;
    for (const auto& step : steps) {
        source_->change(step.flags);
        // The source delivers repeated flags too, so the expected delivery count rises on every
        // step, even when the heard counts do not.
        ASSERT_TRUE(source_->waitForDeliveries(++delivered));
        // Without a notification queue the listeners ran inside the change call itself.
        EXPECT_EQ(heard_.counts(), step.heard) << std::hex << step.flags;
    }
    std::lock_guard lock(heard_.mutex);
    EXPECT_EQ(heard_.lastThread, source_->lastDeliveryThread());
}

TEST_F(ReachabilityTest, ListenersRunOnTheNotificationQueue) {
    // Set before make() so that even the first announcement is checked against this queue.
    heard_.queue = platform::DispatchQueue::serial("listeners");
    source_->setFlags(R);
    auto reachability = make(heard_.queue);
    ASSERT_TRUE(reachability->startNotifier());
    // An announcement reads the flags when it runs, so each one is awaited before the next change.
    heard_.queue->sync([] {});
    EXPECT_EQ(heard_.counts(), std::make_tuple(1, 0, 1));
    source_->change(0);
    ASSERT_TRUE(source_->waitForDeliveries(1));
    // A delivery only queues the announcement here, so waiting for the delivery is not enough. The
    // queue is serial: when this empty block has run, the announcement before it has run too.
    heard_.queue->sync([] {});
    EXPECT_EQ(heard_.counts(), std::make_tuple(1, 1, 2));
    std::lock_guard lock(heard_.mutex);
    EXPECT_TRUE(heard_.lastOnQueue);
}

TEST_F(ReachabilityTest, StartingTwiceSubscribesOnceAndAStopAllowsAnotherStart) {
    auto reachability = make();
    ASSERT_TRUE(reachability->startNotifier());
    ASSERT_TRUE(reachability->startNotifier());
    // subscriptionsMade() is a running total and activeSubscriptions() the current number: 1 and 1
    // after two starts, 1 and 0 after the stop, 2 and 0 at the end.
    EXPECT_EQ(source_->subscriptionsMade(), 1u);
    EXPECT_EQ(source_->activeSubscriptions(), 1u);
    reachability->stopNotifier();
    EXPECT_EQ(source_->activeSubscriptions(), 0u);
    ASSERT_TRUE(reachability->startNotifier());
    EXPECT_EQ(source_->subscriptionsMade(), 2u);
    reachability.reset();
    EXPECT_EQ(source_->activeSubscriptions(), 0u);  // ending it stopped the notifier
}

TEST_F(ReachabilityTest, FailuresLeaveTheNotifierStopped) {
    auto reachability = make();

    source_->failSubscriptions(EPERM);
    auto refused = reachability->startNotifier();
    ASSERT_FALSE(refused);
    ASSERT_NE(refused.error().as<ReachabilityError::UnableToSetCallback>(), nullptr);
    EXPECT_EQ(refused.error().code(), EPERM);
    // Clears the error, so the next start gets past subscribing and fails at the reading instead.
    source_->failSubscriptions(std::nullopt);

    source_->failReadings(ENOBUFS);
    auto unread = reachability->startNotifier();
    ASSERT_FALSE(unread);
    ASSERT_NE(unread.error().as<ReachabilityError::UnableToGetFlags>(), nullptr);
    EXPECT_EQ(unread.error().code(), ENOBUFS);
    // The subscription had already succeeded when the reading failed, so startNotifier() has to
    // undo it.
    EXPECT_EQ(source_->activeSubscriptions(), 0u);
    EXPECT_EQ(reachability->description(), "unavailable flags");
    EXPECT_FALSE(reachability->isReachable());  // a failed reading leaves the flags absent

    // A reading that fails on a change stops a running notifier.
    source_->failReadings(std::nullopt);
    ASSERT_TRUE(reachability->startNotifier());
    source_->failReadings(EIO);
    source_->change(R);
    ASSERT_TRUE(source_->waitForDeliveries(1));
    EXPECT_EQ(source_->activeSubscriptions(), 0u);
    // The single unreachable comes from the first reading of the start that succeeded. The failed
    // readings announced nothing, not even the one set off by change(R).
    EXPECT_EQ(heard_.counts(), std::make_tuple(0, 1, 1));
}

TEST_F(ReachabilityTest, ReadingOnTheSerialQueueRunsInPlace) {
    auto reachability = make();
    source_->failReadings(EIO);
    ASSERT_FALSE(reachability->startNotifier());  // subscribed once: the serial queue is known
    source_->failReadings(std::nullopt);
    source_->setFlags(R);
    // The source still knows the queue although the failed start has ended its subscription.
    auto serialQueue = source_->lastSubscriptionQueue();
    ASSERT_TRUE(serialQueue);
    bool reachable = false;
    // The question is asked from the serial queue itself. A reading that waited for that same
    // queue would deadlock here.
    serialQueue->sync([&] { reachable = reachability->isReachable(); });
    EXPECT_TRUE(reachable);
    EXPECT_EQ(heard_.counts(), std::make_tuple(1, 0, 1));
}

TEST_F(ReachabilityTest, DroppingTheReachabilityWhileChangesArriveIsSafe) {
    auto reachability = make();
    ASSERT_TRUE(reachability->startNotifier());
    std::atomic<bool> stop{false};
    // Written only by the changer thread and read after join(), so it needs no atomic.
    std::uint64_t queued = 0;
    std::thread changer([&] {
        for (std::uint64_t change = 0; !stop.load(); ++change) {
            // Alternating R and 0 makes every change a real one. change() returns how many
            // deliveries it queued, and their sum is the number to wait for at the end.
            queued += source_->change(change % 2 == 0 ? R : 0);
        }
    });
    // Ensures that deliveries are in full flow when the object is dropped; the changer is stopped
    // only after the reset.
    ASSERT_TRUE(source_->waitForDeliveries(200));
    reachability.reset();
    stop = true;
    changer.join();
    // Every call queued for it has returned without touching the ended object.
    EXPECT_TRUE(source_->waitForDeliveries(queued));
    EXPECT_EQ(source_->activeSubscriptions(), 0u);
}

TEST(ReachabilityHostNameTest, OnlyValidHostNamesMakeAReference) {
    // The table probes the edges: a label may have 63 characters but not 64, a trailing dot is
    // allowed but a lone dot is not, and a hyphen may stand inside a label but not at either end.
    // Address literals pass as names.
    struct Case {
        std::string name;
        bool valid;
    } cases[] = {
        {"example.com", true},
        {"localhost", true},
        {"a-b.c_d.example.", true},
        {"192.0.2.1", true},
        {"::1", true},
        {std::string(63, 'a') + ".com", true},
        {"", false},
        {".", false},
        {"exa mple.com", false},
        {"-bad.com", false},
        {"bad-.com", false},
        {"a..b", false},
        {"a/b", false},
        {std::string(64, 'a') + ".com", false},
        {std::string(127, 'a').replace(1, 1, ".") + "." + std::string(126, 'b'), false},  // 254 characters
    };
    auto source = FakeReachabilityFlagsSource::create();
    for (const auto& testCase : cases) {
        EXPECT_EQ(bedrune::isValidHostName(testCase.name), testCase.valid) << '"' << testCase.name << '"';
        // Creating a reference must accept exactly the names that isValidHostName() accepts.
        EXPECT_EQ(bedrune::ReachabilityReference::createWithName(testCase.name, source).has_value(),
                  testCase.valid);
    }

    auto failed = Reachability::create("exa mple.com");
    ASSERT_FALSE(failed);
    const auto* error = failed.error().as<ReachabilityError::FailedToCreateWithHostname>();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->hostname, "exa mple.com");
    EXPECT_EQ(error->code, EINVAL);

    auto reference = bedrune::ReachabilityReference::createWithName("example.com", source);
    ASSERT_TRUE(reference);
    // The source learns its target only when a reading is made, so connection() is called before
    // lastTarget() is checked.
    Reachability::create(*reference)->connection();
    ASSERT_TRUE(source->lastTarget());
    // The target is a variant; a reference made from a name holds the string alternative.
    EXPECT_EQ(std::get<std::string>(*source->lastTarget()), "example.com");
}

TEST(ReachabilitySystemSourceTest, LocalhostIsReachableLocalAndDirect) {
    // No source is passed, so this reads the system's own state rather than the fake.
    auto localhost = Reachability::create("localhost");
    ASSERT_TRUE(localhost);
    EXPECT_TRUE((*localhost)->isReachable());
    EXPECT_EQ((*localhost)->description(), "-R -----ld");
    EXPECT_TRUE(Reachability::create());  // the zero address always makes a reference
}

// Hears the reachability service on its monitoring queue.
struct PathHeard : bedrune::ReachabilityServiceObserver {
    testbed::Recorder<bool> heard;

    void reachabilityService(const std::shared_ptr<bedrune::ReachabilityServiceReportable>&,
                             bool didUpdateReachability) override {
        heard.record(didUpdateReachability);
    }
};

// A service over the fake source whose first path (satisfied, wired) was heard. Retries come due
// only when the test moves the virtual clock.
class ReachabilityServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before start() so that the very first reading finds a satisfied path.
        source_->setPath(kWired);
        service_->addObserver(observer_);
        service_->start();
        ASSERT_TRUE(observer_->heard.waitForCount(1));
        // Fixes the baseline at one reading, from which the tests count on.
        ASSERT_TRUE(source_->waitForReadings(1));
    }

    // A routing change whose reading fails as a timed-out dump does.
    void failingChange() {
        source_->failReadings(ETIMEDOUT);
        // Taken before the change, so the wait below is for this delivery and not an earlier one.
        const auto delivered = source_->deliveries();
        // One delivery queued means that the service is the only subscriber. The error stays set
        // afterwards, so retries fail too until a test clears it.
        ASSERT_EQ(source_->change(0), 1u);
        ASSERT_TRUE(source_->waitForDeliveries(delivered + 1));
    }

    // Lets the reading under way end on the monitoring queue (the queue the service subscribed
    // with), so that the retry it schedules is on the clock before the clock moves.
    void finishReading() { source_->lastSubscriptionQueue()->sync([] {}); }

    static constexpr bedrune::ReachabilityPath kWired{.satisfied = true, .interfaceIndex = 2, .wiredEthernet = true};

    // Declared first, so it is constructed before the service and destroyed after it.
    platform::ScopedVirtualClock clock_;
    std::shared_ptr<FakeReachabilityFlagsSource> source_ = FakeReachabilityFlagsSource::create();
    std::shared_ptr<bedrune::ReachabilityService> service_ = bedrune::ReachabilityService::create(source_);
    std::shared_ptr<PathHeard> observer_ = std::make_shared<PathHeard>();
};

// Nothing about the network changed when a dump fails: the last path stays and nobody hears
// "unreachable"; the reading is tried again a bounded number of times, then the next routing
// change reads afresh and a completed reading is announced.
TEST_F(ReachabilityServiceTest, FailedReadingKeepsTheLastPathAndRetriesWithABound) {
    failingChange();
    EXPECT_TRUE(service_->isReachable());
    EXPECT_TRUE(service_->usesWiredEthernet());

    // One reading from SetUp and one from the failing change; failed readings count too. Each
    // delay then adds one, so n delays end at 2 + n.
    std::uint64_t readings = 2;
    for (const auto delay : bedrune::ReachabilityService::kRetryDelays) {
        clock_.advance(delay);
        ASSERT_TRUE(source_->waitForReadings(++readings));
        finishReading();
    }
    EXPECT_EQ(observer_->heard.values(), std::vector<bool>{true});
    EXPECT_TRUE(service_->isReachable());

    source_->failReadings(std::nullopt);
    // A default path is not satisfied, so the next completed reading has something new to
    // announce.
    source_->setPath({});
    source_->change(0);
    ASSERT_TRUE(observer_->heard.waitForCount(2));
    EXPECT_EQ(observer_->heard.values(), (std::vector<bool>{true, false}));
    // Exactly one more reading: the change caused it, and no retry was left over from the
    // exhausted series.
    EXPECT_EQ(source_->readings(), readings + 1);
    EXPECT_FALSE(service_->isReachable());
}

// A retry that completes announces what it shows, without waiting for another routing change.
TEST_F(ReachabilityServiceTest, RetryThatCompletesAnnouncesTheNewPath) {
    failingChange();
    source_->failReadings(std::nullopt);
    source_->setPath({});
    // The error is cleared before the clock moves, so this first retry succeeds. No change() is
    // made here, which leaves the retry as the only cause of the second announcement.
    clock_.advance(bedrune::ReachabilityService::kRetryDelays.front());
    ASSERT_TRUE(observer_->heard.waitForCount(2));
    EXPECT_EQ(observer_->heard.values(), (std::vector<bool>{true, false}));
    EXPECT_FALSE(service_->isReachable());
}

}  // namespace
