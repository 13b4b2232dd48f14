#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "CaptiveProbe.h"
#include "RecordingInjector.h"
#include "RecordingStatusObserver.h"
#include "nevari/IKEv2Manager.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/power/PowerEventSource.h"
#include "partola/VPNStatusTranslation.h"
#include "platform_systemvpn_testing/FakeSystemVPNManager.h"
#include "testbed/LogCapture.h"
#include "testbed/Recorder.h"
#include "testbed/WaitFor.h"

namespace nevari::testing {

// The back-end over a fake system VPN manager, a probe on the main queue whose listeners the test
// calls as the network would, and a sleep and wake source the test reports to; log captured.
struct IKEv2ManagerTest : ::testing::Test {
    using Status = platform::SystemVPNStatus;

    testbed::LogCapture log;
    std::shared_ptr<platform_systemvpn_testing::FakeSystemVPNManager> system =
        platform_systemvpn_testing::FakeSystemVPNManager::create();
    // Reachable, so the probe's own first reading (once a start turns its notifier on) is no loss.
    std::shared_ptr<bedrune::FakeReachabilityFlagsSource> flags =
        bedrune::FakeReachabilityFlagsSource::create(bedrune::reachability_flags::reachable);
    std::shared_ptr<bedrune::Reachability> probe = captiveProbe(flags);
    std::shared_ptr<platform::PowerEventSource> power = platform::PowerEventSource::create();
    std::shared_ptr<RecordingInjector> injector = std::make_shared<RecordingInjector>();
    // A queue of the test's own, so that it can tell when a start has wholly ended.
    std::shared_ptr<platform::DispatchQueue> tunnelStarts =
        platform::DispatchQueue::serial("IKEv2 tunnel starts");
    std::shared_ptr<IKEv2Manager> manager = IKEv2Manager::create(
        injector, "group.test",
        {.manager = system, .reachability = probe, .powerEvents = power, .tunnelStarts = tunnelStarts});
    std::shared_ptr<partola::testing::RecordingStatusObserver> observer =
        partola::testing::RecordingStatusObserver::create();
    testbed::Recorder<std::string> failures;

    IKEv2ManagerTest() {
        manager->setOnFailHandler([this](const std::string& reason) { failures.record(reason); });
        manager->addObserver(observer);
    }

    static partola::VPNServerInfo server(std::vector<std::string> addresses) {
        return {.username = "user-1", .password = "secret pass", .addresses = std::move(addresses)};
    }

    const std::shared_ptr<platform_systemvpn_testing::FakeSystemVPNConnection>& connection() const {
        return system->fakeConnection();
    }
    // The remote identifier of every configuration saved so far, in order.
    std::vector<std::string> savedAddresses() const {
        std::vector<std::string> addresses;
        for (const auto& saved : system->saved()) {
            const auto& configuration = saved.protocolConfiguration;
            addresses.push_back(configuration && configuration->remoteIdentifier ? *configuration->remoteIdentifier : "");
        }
        return addresses;
    }
    // Waits until the system was asked to start the tunnel `count` times in all, and the manager
    // is done with that answer: a stop that came before would be sent again.
    bool waitForStarts(std::size_t count) {
        const bool started = testbed::waitFor([&] {
            settle();
            return connection()->starts().size() >= count;
        });
        tunnelStarts->sync([] {});
        return started;
    }
    // The tunnel starts run off the manager's queue, so "no further start" is checked over a
    // short while once every preference completion has run.
    bool startsStayAt(std::size_t count) {
        settle();
        return !testbed::waitFor([&] { return connection()->starts().size() > count; }, std::chrono::milliseconds(300));
    }
    // Lets every pending preference completion run.
    void settle() {
        for (int round = 0; round < 4; ++round) system->completionQueue()->sync([] {});
    }
    // The tunnel reports a status, as the service does.
    void report(Status status) { connection()->changeStatus(status); }
};

}  // namespace nevari::testing
