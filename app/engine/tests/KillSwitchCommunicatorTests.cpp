#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "haltren/KillSwitchModule.h"
#include "helper_testing/FakeKillSwitchControl.h"
#include "platform/dispatch/ScopedVirtualClock.h"
#include "settora/Settora.h"
#include "tavrin/KillSwitchCommunicator.h"
#include "testbed/LogCapture.h"
#include "testbed/Recorder.h"
#include "testbed/WaitFor.h"

namespace tavrin {
namespace {

using helper::testing::FakeKillSwitchControl;
using Fixed = std::vector<std::string>;

const Fixed kFixedTail = {"1.0.0.1", "1.1.1.1", "8.8.4.4", "8.8.8.8", "127.0.0.1"};

Fixed concat(Fixed head, const Fixed& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// The connecting list: the catalogue's servers, the backend's address, the fixed tail.
const Fixed kAll = concat({"198.51.100.1", "198.51.100.2", "192.0.2.9"}, kFixedTail);
const Fixed kAllButTheBackend = concat({"198.51.100.1", "198.51.100.2"}, kFixedTail);

class HelperValidator : public KillSwitchCommunicatorDelegate {
public:
    explicit HelperValidator(bool answer) : answer_(answer) {}
    void validateHelper(std::function<void(bool)> completion) override {
        asked.record(true);
        completion(answer_);
    }
    testbed::Recorder<bool> asked;

private:
    bool answer_;
};

// The backend's host names as the resolver answers them, from the pool; a held look-up waits
// until released, as one for a resolver that a block drops does.
struct Hosts {
    std::optional<std::string> resolve(const std::string& host) {
        looked.record(host);
        std::unique_lock lock(mutex);
        released.wait(lock, [this] { return !held; });
        const auto found = addresses.find(host);
        if (found == addresses.end()) return std::nullopt;
        return found->second;
    }
    void set(bool hold, std::map<std::string, std::string> answers) {
        {
            std::lock_guard lock(mutex);
            held = hold;
            addresses = std::move(answers);
        }
        released.notify_all();
    }
    std::mutex mutex;
    std::condition_variable released;
    bool held = false;
    std::map<std::string, std::string> addresses = {{"api.bed.test", "192.0.2.9"}};
    testbed::Recorder<std::string> looked;
};

class KillSwitchCommunicatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        settings->setAutoenableKillSwitch(true);
        settings->setConnectionProtocolString("wg");
        control->answerQuery(false);
        module->setKillSwitchControl(control);
        ASSERT_TRUE(control->queries.waitForCount(1));
        communicator = make();
    }
    std::shared_ptr<KillSwitchCommunicator> make() {
        return KillSwitchCommunicator::configured([&](KillSwitchCommunicator::Context& context) {
            context.killSwitchModule = module;
            context.settora = settings;
            context.allServersHandler = [this] { return allServers; };
            context.currentServersHandler = [this] { return currentServers; };
            context.apiDomain = "https://api.bed.test/v2";
            context.resolveHost = [hosts = hosts](const std::string& host) { return hosts->resolve(host); };
        });
    }
    void TearDown() override {
        module->invalidate();
        communicator.reset();
        // The settings' saves hold them: wait until they landed, before the home goes.
        std::weak_ptr<settora::Settora> saving = settings;
        settings.reset();
        ASSERT_TRUE(testbed::waitFor([&] { return saving.expired(); }));
    }

    // Turning the switch on looks the backend up; waits until its address is in the lists.
    bool backendFound() {
        communicator->applyAutoenable();
        return testbed::waitFor([&] {
            communicator->handle(ConnectionEvent::vpnStartStage);
            return enabledLists().back() == kAll;
        });
    }

    std::vector<Fixed> enabledLists() const {
        std::vector<Fixed> lists;
        for (const auto& enable : control->enables.values()) lists.push_back(enable.serverAddresses);
        return lists;
    }

    testbed::LogCapture logs;
    platform::ScopedVirtualClock clock;
    std::shared_ptr<settora::Settora> settings = settora::Settora::create({.identifier = "41"});
    std::shared_ptr<FakeKillSwitchControl> control = FakeKillSwitchControl::create();
    std::shared_ptr<haltren::KillSwitchModule> module = haltren::KillSwitchModule::create();
    Fixed allServers = {"198.51.100.1", "198.51.100.2"};
    std::optional<Fixed> currentServers = Fixed{"198.51.100.2"};
    std::shared_ptr<Hosts> hosts = std::make_shared<Hosts>();
    std::shared_ptr<KillSwitchCommunicator> communicator;
};

struct EventRow {
    ConnectionEvent event;
    bool autoenable;
    std::size_t disables;
    std::optional<Fixed> enabled;
};

TEST_F(KillSwitchCommunicatorTest, EventsBecomeCommandsOnlyWhereTheSettingAsks) {
    ASSERT_TRUE(backendFound());
    const EventRow rows[] = {
        {ConnectionEvent::vpnStartStage, true, 0, kAll},
        {ConnectionEvent::connected, true, 0, Fixed{"198.51.100.2"}},
        // With auto-enable a connect request (a change, a retry, one over a block left by a crash)
        // replaces the block with the connecting list in one step: it never lifts it.
        {ConnectionEvent::connectRequested, true, 0, kAll},
        {ConnectionEvent::disconnectRequested, true, 1, std::nullopt},
        // With no block standing a connect request puts none up: until the tunnel starts, its
        // requests find the machine's own resolver.
        {ConnectionEvent::connectRequested, true, 0, std::nullopt},
        {ConnectionEvent::connecting, true, 0, std::nullopt},
        {ConnectionEvent::disconnecting, true, 0, std::nullopt},
        {ConnectionEvent::disconnected, true, 0, std::nullopt},
        // Without auto-enable nothing turns the block on, but requests still lift it.
        {ConnectionEvent::connectRequested, false, 1, std::nullopt},
        {ConnectionEvent::disconnectRequested, false, 1, std::nullopt},
        {ConnectionEvent::vpnStartStage, false, 0, std::nullopt},
        {ConnectionEvent::connected, false, 0, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(description(row.event) + (row.autoenable ? " with auto-enable" : " without"));
        settings->setAutoenableKillSwitch(row.autoenable);
        const auto disablesBefore = control->disables.count();
        const auto enablesBefore = control->enables.count();
        communicator->handle(row.event);
        EXPECT_EQ(control->disables.count() - disablesBefore, row.disables);
        const auto lists = enabledLists();
        if (row.enabled) {
            ASSERT_EQ(lists.size(), enablesBefore + 1);
            EXPECT_EQ(lists.back(), *row.enabled);
        } else {
            EXPECT_EQ(lists.size(), enablesBefore);
        }
    }
}

TEST_F(KillSwitchCommunicatorTest, WhileTheProxyIsInUseEveryEventIsIgnored) {
    communicator->setIsCommunicatorEnabled(false);
    // Switching to the proxy lifts the block once.
    EXPECT_EQ(control->disables.count(), 1u);
    for (const auto event : platform::allCases<ConnectionEvent>()) communicator->handle(event);
    EXPECT_EQ(control->disables.count(), 1u);
    EXPECT_TRUE(control->enables.values().empty());

    // Back on a VPN, whose connection starts: its connecting list stands from here. Setting the
    // same value does nothing.
    communicator->setIsCommunicatorEnabled(true);
    communicator->setIsCommunicatorEnabled(true);
    EXPECT_EQ(enabledLists(), std::vector<Fixed>{kAllButTheBackend});
}

// Under a standing block a look-up of the backend may wait for a resolver the block drops, or
// fail: neither holds a list back, and the backend's last address stays in it. A backend never
// found is left out.
TEST_F(KillSwitchCommunicatorTest, AHangingOrFailedLookUpHoldsNoListBackAndTheLastAddressStays) {
    ASSERT_TRUE(backendFound());
    // The host of the address is resolved, not its last path component.
    EXPECT_EQ(hosts->looked.values().front(), "api.bed.test");
    hosts->set(true, {});
    const auto looked = hosts->looked.count();
    const auto enables = control->enables.count();
    communicator->handle(ConnectionEvent::connectRequested);
    ASSERT_TRUE(hosts->looked.waitForCount(looked + 1));
    communicator->handle(ConnectionEvent::vpnStartStage);
    hosts->set(false, {});
    communicator->handle(ConnectionEvent::connectRequested);
    ASSERT_TRUE(hosts->looked.waitForCount(looked + 2));
    communicator->handle(ConnectionEvent::vpnStartStage);
    const auto lists = enabledLists();
    EXPECT_EQ(std::vector<Fixed>(lists.begin() + static_cast<std::ptrdiff_t>(enables), lists.end()),
              std::vector<Fixed>(4, kAll));

    make()->handle(ConnectionEvent::vpnStartStage);
    EXPECT_EQ(enabledLists().back(), kAllButTheBackend);
}

// The start with the switch on looks the backend up, on the pool, for the first connect request.
TEST_F(KillSwitchCommunicatorTest, StartingWithTheSwitchOnFindsTheBackendForTheFirstConnectRequest) {
    communicator->start();
    ASSERT_TRUE(hosts->looked.waitForCount(1));
    // Asked again until the look-up's answer is stored.
    EXPECT_TRUE(testbed::waitFor([&] {
        communicator->handle(ConnectionEvent::connectRequested);
        return enabledLists().back() == kAll;
    }));
}

TEST_F(KillSwitchCommunicatorTest, OnlyIPsecIsIKEv2AndNoProtocolEnablesNothing) {
    const std::pair<std::optional<std::string>, std::optional<bool>> rows[] = {
        {"udp", false}, {"tcp", false}, {"wg", false}, {"sws", false}, {"ipsec", true}, {"WG", std::nullopt}};
    for (const auto& [protocol, isIKEv2] : rows) {
        SCOPED_TRACE(*protocol);
        settings->setConnectionProtocolString(protocol);
        const auto before = control->enables.count();
        communicator->handle(ConnectionEvent::connected);
        const auto enables = control->enables.values();
        if (!isIKEv2) {
            EXPECT_EQ(enables.size(), before);
            continue;
        }
        ASSERT_EQ(enables.size(), before + 1);
        EXPECT_EQ(enables.back().isIKEv2, *isIKEv2);
    }
    // An unknown protocol kept the last list.
    EXPECT_EQ(communicator->lastServers(), Fixed{"198.51.100.2"});
}

TEST_F(KillSwitchCommunicatorTest, ReapplyResendsTheLastListOnlyWhileTheBlockIsOnAndServersAreKnown) {
    // On, but nothing sent yet: nothing to re-send.
    control->answerQuery(true);
    communicator->reapplyIfEnabled();
    EXPECT_TRUE(control->enables.values().empty());

    communicator->handle(ConnectionEvent::connected);
    settings->setShouldPassLAN(true);
    control->answerQuery(false);
    communicator->reapplyIfEnabled();
    EXPECT_EQ(control->enables.count(), 1u);

    control->answerQuery(true);
    communicator->reapplyIfEnabled();
    const auto enables = control->enables.values();
    ASSERT_EQ(enables.size(), 2u);
    EXPECT_EQ(enables.back().serverAddresses, Fixed{"198.51.100.2"});
    EXPECT_TRUE(enables.back().shouldPassLAN);
}

TEST_F(KillSwitchCommunicatorTest, ARefusedHelperTurnsAutoEnableOffAndLogs) {
    for (const bool answer : {true, false}) {
        SCOPED_TRACE(answer);
        settings->setAutoenableKillSwitch(true);
        const auto delegate = std::make_shared<HelperValidator>(answer);
        communicator->setDelegate(delegate);
        const auto before = control->enables.count();
        communicator->handle(ConnectionEvent::connected);
        EXPECT_EQ(delegate->asked.count(), 1u);
        EXPECT_EQ(control->enables.count(), before + (answer ? 1 : 0));
        EXPECT_EQ(settings->autoenableKillSwitch(), answer);
    }
    EXPECT_EQ(logs.lines("[KillSwitchCommunicator]: Helper refused").size(), 1u);
}

TEST_F(KillSwitchCommunicatorTest, NoCurrentServersAsksNothingAndSendsNothing) {
    currentServers.reset();
    const auto delegate = std::make_shared<HelperValidator>(true);
    communicator->setDelegate(delegate);
    communicator->handle(ConnectionEvent::connected);
    EXPECT_EQ(delegate->asked.count(), 0u);
    EXPECT_TRUE(control->enables.values().empty());
}

TEST_F(KillSwitchCommunicatorTest, StartAppliesAutoEnableThenReappliesARunningBlock) {
    settings->setAutoenableKillSwitch(false);
    communicator->start();
    EXPECT_EQ(control->disables.count(), 1u);
    EXPECT_FALSE(communicator->isHelperRequired());
    settings->setAutoenableKillSwitch(true);
    EXPECT_TRUE(communicator->isHelperRequired());
}

}  // namespace
}  // namespace tavrin
