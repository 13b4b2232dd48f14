#pragma once

// The connection communicator over the real modules below it, each on the fakes of its own tests:
// the VPN core over scripted back-ends, the locations over a fixed catalogue, the proxy over a
// backend that never answers, the kill switch over a recording helper, the Wi-Fi module with
// silent watchers, and the agreement over a helper state the test sets.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ConduxaFixture.h"
#include "ProxyFakes.h"
#include "SilentWatchers.h"
#include "WLANTestSupport.h"
#include "haltren/KillSwitchModule.h"
#include "helper/HelperControls.h"
#include "helper_testing/FakeKillSwitchControl.h"
#include "placora/Placora.h"
#include "placora_testing/PlacoraFakes.h"
#include "platform/dispatch/ScopedVirtualClock.h"
#include "platform/power/PowerEventSource.h"
#include "settora/Settora.h"
#include "skyvet/WLANModule.h"
#include "skyvet/WLANStorage.h"
#include "sorvex/ProxyModule.h"
#include "tavrin/AgreementService.h"
#include "tavrin/ConnectionCommunicatior.h"
#include "tavrin/KillSwitchCommunicator.h"
#include "tessary/Sandman.h"
#include "testbed/LogCapture.h"
#include "testbed/Recorder.h"
#include "testbed/WaitFor.h"

namespace tavrin::testing {

using partola::VPNProtocol;
using tessary::VPNStatus;
using namespace std::chrono_literals;

// How long a wait for an event may take before the case counts as hung: each wait ends at its
// event, and a loaded machine may take its time.
constexpr auto kEventBound = 30s;

// The helper program as the agreement sees it: installed in the shipped version, or missing with
// the user refusing its installation.
class HelperState : public helper::HelperStateControl, public AgreementServiceDelegate {
public:
    std::atomic<bool> installed{true};
    testbed::Recorder<bool> checks;
    std::optional<std::string> ruleAnswer;
    testbed::Recorder<std::string> ruleQuestions;

    void install(std::function<void(bool)> completion) override { completion(false); }
    void uninstall(std::function<void(bool)> completion) override { completion(false); }
    void obtainHelperState(
        std::function<void(std::optional<bedrune::ComparisonResult>)> completion) override {
        checks.record(true);
        completion(installed ? std::optional(bedrune::ComparisonResult::orderedSame) : std::nullopt);
    }
    bool hasPermissions() const override { return false; }
    bool agreementServiceShouldInstallHelper(AgreementService&) override { return false; }
    void agreementService(AgreementService&, const std::shared_ptr<skyvet::WiFiRecord>& record,
                          std::function<void(std::optional<std::string>)> completion) override {
        ruleQuestions.record(record->identifier());
        completion(ruleAnswer);
    }
};

// Records each state with how many kill-switch enables the parts had asked for by then.
class StateObserver : public tessary::ConnectionStateObserver {
public:
    explicit StateObserver(std::shared_ptr<helper::testing::FakeKillSwitchControl> control)
        : control_(std::move(control)) {}
    void connectionStateObservee(tessary::ConnectionStateObservee&, tessary::ConnectionState state) override {
        states.record({state, control_->enables.count()});
    }
    void connectionWillReconnect(tessary::ConnectionStateObservee&) override {
        reconnects.record(states.count());
    }
    testbed::Recorder<std::pair<tessary::ConnectionState, std::size_t>> states;
    // Each notice of a reconnect, with how many states were told before it.
    testbed::Recorder<std::size_t> reconnects;

private:
    std::shared_ptr<helper::testing::FakeKillSwitchControl> control_;
};

class ConnectionCommunicatiorTest : public ::testing::Test {
protected:
    ConnectionCommunicatiorTest() {
        locations->setRegions(
            {placora::testing::region("de-1", "de"), placora::testing::region("us-1", "us")});
        locations->setAddresses(std::vector<parlon::LocationAddress>{});
        source->answerEach([](const std::string& region) {
            return conduxa::testing::server(region, "any", {"198.51.100.7"}, "198.51.100.7");
        });
        for (const auto protocol : platform::allCases<VPNProtocol>()) {
            backends[protocol] = std::make_shared<conduxa::testing::ScriptedBackend>();
            managers->backends[protocol] = backends[protocol];
        }
        settings->setConnectionProtocolString("wg");
        settings->setCurrentLocation("de-1");
        control->answerQuery(false);
        killSwitchModule->setKillSwitchControl(control);
        agreement->setDelegate(helperState);
        communicator = ConnectionCommunicatior::configured([this](ConnectionCommunicatior::Context& context) {
            context.conduxa = conduxa::Conduxa::configured([this](conduxa::Conduxa::Context& core) {
                core.gorvathProvider = source;
                core.networkErrorHandler = tessary::NetworkErrorHandler::create();
                core.managerProvider = managers;
                core.publicKeyProvider = std::make_shared<conduxa::testing::FixedPublicKey>();
            });
            context.proxyModule =
                sorvex::ProxyModule::create({proxyAccess, tessary::NetworkErrorHandler::create()});
            context.settora = settings;
            context.placora = placora::Placora::configured([this](placora::Placora::Context& places) {
                places.locationsProvider = locations;
                places.locationAccessor = std::make_shared<placora::testing::FakeLocationAccess>();
                places.favoritesContainer = std::make_shared<placora::testing::NoFavorites>();
            });
            context.killSwitchModule = killSwitchModule;
            context.agreementService = agreement;
            context.wlanModule = wlan;
        });
        communicator->setup();
        communicator->addObserver(observer);
        disablesAtStart = control->disables.count();
    }
    ~ConnectionCommunicatiorTest() override {
        communicator->invalidate();
        // The proxy's time-outs and its stop's delay wait on the virtual clock: let them run out
        // here, so that no timer outlives the case.
        for (int round = 0; round < 3; ++round) {
            clock.advance(std::chrono::seconds(60));
            testbed::waitFor([] { return false; }, std::chrono::milliseconds(50));
        }
        managers->backends.clear();
        communicator.reset();
        std::weak_ptr<settora::Settora> saving = settings;
        settings.reset();
        EXPECT_TRUE(testbed::waitFor([&] { return saving.expired(); }));
    }

    std::size_t lines(const std::string& text) const {
        return logs.lines("[ConnectionCommunicatior]: " + text).size();
    }
    std::size_t starts(VPNProtocol protocol) const { return backends.at(protocol)->startedWith.count(); }
    // The back-end is up and the communicator's state says so (the core's runner follows the
    // back-end on its own queue).
    bool connected(VPNProtocol protocol) {
        return testbed::waitFor(
            [&] {
                return backends.at(protocol)->status() == VPNStatus::connected &&
                       communicator->connectionState() == tessary::ConnectionState::connected;
            },
            kEventBound);
    }

    testbed::LogCapture logs;
    platform::ScopedVirtualClock clock;
    conduxa::testing::ScriptedReachability reachability;
    std::shared_ptr<settora::Settora> settings = settora::Settora::create({.identifier = "5"});
    std::shared_ptr<placora::testing::FakeLocationsProvider> locations =
        std::make_shared<placora::testing::FakeLocationsProvider>();
    std::shared_ptr<conduxa::testing::ScriptedServerSource> source =
        std::make_shared<conduxa::testing::ScriptedServerSource>();
    std::shared_ptr<conduxa::testing::ScriptedManagerProvider> managers =
        std::make_shared<conduxa::testing::ScriptedManagerProvider>();
    std::map<VPNProtocol, std::shared_ptr<conduxa::testing::ScriptedBackend>> backends;
    // The proxy's backend: its requests are recorded and never answered.
    std::shared_ptr<sorvex::test::FakeServerAccess> proxyAccess =
        std::make_shared<sorvex::test::FakeServerAccess>();
    std::shared_ptr<helper::testing::FakeKillSwitchControl> control =
        helper::testing::FakeKillSwitchControl::create();
    std::shared_ptr<haltren::KillSwitchModule> killSwitchModule = haltren::KillSwitchModule::create();
    std::shared_ptr<HelperState> helperState = std::make_shared<HelperState>();
    std::shared_ptr<AgreementService> agreement = AgreementService::create(helperState);
    std::shared_ptr<skyvet::WLANStorage> wlanStorage =
        skyvet::WLANStorage::create(std::make_shared<skyvet_test::InMemoryWLANRecordStore>());
    std::shared_ptr<SilentWiFi> wifi = std::make_shared<SilentWiFi>();
    std::shared_ptr<skyvet::WLANModule> wlan = skyvet::WLANModule::create(
        {.settora = nullptr, .storage = wlanStorage},
        {.skyvet = wifi,
         .primaryInterfaceMonitor = std::make_shared<SilentInterfaces>(),
         .sandman = tessary::Sandman::create(platform::PowerEventSource::create())});
    std::shared_ptr<StateObserver> observer = std::make_shared<StateObserver>(control);
    std::shared_ptr<ConnectionCommunicatior> communicator;
    std::size_t disablesAtStart = 0;
};

}  // namespace tavrin::testing
