#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "facetta/ConnectionProtocolName.h"
#include "facetta/Localized.h"
#include "facetta/SettoraAccessors.h"
#include "facetta/SettoraWLANPreferences.h"
#include "platform/defaults/UserDefaults.h"
#include "settora/Settora.h"
#include "settora/SettoraObserver.h"
#include "testbed/ScopedHome.h"
#include "testbed/WaitFor.h"

namespace {

using skyvet::WiFiRule;
using tessary::ConnectionProtocol;
using namespace facetta;

class KeyRecorder : public settora::SettoraObserver {
public:
    void settora(settora::Settora&, const std::vector<settora::PreferenceKey>& keys) override {
        notices.push_back(keys);
    }
    std::vector<std::vector<settora::PreferenceKey>> notices;
};

class SettoraAccessorsTest : public ::testing::Test {
protected:
    SettoraAccessorsTest() {
        platform::UserDefaults::resetForTesting();
        settora = settora::Settora::create({"user"});
        settora->addObserver(recorder);
    }
    ~SettoraAccessorsTest() override {
        released(std::move(settora));
        platform::UserDefaults::resetForTesting();
    }

    // Its saves hold the module: wait for the last, so that none writes after the home is gone.
    static void released(std::shared_ptr<settora::Settora> module) {
        std::weak_ptr<settora::Settora> saving = module;
        module.reset();
        EXPECT_TRUE(testbed::waitFor([&] { return saving.expired(); }));
    }

    testbed::ScopedHome home;
    std::shared_ptr<settora::Settora> settora;
    std::shared_ptr<KeyRecorder> recorder = std::make_shared<KeyRecorder>();
};

TEST_F(SettoraAccessorsTest, StoredProtocolTextsReadByTheirExactRawValues) {
    const struct {
        std::optional<std::string> stored;
        std::optional<ConnectionProtocol> protocol;
        ConnectionProtocol autoconnect;
    } cases[] = {
        {"udp", ConnectionProtocol::udp, ConnectionProtocol::udp},
        {"tcp", ConnectionProtocol::tcp, ConnectionProtocol::tcp},
        {"ipsec", ConnectionProtocol::ipsec, ConnectionProtocol::ipsec},
        {"wg", ConnectionProtocol::wg, ConnectionProtocol::wg},
        {"sws", ConnectionProtocol::sws, ConnectionProtocol::sws},
        {"WG", std::nullopt, ConnectionProtocol::ipsec},
        {" wg", std::nullopt, ConnectionProtocol::ipsec},
        {"", std::nullopt, ConnectionProtocol::ipsec},
        {std::nullopt, std::nullopt, ConnectionProtocol::ipsec},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.value_or("absent"));
        auto fresh = settora::Settora::create({"user-" + c.stored.value_or("absent")});
        fresh->setConnectionProtocolString(c.stored);
        fresh->setAutoconnectProtocolString(c.stored);
        EXPECT_EQ(connectionProtocol(*fresh), c.protocol);
        EXPECT_EQ(autoconnectProtocol(*fresh), c.autoconnect);
        released(std::move(fresh));
    }
}

TEST_F(SettoraAccessorsTest, ProtocolSettersWriteTheRawTextAndNoneWritesNothing) {
    setConnectionProtocol(*settora, ConnectionProtocol::wg);
    EXPECT_EQ(settora->connectionProtocolString(), std::optional<std::string>("wg"));
    setAutoconnectProtocol(*settora, ConnectionProtocol::sws);
    EXPECT_EQ(settora->autoconnectProtocolString(), std::optional<std::string>("sws"));
    ASSERT_EQ(recorder->notices.size(), 2u);

    setConnectionProtocol(*settora, std::nullopt);
    EXPECT_EQ(settora->connectionProtocolString(), std::optional<std::string>("wg"));
    EXPECT_EQ(recorder->notices.size(), 2u);
}

TEST_F(SettoraAccessorsTest, RulesReadAskUnlessExactAndSetReadsBackAlsoForTheWiFiMonitor) {
    EXPECT_EQ(securedWiFiRule(*settora), WiFiRule::ask);
    settora->setSecuredWiFiRuleString("Skip");
    settora->setUnsecuredWiFiRuleString("disconnect ");
    EXPECT_EQ(securedWiFiRule(*settora), WiFiRule::ask);
    EXPECT_EQ(unsecuredWiFiRule(*settora), WiFiRule::ask);

    setSecuredWiFiRule(*settora, WiFiRule::skip);
    setUnsecuredWiFiRule(*settora, WiFiRule::connect);
    EXPECT_EQ(settora->securedWiFiRuleString(), std::optional<std::string>("skip"));
    EXPECT_EQ(settora->unsecuredWiFiRuleString(), std::optional<std::string>("connect"));
    const auto wlan = SettoraWLANPreferences::create(settora);
    const skyvet::WLANPreferencesManagable& view = *wlan;
    EXPECT_EQ(view.securedWiFiRule(), WiFiRule::skip);
    EXPECT_EQ(view.unsecuredWiFiRule(), WiFiRule::connect);
}

TEST_F(SettoraAccessorsTest, HelperFlagsFollowProtocolBlockingAndKillSwitch) {
    const struct {
        const char* name;
        std::optional<std::string> protocol;
        settora::AdblockStatus blocking;
        bool killSwitch;
        bool usesHelper;
        bool needsHelper;
    } cases[] = {
        {"nothing stored", std::nullopt, {}, false, true, true},
        {"ipsec plain", "ipsec", {}, false, false, false},
        {"ipsec with kill switch", "ipsec", {}, true, false, true},
        {"ipsec blocking ads", "ipsec", {true, false, false}, false, true, true},
        {"ipsec blocking malicious sites", "ipsec", {false, true, false}, false, true, true},
        {"ipsec blocking trackers", "ipsec", {false, false, true}, false, true, true},
        {"wireguard", "wg", {}, false, true, true},
        {"unknown text", "IPSEC", {}, false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto fresh = settora::Settora::create({std::string("helper-") + c.name});
        fresh->setConnectionProtocolString(c.protocol);
        fresh->setAdblockStatus(c.blocking);
        fresh->setAutoenableKillSwitch(c.killSwitch);
        EXPECT_EQ(isConnectionUseHelper(*fresh), c.usesHelper);
        EXPECT_EQ(isHelperNeeded(*fresh), c.needsHelper);
        released(std::move(fresh));
    }
}

// Two protocols of equal display names would make a picker choose the wrong one.
TEST(ConnectionProtocolNameTests, EveryShippedTableNamesEachProtocolSoThatItReadsBack) {
    std::size_t tables = 0;
    for (const auto& entry : std::filesystem::directory_iterator(FACETTA_STRINGS_FOLDER)) {
        if (entry.path().extension() != ".json") continue;
        SCOPED_TRACE(entry.path().filename().string());
        ++tables;
        StringTable::Texts texts;
        const auto table = nlohmann::json::parse(std::ifstream(entry.path()));
        for (const auto& [key, value] : table.items()) {
            texts.emplace(key, value.get<std::string>());
        }
        ScopedStringTable scoped(std::make_shared<StringTable>(entry.path().stem().string(), texts, texts));
        for (const auto protocol : platform::allCases<ConnectionProtocol>()) {
            EXPECT_FALSE(name(protocol).startsWith("protocol.")) << rawValue(protocol);
            EXPECT_EQ(protocolByName(name(protocol)), protocol) << rawValue(protocol);
        }
        EXPECT_EQ(protocolByName(""), std::nullopt);
        EXPECT_EQ(protocolByName("OpenVPN"), std::nullopt);
    }
    EXPECT_GE(tables, 1u);
}

}  // namespace
