/*
 * Checks what a back-end gets from the shared system-manager defaults, with SystemVPNBackend
 * supplying little more than stored values over a fake manager. Tests script the fake's status or
 * failures, call the back-end, then compare the calls the fake recorded with the handlers that
 * ran. Preference calls complete on the fake's queue, so tests wait for a recorded handler and
 * drain that queue before they look at the result. Status reports need no such wait and are
 * checked straight after the call that causes them.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "testbed/LogCapture.h"
#include "RecordingStatusObserver.h"
#include "SystemVPNBackend.h"
#include "platform/describe/Describe.h"
#include "platform/dispatch/DispatchQueue.h"
#include "testbed/Recorder.h"

namespace partola {
namespace {

using platform::SystemVPNStatus;
using platform_systemvpn_testing::FakeSystemVPNManager;
using testing::SystemVPNBackend;
using Call = FakeSystemVPNManager::Call;

class BackendDefaultsTest : public ::testing::Test {
protected:
    // Lets every completion the fake has queued so far run.
    void drainManager() const {
        // An empty sync block returns once the blocks queued before it have run. Work that those
        // blocks queue in turn may land behind it and needs another drain.
        backend_->fakeManager()->completionQueue()->sync([] {});
    }

    const std::shared_ptr<SystemVPNBackend> backend_ = SystemVPNBackend::create();
};

TEST_F(BackendDefaultsTest, ActivityFlagsFollowTheManagersStatus) {
    // The flags are not simple opposites: invalid counts as disconnected, reasserting counts as
    // connecting, and disconnecting is busy without being any of the other three.
    const struct {
        SystemVPNStatus status;
        bool connected, connecting, disconnected, busy;
    } cases[] = {
        {SystemVPNStatus::invalid, false, false, true, false},
        {SystemVPNStatus::disconnected, false, false, true, false},
        {SystemVPNStatus::connecting, false, true, false, true},
        {SystemVPNStatus::connected, true, false, false, false},
        {SystemVPNStatus::reasserting, false, true, false, true},
        {SystemVPNStatus::disconnecting, false, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(description(c.status));
        // setStatus() changes the value the back-end reads without causing a report, unlike
        // changeStatus().
        backend_->fakeManager()->fakeConnection()->setStatus(c.status);
        EXPECT_EQ(backend_->isConnected(), c.connected);
        EXPECT_EQ(backend_->isConnecting(), c.connecting);
        EXPECT_EQ(backend_->isDisconnected(), c.disconnected);
        EXPECT_EQ(backend_->isBusy(), c.busy);
    }
}

TEST_F(BackendDefaultsTest, CurrentAddressTakesTheFirstNonEmptyOfConfigurationServerAddressesAndEndpoint) {
    // A default VPNServerInfo has a present but empty list and endpoint, whereas std::nullopt
    // makes them absent; the table holds both because both must end in no address.
    const struct {
        const char* name;
        std::optional<std::string> configured;  // the configuration's server address; none: no configuration
        std::optional<VPNServerInfo> server;
        std::optional<std::string> expected;
    } cases[] = {
        {.name = "configuration first",
         .configured = "203.0.113.5",
         .server = VPNServerInfo{.addresses = std::vector<std::string>{"198.51.100.1"}, .endpoint = "192.0.2.1"},
         .expected = "203.0.113.5"},
        {.name = "empty configured address skipped",
         .configured = "",
         .server = VPNServerInfo{.addresses = std::vector<std::string>{"198.51.100.1"}, .endpoint = "192.0.2.1"},
         .expected = "198.51.100.1"},
        {.name = "no configuration, empty list",
         .configured = std::nullopt,
         .server = VPNServerInfo{.endpoint = "192.0.2.1"},
         .expected = "192.0.2.1"},
        {.name = "empty first address skipped",
         .configured = std::nullopt,
         .server = VPNServerInfo{.addresses = std::vector<std::string>{""}, .endpoint = "192.0.2.1"},
         .expected = "192.0.2.1"},
        {.name = "empty list and endpoint", .configured = std::nullopt, .server = VPNServerInfo{}, .expected = std::nullopt},
        {.name = "absent list and endpoint",
         .configured = std::nullopt,
         .server = VPNServerInfo{.addresses = std::nullopt, .endpoint = std::nullopt},
         .expected = std::nullopt},
        {.name = "no server", .configured = std::nullopt, .server = std::nullopt, .expected = std::nullopt},
        {.name = "resolved", .configured = "localhost", .server = std::nullopt, .expected = "127.0.0.1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Stays null when the case has no configuration. The back-end is shared by all cases, so
        // passing null is what clears the configuration left by the case before.
        std::shared_ptr<platform::IKEv2Protocol> configuration;
        if (c.configured) {
            configuration = platform::IKEv2Protocol::create();
            configuration->serverAddress = *c.configured;
        }
        backend_->setConfiguration(configuration);
        backend_->setServer(c.server);

        EXPECT_EQ(backend_->currentAddress(), c.expected);
    }
}

// Setting up changes the manager in memory only. The empty call list shows that neither a load, a
// save nor a removal was asked for, so persisting the configuration remains a separate step for
// the caller.
TEST_F(BackendDefaultsTest, SetupConfigurationPutsTheBuiltProtocolIntoTheManagerWithoutSaving) {
    backend_->setupConfiguration(VPNConfiguration::manualPasswordIKEv2("alice", "192.0.2.9"));

    const auto configured = backend_->fakeManager()->protocolConfiguration();
    ASSERT_NE(configured, nullptr);
    EXPECT_EQ(configured->localIdentifier, "alice");
    EXPECT_EQ(backend_->serverAddress(), "192.0.2.9");
    EXPECT_TRUE(backend_->fakeManager()->calls().empty());
}

// A failing call must log one line and run the failure handler alone. Load differs from the other
// two in its follow-up: it also removes the stored configuration, so the fake records load and
// then remove.
TEST_F(BackendDefaultsTest, EachFailedPreferenceCallLogsItsErrorAndRunsOnlyTheFailureHandler) {
    const testbed::LogCapture log;
    const platform::Error error("FakeVPNPreferences", 7, "refused");
    const struct {
        Call call;
        const char* text;
        std::vector<Call> calls;  // a failed load also removes the stored configuration
    } cases[] = {
        {Call::load, "Error Load ", {Call::load, Call::remove}},
        {Call::save, "Error Save ", {Call::save}},
        {Call::remove, "Error Removing ", {Call::remove}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // A new back-end for each case keeps scripted errors and recorded calls from leaking into
        // the next one. The log capture is shared, which works because the three texts differ.
        const auto backend = SystemVPNBackend::create();
        backend->fakeManager()->script(c.call, error);
        testbed::Recorder<std::string> handlers;
        auto success = [&handlers] { handlers.record("success"); };
        auto failure = [&handlers] { handlers.record("failure"); };

        switch (c.call) {
            case Call::load:
                backend->load(success, failure);
                break;
            case Call::save:
                backend->save(success, failure);
                break;
            case Call::remove:
                backend->clean(success, failure);
                break;
        }
        ASSERT_TRUE(handlers.waitForCount(1));
        // The wait above ends at the first handler. Draining the queue gives a wrongly queued
        // second handler, or the removal after a failed load, the chance to show up before the
        // comparison.
        backend->fakeManager()->completionQueue()->sync([] {});

        EXPECT_EQ(handlers.values(), std::vector<std::string>{"failure"});
        EXPECT_EQ(backend->fakeManager()->calls(), c.calls);
        EXPECT_EQ(log.lines(std::string("[SystemVPNBackend]: ") + c.text + platform::describe(error)).size(), 1u);
    }
}

// The sequence is load, prepare, save, load, apply. Preparing between the first load and the save
// lets the changes build on loaded preferences and still be saved; applying comes after the second
// load.
TEST_F(BackendDefaultsTest, PerformLoadsPreparesSavesLoadsAndApplies) {
    testbed::Recorder<std::string> steps;
    const auto prepared = platform::IKEv2Protocol::create();

    backend_->perform(
        [&] {
            steps.record("prepare");
            backend_->setConfiguration(prepared);
        },
        [&] { steps.record("apply"); }, [&] { steps.record("failure"); });

    // Two records are expected on success, "prepare" and "apply"; a "failure" record would also
    // count here and is caught by the comparison below.
    ASSERT_TRUE(steps.waitForCount(2));
    drainManager();
    EXPECT_EQ(steps.values(), (std::vector<std::string>{"prepare", "apply"}));
    EXPECT_EQ(backend_->fakeManager()->calls(), (std::vector{Call::load, Call::save, Call::load}));
    ASSERT_EQ(backend_->fakeManager()->saved().size(), 1u);
    // Compares pointers, so the very object set during preparation must have reached the save, not
    // an equal copy.
    EXPECT_EQ(backend_->fakeManager()->saved()[0].protocolConfiguration, prepared);
}

// After a failure the remaining steps are skipped and the failure handler runs once. With a
// refused save, for example, "prepare" has already run, but there is no second load and no
// "apply".
TEST_F(BackendDefaultsTest, PerformStopsAtTheFirstFailedStep) {
    const platform::Error error("FakeVPNPreferences", 7, "refused");
    const struct {
        const char* name;
        Call failing;
        std::vector<std::string> steps;
        std::vector<Call> calls;
    } cases[] = {
        // The stored configuration is removed, and nothing is prepared, saved or applied.
        {.name = "first load", .failing = Call::load, .steps = {"failure"}, .calls = {Call::load, Call::remove}},
        {.name = "save", .failing = Call::save, .steps = {"prepare", "failure"}, .calls = {Call::load, Call::save}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto backend = SystemVPNBackend::create();
        backend->fakeManager()->script(c.failing, error);
        testbed::Recorder<std::string> steps;

        backend->perform([&steps] { steps.record("prepare"); }, [&steps] { steps.record("apply"); },
                         [&steps] { steps.record("failure"); });

        ASSERT_TRUE(steps.waitForCount(c.steps.size()));
        // Whatever the fake still has queued (the removal, a further step) has run.
        backend->fakeManager()->completionQueue()->sync([] {});
        // A completion run during the first drain may issue another call whose own completion is
        // queued behind that drain; the second pass waits for it.
        backend->fakeManager()->completionQueue()->sync([] {});
        EXPECT_EQ(steps.values(), c.steps);
        EXPECT_EQ(backend->fakeManager()->calls(), c.calls);
    }
}

// The loop runs twice on one back-end, so the single expected rule in the second turn shows that
// the rule is replaced, not appended. On-demand follows the flag, while the manager is enabled
// either way, and nothing is saved.
TEST_F(BackendDefaultsTest, ConnectRuleIsTheOnlyRuleAndLeavesTheManagerEnabled) {
    for (const bool connect : {false, true}) {
        SCOPED_TRACE(connect);
        backend_->setupConnectRule(connect);

        const auto& manager = backend_->fakeManager();
        const auto action = connect ? platform::OnDemandRule::Action::connect : platform::OnDemandRule::Action::disconnect;
        const std::vector<platform::OnDemandRule> only{{action, platform::OnDemandRule::InterfaceType::any}};
        EXPECT_EQ(manager->onDemandRules(), only);
        EXPECT_EQ(manager->isOnDemandEnabled(), connect);
        EXPECT_TRUE(manager->isEnabled());
        EXPECT_TRUE(manager->calls().empty());
    }
}

TEST_F(BackendDefaultsTest, IndicateStatusReportsAtOnceWithoutWaitingForTheLoad) {
    const auto observer = testing::RecordingStatusObserver::create();
    backend_->addObserver(observer);
    backend_->fakeManager()->fakeConnection()->setStatus(SystemVPNStatus::connected);
    // The load does not complete before the report: the fake's queue is held meanwhile.
    std::promise<void> release;
    // Blocks the queue until the promise is fulfilled, so the load's completion cannot run first.
    // share() gives a copyable future, which keeps the lambda holding it copyable as well.
    backend_->fakeManager()->completionQueue()->async([gate = release.get_future().share()] { gate.wait(); });

    backend_->indicateStatus();

    EXPECT_EQ(observer->statuses.values(), std::vector{tessary::VPNStatus::connected});
    // The fake records a call when it is made, not when it completes, so the load is visible here
    // although its completion is still held back.
    EXPECT_EQ(backend_->fakeManager()->calls(), std::vector{Call::load});
    // Must come before the drain, which would otherwise wait behind the blocked gate forever.
    release.set_value();
    drainManager();
}

// Three changes are made but one is heard: disconnecting falls between removal and the second
// registration, and disconnected comes after all observers are removed. The one-shot for connected
// has run once by then.
TEST_F(BackendDefaultsTest, ObserversAndOneShotsGoThroughTheStatusHandler) {
    const auto observer = testing::RecordingStatusObserver::create();
    const auto connection = backend_->fakeManager()->fakeConnection();
    int connectedRuns = 0;

    backend_->addObserver(observer);
    backend_->on(tessary::VPNStatus::connected, [&connectedRuns] { ++connectedRuns; });
    connection->changeStatus(SystemVPNStatus::connected);
    // The raw pointer serves to identify the observer; ownership stays with the test's shared
    // pointer.
    backend_->removeObserver(observer.get());
    connection->changeStatus(SystemVPNStatus::disconnecting);
    backend_->addObserver(observer);
    backend_->removeAllObservers();
    connection->changeStatus(SystemVPNStatus::disconnected);

    EXPECT_EQ(observer->statuses.values(), std::vector{tessary::VPNStatus::connected});
    EXPECT_EQ(connectedRuns, 1);
}

}  // namespace
}  // namespace partola
