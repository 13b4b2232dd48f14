/*
 * Tests how WLANModule turns Wi-Fi and primary-interface events into decisions, with fake watchers
 * and a virtual clock in place of the system. A fake tells the module of a change; the module
 * waits 2000 ms after the last one, then compares the joined network with the one before, checks
 * that Wi-Fi carries the traffic, stores the network and hands it to the delegate. Results may
 * arrive on another thread, so the tests advance the clock and then wait for a recorded decision
 * or a log line.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "WLANTestSupport.h"
#include "platform/dispatch/ScopedVirtualClock.h"
#include "platform/dispatch/TimerService.h"
#include "platform/power/PowerEventSource.h"
#include "skyvet/WLANModule.h"
#include "testbed/Recorder.h"
#include "testbed/ScopedHome.h"
#include "testbed/WaitFor.h"

namespace {

using namespace std::chrono_literals;
using skyvet::WiFiRule;
using skyvet::WLANModule;

// The Wi-Fi watcher as the test sets it: which interface, and which network is joined.
class FakeWiFiWatcher : public skyvet::WiFiWatcher {
public:
    struct Network {
        std::optional<std::string> bssid;
        std::optional<std::string> ssid;
        bool secure = true;
    };

    void setListener(std::weak_ptr<skyvet::SkyvetListener> listener) override {
        std::lock_guard lock(mutex_);
        listener_ = std::move(listener);
    }
    void startMonitoring(platform::WifiClient::EventType) override {
        std::lock_guard lock(mutex_);
        ++starts_;
    }
    void stopMonitoring() override {}
    // The interface exists with or without a network and is active only while one is joined.
    std::optional<skyvet::WiFiInterface> interface() const override {
        std::lock_guard lock(mutex_);
        return skyvet::WiFiInterface{name_, network_.has_value()};
    }
    // No network gives the same error as Skyvet gives when no access point is active.
    std::expected<std::shared_ptr<skyvet::WLANRecord>, skyvet::WLANError> currentRecord() override {
        std::lock_guard lock(mutex_);
        if (!network_) return std::unexpected(skyvet::WLANError::emptyIdentifier);
        return skyvet::WLANRecord::create(network_->bssid, network_->ssid, network_->secure);
    }

    // Joins (or, with none, leaves) and tells the listener, as the client's event would.
    void join(std::optional<Network> network) {
        std::shared_ptr<skyvet::SkyvetListener> listener;
        {
            std::lock_guard lock(mutex_);
            network_ = std::move(network);
            // Locked into a strong pointer under the mutex but called after it is released,
            // because a listener that asks for currentRecord() from the callback takes the same
            // mutex.
            listener = listener_.lock();
        }
        if (listener) listener->connectionDidChange();
    }
    void setName(std::string name) {
        std::lock_guard lock(mutex_);
        name_ = std::move(name);
    }
    int starts() const {
        std::lock_guard lock(mutex_);
        return starts_;
    }

private:
    mutable std::mutex mutex_;
    std::weak_ptr<skyvet::SkyvetListener> listener_;
    std::optional<Network> network_;
    std::string name_ = "wlp2s0";
    int starts_ = 0;
};

// isNonVPNInterface looks in a fixed set, so "tunen0" counts as a tunnel despite its "en" and
// "eth1" as physical. set() changes the answers silently; change() also calls the listener.
class FakePrimaryInterfaceWatcher : public skyvet::PrimaryInterfaceWatcher {
public:
    void setListener(std::weak_ptr<skyvet::PrimaryInterfaceListener> listener) override {
        std::lock_guard lock(mutex_);
        listener_ = std::move(listener);
    }
    void startMonitoring() override {}
    void stopMonitoring() override {}
    std::string primaryInterface() override {
        std::lock_guard lock(mutex_);
        return primary_;
    }
    std::vector<std::string> excludedRouteInterfaces() override {
        std::lock_guard lock(mutex_);
        return excluded_;
    }
    bool isNonVPNInterface(const std::string& name) override {
        std::lock_guard lock(mutex_);
        return physical_.contains(name);
    }

    void set(std::string primary, std::vector<std::string> excluded = {}) {
        std::lock_guard lock(mutex_);
        primary_ = std::move(primary);
        excluded_ = std::move(excluded);
    }
    // Changes the primary interface and tells the listener, as the routing tables' change would.
    void change(const std::string& to, std::vector<std::string> excluded = {}) {
        std::string from;
        std::shared_ptr<skyvet::PrimaryInterfaceListener> listener;
        {
            std::lock_guard lock(mutex_);
            from = std::exchange(primary_, to);
            excluded_ = excluded;
            listener = listener_.lock();
        }
        if (listener) listener->primaryInterfaceDidChange(from, to, excluded);
    }

private:
    std::mutex mutex_;
    std::weak_ptr<skyvet::PrimaryInterfaceListener> listener_;
    std::string primary_;
    std::vector<std::string> excluded_;
    // Physical by kind, whatever the name says.
    const std::set<std::string> physical_{"eth1", "wlp2s0"};
};

// Different rules for secured and open networks, so a decision's rule shows which default was
// used.
class FakePreferences : public skyvet::WLANPreferencesManagable {
public:
    WiFiRule securedWiFiRule() const override { return WiFiRule::connect; }
    WiFiRule unsecuredWiFiRule() const override { return WiFiRule::ask; }
};

// A decision as the delegate received it, with the virtual time it came at.
struct Decision {
    std::string identifier;
    WiFiRule rule;
    std::chrono::steady_clock::time_point at;
};

class RecordingDelegate : public skyvet::WLANModuleDelegate {
public:
    void wlanModule(WLANModule&, const std::shared_ptr<skyvet::WiFiRecord>& record) override {
        // now() follows the virtual clock, so decision times can be compared exactly.
        decisions.record({record->identifier(), record->rule(), platform::TimerService::shared().now()});
    }
    testbed::Recorder<Decision> decisions;
};

struct Heard {
    std::string from;
    std::string to;
};

class RecordingObserver : public tessary::InterfaceChangeObserver {
public:
    using InterfaceChangeObserver::interfaceDidChange;
    // The using line keeps the base's other overloads visible, which this override would hide.
    void interfaceDidChange(const tessary::NetworkInterface& from, const tessary::NetworkInterface& to) override {
        heard.record({from.name, to.name});
    }
    testbed::Recorder<Heard> heard;
};

const FakeWiFiWatcher::Network kA{"aa:aa:aa:aa:aa:aa", "Alpha", true};
const FakeWiFiWatcher::Network kB{"bb:bb:bb:bb:bb:bb", "Bravo", false};

class WLANModuleTest : public testing::Test {
protected:
    void SetUp() override { module_ = makeModule(); }
    void TearDown() override { module_->invalidate(); }

    std::shared_ptr<WLANModule> makeModule() {
        auto module = WLANModule::create({settora_, storage_}, {wifi_, primary_, sandman_});
        module->setDelegate(delegate_);
        return module;
    }
    // Protection alone does not make the module listen; start then begins it, as
    // ProtectionEnabledBeforeStartListensFromStart checks.
    void listen() {
        module_->makeWLANProtection(true);
        module_->start();
    }
    // Lets the debounced decision come due, and waits for `line` to be logged `count` times.
    void decideAndAwait(const std::string& line, std::size_t count = 1) {
        // 2000 ms is exactly the module's debounce, so a check triggered just before comes due.
        // The log grows for the whole test, hence count: a line that already appeared once needs
        // 2.
        clock_.advance(2000ms);
        ASSERT_TRUE(testbed::waitFor([&] { return log_.count(line) >= count; })) << line;
    }
    std::vector<std::string> decided() {
        std::vector<std::string> identifiers;
        for (const auto& decision : delegate_->decisions.values()) identifiers.push_back(decision.identifier);
        return identifiers;
    }

    // Members are destroyed in reverse order, so the fixture lets go of the module and sandman_
    // before the virtual clock and the log capture end.
    testbed::ScopedHome home_;
    skyvet_test::LogCapture log_;
    platform::ScopedVirtualClock clock_;
    std::shared_ptr<FakeWiFiWatcher> wifi_ = std::make_shared<FakeWiFiWatcher>();
    std::shared_ptr<FakePrimaryInterfaceWatcher> primary_ = std::make_shared<FakePrimaryInterfaceWatcher>();
    std::shared_ptr<platform::PowerEventSource> power_ = platform::PowerEventSource::create();
    std::shared_ptr<tessary::Sandman> sandman_ = tessary::Sandman::create(power_);
    std::shared_ptr<FakePreferences> settora_ = std::make_shared<FakePreferences>();
    std::shared_ptr<skyvet::WLANStorage> storage_ =
        skyvet::WLANStorage::create(std::make_shared<skyvet_test::InMemoryWLANRecordStore>());
    std::shared_ptr<RecordingDelegate> delegate_ = std::make_shared<RecordingDelegate>();
    std::shared_ptr<WLANModule> module_;
};

// A decision not made leaves nothing to wait for, so the tests wait for the line the module logs
// instead.
const std::string kNoDecision = "[WLANModule]: Empty WLAN Record or same identifier.";
const std::string kDecided = "[WLANModule]: Performing change action";

// The network present when listening begins becomes the last one without a decision. After that
// only the last one is compared: going from kB back to kA is a change, though kA was seen before.
TEST_F(WLANModuleTest, NetworkJoinedWhenListeningBeginsIsNotActedOnLaterOnesAre) {
    wifi_->join(kA);
    listen();
    wifi_->join(kA);
    decideAndAwait(kNoDecision);
    EXPECT_TRUE(decided().empty());

    wifi_->join(kB);
    decideAndAwait(kDecided, 1);
    wifi_->join(kA);
    decideAndAwait(kDecided, 2);
    ASSERT_TRUE(delegate_->decisions.waitForCount(2));
    EXPECT_EQ(decided(), (std::vector<std::string>{kB.bssid.value(), kA.bssid.value()}));
    EXPECT_TRUE(log_.contains("[WLANModule]: WLAN Entities:\n| last: " + *kB.bssid + " |\n acive: " + *kA.bssid));
}

// Events at 0, 1500 and 3000 ms each restart the 2000 ms wait, so the single decision comes at
// 5000 ms. A primary-interface change restarts it just as a Wi-Fi event does.
TEST_F(WLANModuleTest, BurstOfEventsGivesOneDecisionAfterTheLast) {
    listen();
    const auto start = platform::TimerService::shared().now();
    wifi_->join(kB);
    clock_.advance(1500ms);
    primary_->change("wlp2s0");
    clock_.advance(1500ms);
    wifi_->join(kB);
    // Stops 1 ms short, at 4999 ms, so that the recorded time tells an early decision from a
    // punctual one.
    clock_.advance(1999ms);
    clock_.advance(1ms);
    ASSERT_TRUE(delegate_->decisions.waitForCount(1));
    // The delegate may be called before this line is logged, so it is awaited before it is
    // counted.
    ASSERT_TRUE(testbed::waitFor([&] { return log_.count("[WLANModule]: Connection Changed Handler") >= 1; }));
    const auto decisions = delegate_->decisions.values();
    ASSERT_EQ(decisions.size(), 1u);
    EXPECT_EQ(decisions[0].at - start, 5000ms);
    EXPECT_EQ(log_.count("[WLANModule]: Connection Changed Handler"), 1u);
}

// Stopping at 1000 ms leaves the pending check in place, and it still comes due at 2000 ms.
TEST_F(WLANModuleTest, TriggerJustBeforeStopListeningStillDecides) {
    listen();
    wifi_->join(kB);
    clock_.advance(1000ms);
    module_->makeWLANProtection(false);
    clock_.advance(1000ms);
    ASSERT_TRUE(delegate_->decisions.waitForCount(1));
    EXPECT_EQ(decided(), std::vector<std::string>{*kB.bssid});
}

// eth1 is the primary, so wlp2s0 is refused and the network is not stored. It still becomes the
// last one, which is why joining it again gives the same-identifier line.
TEST_F(WLANModuleTest, WiFiNotCarryingTheTrafficIsRememberedButNotDecided) {
    primary_->set("eth1");
    listen();
    wifi_->join(kB);
    decideAndAwait("[WLANModule]: WiFi is not listed as used interface.");
    wifi_->join(kB);
    decideAndAwait(kNoDecision);
    EXPECT_TRUE(decided().empty());
    EXPECT_TRUE(storage_->records().empty());
}

// Which interfaces count as carrying the traffic, from what the primary-interface watcher says.
TEST_F(WLANModuleTest, UsedInterfacesFollowThePhysicalPrimary) {
    // In the first case eth1 fills the set and tunen0, being neither physical nor given excluded
    // routes, leaves it so; wlp2s0 is not in it and Wi-Fi is refused. In the second nothing was
    // ever put in the set. The last two put wlp2s0 in it, as the primary and as an excluded
    // interface.
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::vector<std::string>>> primaries;  // at each listen
        bool decided;
    } cases[] = {
        {"a VPN primary without excluded routes keeps the previous set", {{"eth1", {}}, {"tunen0", {}}}, false},
        {"an empty set lets Wi-Fi pass", {{"tunen0", {}}}, true},
        {"a physical primary without \"en\" in its name counts", {{"wlp2s0", {}}}, true},
        {"an excluded physical interface counts", {{"tunen0", {"wlp2s0"}}}, true},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // The set and the last network live in the module, so each case needs a new one.
        module_->invalidate();
        module_ = makeModule();
        // delegate_ and log_ carry over between cases, so each case counts from what it finds.
        const auto before = delegate_->decisions.count();
        const auto notListed = log_.count("WiFi is not listed as used interface.");
        storage_->deleteRecords(storage_->records());
        for (const auto& [primary, excluded] : testCase.primaries) {
            primary_->set(primary, excluded);
            listen();
        }
        wifi_->join(kB);
        if (testCase.decided) {
            clock_.advance(2000ms);
            ASSERT_TRUE(delegate_->decisions.waitForCount(before + 1));
        } else {
            decideAndAwait("WiFi is not listed as used interface.", notListed + 1);
        }
        // Leaves the network, or the next module would find kB joined when it begins to listen and
        // decide nothing.
        wifi_->join(std::nullopt);
    }
}

TEST_F(WLANModuleTest, NewNetworksGetTheDefaultRuleKnownOnesKeepTheirs) {
    // Stored with skip, which neither default gives, so the third decision can only have its rule
    // from the storage.
    storage_->record(skyvet::WLANRecord::create("cc:cc:cc:cc:cc:cc", "Known", true).value(), WiFiRule::skip);
    listen();
    const FakeWiFiWatcher::Network known{"cc:cc:cc:cc:cc:cc", "Known", true};
    std::size_t count = 0;
    for (const auto& network : {kA, kB, known}) {
        wifi_->join(network);
        clock_.advance(2000ms);
        ASSERT_TRUE(delegate_->decisions.waitForCount(++count));
    }
    const auto decisions = delegate_->decisions.values();
    EXPECT_EQ(decisions[0].rule, WiFiRule::connect);  // secured
    EXPECT_EQ(decisions[1].rule, WiFiRule::ask);      // open
    EXPECT_EQ(decisions[2].rule, WiFiRule::skip);     // as stored
}

TEST_F(WLANModuleTest, BetweenSleepAndWakeNetworksAreStoredButNotHandedOn) {
    testbed::Recorder<int> slept;
    testbed::Recorder<int> woke;
    // Run after the module's own handlers: once heard, the module has heard too.
    sandman_->on(tessary::Sandman::Event::sleep, [&] { slept.record(1); });
    sandman_->on(tessary::Sandman::Event::wake, [&] { woke.record(1); });
    listen();
    power_->report(platform::PowerEvent::sleep);
    ASSERT_TRUE(slept.waitForCount(1));

    wifi_->join(kB);
    // This line may come before the record is stored, hence the further wait on the storage.
    decideAndAwait("[WLANModule]: Interfaces:");
    ASSERT_TRUE(testbed::waitFor([&] { return storage_->records().size() == 1; }));
    power_->report(platform::PowerEvent::wake);
    ASSERT_TRUE(woke.waitForCount(1));
    // kB became the last network during sleep, so joining it again after waking is no change.
    wifi_->join(kB);
    decideAndAwait(kNoDecision);
    EXPECT_TRUE(decided().empty());
    EXPECT_FALSE(log_.contains(kDecided));
}

TEST_F(WLANModuleTest, WithThePreferencesGoneNothingIsDecided) {
    listen();
    // The module holds its preferences weakly, so letting go of them here ends them; the check
    // then stops before storing anything.
    settora_.reset();
    wifi_->join(kB);
    decideAndAwait("[WLANModule]: Empty settora");
    EXPECT_TRUE(decided().empty());
    EXPECT_TRUE(storage_->records().empty());
}

// Before start() protection is only remembered; after it, switching protection back on listens at
// once.
TEST_F(WLANModuleTest, ProtectionEnabledBeforeStartListensFromStart) {
    module_->makeWLANProtection(true);
    EXPECT_EQ(wifi_->starts(), 0);
    module_->start();
    EXPECT_EQ(wifi_->starts(), 1);
    module_->makeWLANProtection(false);
    module_->makeWLANProtection(true);
    EXPECT_EQ(wifi_->starts(), 2);
}

TEST_F(WLANModuleTest, InterfaceChangeObserversHearFromAndTo) {
    auto observer = std::make_shared<RecordingObserver>();
    module_->add(observer);
    listen();
    // There is no primary at first, so this change is from "" to "eth1".
    primary_->change("eth1");
    primary_->change("tunen0", {"eth1"});
    ASSERT_TRUE(observer->heard.waitForCount(2));
    // Observers are called on the global queue, so two changes may reach one in either order.
    std::set<std::pair<std::string, std::string>> pairs;
    for (const auto& change : observer->heard.values()) pairs.insert({change.from, change.to});
    const std::set<std::pair<std::string, std::string>> expected{{"", "eth1"}, {"eth1", "tunen0"}};
    EXPECT_EQ(pairs, expected);
    EXPECT_TRUE(log_.contains("[WLANModule]: New used interface [\"eth1\", \"tunen0\", \"eth1\"]"));
    // The changes' debounced check runs here, not under the next case's clock.
    decideAndAwait("[WLANModule]: Connection Changed Handler");
}

}  // namespace
