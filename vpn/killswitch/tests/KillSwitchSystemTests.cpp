#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "HelperInstance.h"
#include "haltren/KillSwitchModule.h"
#include "helper/HelperCommunicator.h"
#include "testbed/Recorder.h"
#include "testbed/WaitFor.h"

namespace haltren {
namespace {

using helpertool::testing::HelperInstance;
using namespace std::chrono_literals;

class HelperRecordingObserver : public KillSwitchObserver {
public:
    void killSwitchDidEnable(KillSwitchMonitoring&) override { notices.record(true); }
    void killSwitchDidDisable(KillSwitchMonitoring&) override { notices.record(false); }
    void killSwitchDidFailToEnable(KillSwitchMonitoring&) override { failures.record(true); }

    testbed::Recorder<bool> notices;
    testbed::Recorder<bool> failures;
};

// Drains the main queue, where the re-check runs, until the observer heard `count` notices.
bool heard(const HelperRecordingObserver& observer, std::size_t count, std::chrono::milliseconds bound = 10s) {
    return testbed::waitFor([&] { return observer.notices.count() >= count; }, bound);
}

// The real helper client of a helper program.
std::shared_ptr<helper::HelperCommunicator> communicatorOf(const HelperInstance& helper) {
    return helper::HelperCommunicator::create(
        "com.tavrin.macos.helper",
        {.socketPath = helper.socket(), .helperCopy = std::nullopt, .root = std::nullopt, .createElevator = nullptr});
}

// The module over the real helper client and a helper program in a namespace of its own.
TEST(KillSwitchSystem, EnableRecheckAndDisableWithTheRealHelper) {
    const auto helper = helpertool::testing::startHelper(HelperInstance::options(HelperInstance::defaultConfig()));
    ASSERT_TRUE(helper);
    const auto communicator = communicatorOf(*helper);
    const auto tables = [&] { return helper->nft({"list", "tables"}); };

    const auto module = KillSwitchModule::create();
    const auto observer = std::make_shared<HelperRecordingObserver>();
    module->addObserver(observer);
    module->setKillSwitchControl(communicator);
    testbed::Recorder<bool> completions;
    module->enable({"10.77.0.2"}, false, false, [&] { completions.record(true); });
    ASSERT_TRUE(heard(*observer, 1));
    EXPECT_EQ(completions.count(), 1u);
    EXPECT_EQ(observer->notices.values(), std::vector<bool>{true});
    EXPECT_EQ(tables(), "table inet tavrin_killswitch\n");

    // The re-check after 3 s asks the helper, which reports the kill switch still on.
    ASSERT_TRUE(heard(*observer, 2));
    EXPECT_EQ(observer->notices.values(), (std::vector<bool>{true, true}));

    // A fresh module given the control while the block is in place learns it from its query.
    {
        const auto fresh = KillSwitchModule::create();
        const auto freshObserver = std::make_shared<HelperRecordingObserver>();
        fresh->addObserver(freshObserver);
        fresh->setKillSwitchControl(communicator);
        ASSERT_TRUE(heard(*freshObserver, 1));
        EXPECT_EQ(freshObserver->notices.values(), std::vector<bool>{true});
        fresh->removeObserver(freshObserver.get());
        fresh->setKillSwitchControl({});  // its end then asks nothing of the helper
    }

    const auto before = observer->notices.count();
    module->disable([&] { completions.record(true); });
    ASSERT_TRUE(completions.waitForCount(2));
    ASSERT_TRUE(heard(*observer, before + 1));
    EXPECT_FALSE(observer->notices.values().back());
    EXPECT_EQ(tables(), "");
}

// A helper whose firewall tool refuses the table answers the enable with false: the observers
// hear of the failure, and of no kill switch that went on.
TEST(KillSwitchSystem, ATableTheHelperCannotLoadIsToldAsAFailure) {
    auto config = HelperInstance::defaultConfig();
    const std::string nft = "nft=/usr/sbin/nft";
    config.replace(config.find(nft), nft.size(), "nft=/usr/bin/false");
    const auto helper = helpertool::testing::startHelper(HelperInstance::options(config));
    ASSERT_TRUE(helper);
    const auto communicator = communicatorOf(*helper);
    const auto module = KillSwitchModule::create();
    const auto observer = std::make_shared<HelperRecordingObserver>();
    module->addObserver(observer);
    module->setKillSwitchControl(communicator);
    module->enable({"10.77.0.2"}, true, false, nullptr);
    ASSERT_TRUE(testbed::waitFor([&] { return observer->failures.count() == 1; }));
    EXPECT_EQ(observer->notices.count(), 0u);
    EXPECT_EQ(helper->nft({"list", "tables"}), "");
}

}  // namespace
}  // namespace haltren
