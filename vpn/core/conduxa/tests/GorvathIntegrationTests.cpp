#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ConduxaFixture.h"
#include "GorvathEngineHarness.h"
#include "nlohmann/json.hpp"
#include "testbed/Recorder.h"
#include "testbed/WaitFor.h"

namespace conduxa {
namespace {

using partola::VPNProtocol;
using tessary::VPNStatus;

std::string publicKeyOf(const testbed::RecordedRequest& request) {
    return nlohmann::json::parse(request.body).at("publicKey").get<std::string>();
}

// Passes everything to the real provider and records when each session stop asked for has
// finished, so that a test knows when every stop the module asked for has had its answer.
class StopAwareSource : public gorvath::VPNServerSource {
public:
    explicit StopAwareSource(std::shared_ptr<gorvath::VPNServerSource> provider) : provider_(std::move(provider)) {}

    void fetchConfig(const std::string& region, const gorvath::ServerProtocol& protocol,
                     gorvath::BackendCompletion<gorvath::VPNServer> completion) override {
        provider_->fetchConfig(region, protocol, std::move(completion));
    }
    void stopWireguardServer(StopCompletion completion) override {
        asked.record(1);
        provider_->stopWireguardServer([this, completion = std::move(completion)](std::expected<bool, platform::Error> result) {
            finished.record(1);
            if (completion) completion(std::move(result));
        });
    }

    testbed::Recorder<int> asked;
    testbed::Recorder<int> finished;

private:
    const std::shared_ptr<gorvath::VPNServerSource> provider_;
};

// The module over the real configuration provider, which runs over the real network engine
// against the fake backend and a WireGuard session server; only the back-end is scripted.
class ConduxaOverGorvathTest : public ::testing::Test, protected gorvath::test::GorvathEngineHarness {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startEngine());
        ASSERT_NO_FATAL_FAILURE(reloadConfigs());
        source = std::make_shared<StopAwareSource>(provider);
        wireguard = std::make_shared<testing::ScriptedBackend>();
        managers->backends[VPNProtocol::wireguard] = wireguard;
        module = Conduxa::configured([this](Conduxa::Context& context) {
            context.gorvathProvider = source;
            context.networkErrorHandler = tessary::NetworkErrorHandler::create();
            context.managerProvider = managers;
            context.publicKeyProvider = std::make_shared<testing::FixedPublicKey>();
        });
        module->addObserver(observer);
    }
    void TearDown() override {
        // One-shots that never fired hold the module, which holds the provider of their back-end.
        managers->backends.clear();
    }

    testing::ScriptedReachability reachability;
    std::shared_ptr<testing::ScriptedManagerProvider> managers = std::make_shared<testing::ScriptedManagerProvider>();
    std::shared_ptr<StopAwareSource> source;
    std::shared_ptr<testing::ScriptedBackend> wireguard;
    std::shared_ptr<Conduxa> module;
    std::shared_ptr<partola::testing::RecordingStatusObserver> observer = partola::testing::RecordingStatusObserver::create();
};

TEST_F(ConduxaOverGorvathTest, WireGuardStartAndStopOpenAndEndOneSession) {
    module->start(VPNProtocol::wireguard, kWireguardRegion);

    ASSERT_TRUE(observer->statuses.waitForCount(2));
    EXPECT_EQ(observer->statuses.values(), (std::vector{VPNStatus::connecting, VPNStatus::connected}));
    const auto opened = wireguardRequests("/start/");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(publicKeyOf(opened[0]), "PUBLIC-KEY");
    ASSERT_EQ(wireguard->startedWith.count(), 1u);
    const auto server = wireguard->startedWith.values()[0];
    EXPECT_EQ(server.publicKey, "server-key");
    EXPECT_EQ(server.endpoint, "203.0.113.5");
    EXPECT_TRUE(wireguardRequests("/stop/").empty());

    testbed::Recorder<int> stopped;
    module->stop([&stopped] { stopped.record(1); });

    ASSERT_TRUE(stopped.waitForCount(1));
    ASSERT_TRUE(observer->statuses.waitForCount(4));
    EXPECT_EQ(observer->statuses.values(),
              (std::vector{VPNStatus::connecting, VPNStatus::connected, VPNStatus::disconnecting, VPNStatus::disconnected}));
    // Every stop the module asks for is asked while the back-end reports `disconnected`, before the
    // module's stop completes; once each has had its answer, the server has seen all of them.
    wireguard->report(VPNStatus::disconnected);
    const auto stopsAsked = source->asked.count();
    EXPECT_EQ(stopsAsked, 1u);
    ASSERT_TRUE(source->finished.waitForCount(stopsAsked));
    const auto ended = wireguardRequests("/stop/");
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(publicKeyOf(ended[0]), "PUBLIC-KEY");
}

}  // namespace
}  // namespace conduxa
