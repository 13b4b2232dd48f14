// The engine end to end: the container signs in against the fake backend, loads the user's
// modules and connects through the connection communicator and the real helper program in the
// test bed's client namespace, to the bed's WireGuard peer.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "BedSuite.h"
#include "SilentWatchers.h"
#include "acctora/UserService.h"
#include "grelwin/WireguardManager.h"
#include "helper/HelperAuthorization.h"
#include "platform/bundle/Bundle.h"
#include "platform/bundle/ScopedMainBundle.h"
#include "platform/keychain/Keychain.h"
#include "platform/power/PowerEventSource.h"
#include "platform_keychain_testing/KeyringTest.h"
#include "tavrin/ConnectionCommunicatior.h"
#include "tavrin/Constants.h"
#include "tavrin/EngineContainer.h"
#include "tavrin/WireguardKeyStorage.h"
#include "tessary/ErrorsTracking.h"
#include "testbed/FakeBackend.h"
#include "testbed/FakeTokenIssuer.h"
#include "testbed/LogCapture.h"
#include "testbed/NetworkBed.h"
#include "testbed/Recorder.h"
#include "testbed/SharedSessionTrust.h"
#include "testbed/TempDir.h"
#include "testbed/TlsTestServer.h"
#include "testbed/WaitFor.h"

namespace tavrin {
namespace {

using namespace std::chrono_literals;
using testbed::NetworkBed;

constexpr auto kTunnelBound = 30s;

class QuietTracker : public tessary::ErrorsTracking {
public:
    void record(const platform::Error&, const std::optional<Data>&) override {}
    void addInfo(const std::string&, tessary::EventCategory, const std::optional<Data>&) override {}
};

class EngineBedTest
    : public helpertool::tunnels::testing::BedSuite<EngineBedTest, platform_keychain_testing::KeyringTest> {
public:
    static constexpr const char* kPrefix = "e27e";

protected:
    void SetUp() override {
        KeyringTest::SetUp();
        if (HasFatalFailure()) return;
        BedSuite::SetUp();
        if (HasFatalFailure()) return;
        // The bed's peer knows one client key: the device's key is that one.
        const std::string key = bed_->wireguardClientPrivateKey();
        ASSERT_TRUE(platform::Keychain::create()->createItem(
            "wireguard",
            {{"service", std::string(WireguardKeyStorage::kKeychainService)},
             {"account", std::string(WireguardKeyStorage::kKey)},
             {"access_group", std::string(Constants::groupBundleID)}},
            std::vector<std::uint8_t>(key.begin(), key.end())));
        answerWithTheBedsPeer();

        EngineSurroundings surroundings;
        surroundings.apiDomain = backend_.domain();
        surroundings.authorizationDomains = {backend_.domain()};
        surroundings.helperLocations = {
            .socketPath = helper_->socket(),
            .helperCopy = std::filesystem::path(TAVRIN_HELPER_PROGRAM),
            .root = std::nullopt,
            .createElevator =
                []() -> std::expected<std::shared_ptr<helper::Elevator>, helper::HelperAuthorizationError> {
                return std::unexpected(helper::HelperAuthorizationError{"no elevation in tests"});
            }};
        surroundings.keyStorage = WireguardKeyStorage::create(platform::Keychain::create());
        surroundings.timeSources = std::vector<std::string>{};
        surroundings.powerEvents = platform::PowerEventSource::create();
        surroundings.gorvathSettings.bundle = [] {
            return *platform::Bundle::at(std::filesystem::path(GORVATH_BUNDLE_DIR));
        };
        surroundings.wlanWatchers = {.skyvet = std::make_shared<testing::SilentWiFi>(),
                                     .primaryInterfaceMonitor = std::make_shared<testing::SilentInterfaces>(),
                                     .sandman = nullptr};
        surroundings.randomIndex = [](std::size_t) { return std::size_t{0}; };
        auto made = EngineContainer::create({.userAgent = "engine-bed-tests",
                                             .exceptionTracker = std::make_shared<QuietTracker>(),
                                             .eventsTracker = nullptr},
                                            std::move(surroundings));
        ASSERT_TRUE(made.has_value()) << made.error().description();
        container_ = *made;
    }

    void TearDown() override {
        if (container_) {
            if (auto communicator = container_->connectionCommunicator()) {
                testbed::Recorder<bool> stopped;
                communicator->disconnect([&] { stopped.record(true); });
                EXPECT_TRUE(stopped.waitForCount(1, kTunnelBound));
            }
            EXPECT_TRUE(testbed::waitFor([&] { return !linkExists(); }, kTunnelBound));
            container_->invalidate();
            container_.reset();
        }
        KeyringTest::TearDown();
    }

    // The server lists name the session server for every WireGuard region; it starts sessions on
    // the bed's peer.
    void answerWithTheBedsPeer() {
        auto configs = testbed::FakeBackend::fixture("configs");
        // Every region the fixtures name, whichever the optimal or picked location turns out to be.
        nlohmann::json wireguard = nlohmann::json::array();
        for (const char* region : {"de-ber", "de-fra", "nl-ams"}) {
            wireguard.push_back({{"region", region},
                                 {"items",
                                  {{{"ipv4", NetworkBed::kServerAddress},
                                    {"domain", "127.0.0.1:" + std::to_string(sessionServer_.port())},
                                    {"dns", {NetworkBed::kWireguardServerAddress}},
                                    {"config", "client"}}}}});
        }
        configs["data"]["wg"] = wireguard;
        backend_.setAnswer("POST", "/api/v2/config/", testbed::FakeAnswer::json(configs, 200));
        sessionServer_.on("POST", "/start/", [](const testbed::RecordedRequest&) {
            return testbed::TestResponse{
                .status = 200,
                .body = nlohmann::json{{"data",
                                        {{"publicKey", bed_->wireguardServerPublicKey()},
                                         {"endpoint", NetworkBed::kServerAddress},
                                         {"port", NetworkBed::kWireguardPort},
                                         {"dns", {NetworkBed::kWireguardServerAddress}},
                                         {"address", NetworkBed::kWireguardClientAddress}}}}
                            .dump()};
        });
        sessionServer_.on("POST", "/stop/",
                          [](const testbed::RecordedRequest&) { return testbed::TestResponse{}; });
    }

    void connectWireGuard();

    bool signInAndLoad() {
        testbed::Recorder<bool> signedIn;
        container_->userService()->login(
            "alex@example.test", "correct-horse-battery",
            [&](bool success, std::optional<platform::Error>) { signedIn.record(success); });
        if (!signedIn.waitForCount(1) || !signedIn.values().front()) return false;
        testbed::Recorder<bool> loaded;
        container_->load([&](bool done) { loaded.record(done); });
        return loaded.waitForCount(1, 20s) && loaded.values().front();
    }

    std::string logText() const {
        std::string text;
        for (const auto& line : logs_.lines("")) text += line + "\n";
        for (const auto& request : backend_.requests()) text += request.method + " " + request.path + "\n";
        return text;
    }

    bool linkExists() const { return bed_->client().ip({"link", "show", "dev", interface_}).has_value(); }
    bool pings(const char* address) const {
        return bed_->run(bed_->client(), {"ping", "-c1", "-W2", address}).has_value();
    }

    testbed::LogCapture logs_;
    // The bundle the program ships: the backend's pinned certificate and the WireGuard program.
    static std::shared_ptr<const platform::Bundle> shippedBundle(const testbed::TempDir& folder) {
        const auto& der = testbed::sharedSessionAuthority().intermediate().der;
        std::ofstream(folder.path() / "backend.cer", std::ios::binary)
            .write(reinterpret_cast<const char*>(der.data()), static_cast<std::streamsize>(der.size()));
        if (auto tool =
                platform::Bundle::main()->path(std::string(grelwin::WireguardManager::kToolResource), "")) {
            std::filesystem::create_symlink(std::filesystem::canonical(*tool),
                                            folder.path() / "wireguard-go");
        }
        return platform::Bundle::create(platform::Bundle::main()->infoDictionary(), folder.path());
    }

    testbed::TempDir resources_;
    platform::ScopedMainBundle bundle_{shippedBundle(resources_)};
    testbed::FakeBackend backend_{testbed::sharedSessionAuthority()};
    testbed::FakeTokenIssuer issuer_{backend_};
    testbed::TlsTestServer sessionServer_{testbed::sharedSessionAuthority()};
    std::shared_ptr<EngineContainer> container_;
};

// Signs in, loads and connects; the tunnel is up and carries traffic.
void EngineBedTest::connectWireGuard() {
    ASSERT_TRUE(signInAndLoad());
    // The server lists that name the session server are in place before the connection asks.
    ASSERT_TRUE(testbed::waitFor([&] {
        for (const auto& request : backend_.requests()) {
            if (request.path == "/api/v2/config/") return true;
        }
        return false;
    }));
    auto communicator = container_->connectionCommunicator();
    ASSERT_NE(communicator, nullptr);

    communicator->connect();
    ASSERT_TRUE(testbed::waitFor(
        [&] { return communicator->connectionState() == tessary::ConnectionState::connected; }, kTunnelBound))
        << logText();
    EXPECT_TRUE(linkExists());
    EXPECT_TRUE(pings(NetworkBed::kWireguardServerAddress));
}

TEST_F(EngineBedTest, WireGuardConnectsAndDisconnectsThroughTheCommunicator) {
    ASSERT_NO_FATAL_FAILURE(connectWireGuard());
    auto communicator = container_->connectionCommunicator();

    testbed::Recorder<bool> stopped;
    communicator->disconnect([&] { stopped.record(true); });
    ASSERT_TRUE(stopped.waitForCount(1, kTunnelBound));
    EXPECT_TRUE(testbed::waitFor([&] { return !linkExists(); }, kTunnelBound));
    EXPECT_TRUE(testbed::waitFor(
        [&] { return communicator->connectionState() == tessary::ConnectionState::disconnected; },
        kTunnelBound));
}

// Signing out disconnects first, then ends the user's modules: no interface is left, and the
// whole-run services stay for the next user.
TEST_F(EngineBedTest, SignOutWhileConnectedLeavesNoTunnel) {
    ASSERT_NO_FATAL_FAILURE(connectWireGuard());
    const auto helperClient = container_->helperCommunicator();

    testbed::Recorder<bool> stopped;
    container_->connectionCommunicator()->disconnect([&] { stopped.record(true); });
    ASSERT_TRUE(stopped.waitForCount(1, kTunnelBound));
    container_->userService()->invalidate();
    container_->invalidate();

    EXPECT_TRUE(testbed::waitFor([&] { return !linkExists(); }, kTunnelBound));
    EXPECT_FALSE(pings(NetworkBed::kWireguardServerAddress));
    EXPECT_EQ(container_->connectionCommunicator(), nullptr);
    EXPECT_EQ(container_->helperCommunicator(), helperClient);
}

}  // namespace
}  // namespace tavrin
