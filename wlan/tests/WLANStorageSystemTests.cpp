#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "WLANStorageTestSupport.h"
#include "platform_keychain_testing/KeyringTest.h"
#include "skyvet/WLANStorage.h"
#include "tessary/SecuredApplicationSupportStorage.h"

namespace {

using skyvet::WiFiRule;
using skyvet::WLANRecord;
using skyvet::WLANStorage;
using skyvet_test::RecordingStorageObserver;
using skyvet_test::StorageUpdate;

std::shared_ptr<WLANRecord> sighting(std::optional<std::string> bssid, std::optional<std::string> ssid,
                                     bool secure = true) {
    return WLANRecord::create(std::move(bssid), std::move(ssid), secure).value();
}

std::vector<std::string> identifiers(WLANStorage& storage) {
    std::vector<std::string> found;
    for (const auto& record : storage.records()) found.push_back(record->identifier());
    return found;
}

// The real secured file under a home of the test's own, with its key in a private keyring.
class WLANStorageSystemTest : public platform_keychain_testing::KeyringTest {
protected:
    std::shared_ptr<WLANStorage> storage_ = WLANStorage::create();
    std::shared_ptr<RecordingStorageObserver> observer_ = std::make_shared<RecordingStorageObserver>();

    void SetUp() override {
        KeyringTest::SetUp();
        storage_->addObserver(observer_);
    }
};

TEST_F(WLANStorageSystemTest, SSIDOnlyEntryGainsTheBSSIDOfALaterSighting) {
    storage_->record(sighting(std::nullopt, "Home", false), WiFiRule::ask);
    const auto refreshed = storage_->record(sighting("00:11:22:33:44:55", "Home", true), WiFiRule::connect);

    EXPECT_EQ(refreshed->identifier(), "Home");
    EXPECT_EQ(refreshed->rule(), WiFiRule::ask);
    EXPECT_TRUE(refreshed->isSecured());
    EXPECT_EQ(identifiers(*storage_), std::vector<std::string>{"Home"});
    // The refresh reached the file: a storage made anew reads it.
    auto reread = WLANStorage::create();
    ASSERT_EQ(reread->records().size(), 1u);
    EXPECT_TRUE(reread->records()[0]->isSecured());
    // An insertion at the old count, then a change of that entry; never a second insertion.
    EXPECT_EQ(observer_->notices(), (std::vector<StorageUpdate>{{{}, {0}, {}}, {{0}, {}, {}}}));
}

TEST_F(WLANStorageSystemTest, InsertionsTellTheOldCount) {
    for (const char* name : {"A", "B", "C"}) storage_->record(sighting(std::nullopt, name), WiFiRule::skip);
    EXPECT_EQ(observer_->notices(),
              (std::vector<StorageUpdate>{{{}, {0}, {}}, {{}, {1}, {}}, {{}, {2}, {}}}));
    EXPECT_EQ(identifiers(*storage_), (std::vector<std::string>{"A", "B", "C"}));
}

TEST_F(WLANStorageSystemTest, DeletionsTellPositionsBeforeTheCall) {
    for (const char* name : {"A", "B", "C", "D"}) storage_->record(sighting(std::nullopt, name), WiFiRule::skip);
    const auto stored = storage_->records();
    const auto before = observer_->notices().size();

    storage_->deleteRecords({stored[2], stored[0]});
    EXPECT_EQ(identifiers(*storage_), (std::vector<std::string>{"B", "D"}));
    storage_->deleteRecords(storage_->records());
    EXPECT_TRUE(storage_->records().empty());
    auto unknown = skyvet::WiFiRecord::create("Nowhere");
    storage_->deleteRecord(*unknown);

    const auto notices = observer_->notices();
    ASSERT_EQ(notices.size(), before + 3);
    EXPECT_EQ(notices[before], (StorageUpdate{{}, {}, {0, 2}}));
    EXPECT_EQ(notices[before + 1], (StorageUpdate{{}, {}, {0, 1}}));
    EXPECT_EQ(notices[before + 2], (StorageUpdate{}));
    EXPECT_TRUE(WLANStorage::create()->records().empty());
}

// A rule the user chose, and a refresh of a known network, reach the file at once.
TEST_F(WLANStorageSystemTest, RuleChangeAndRefreshSurviveANewStorage) {
    storage_->record(sighting("aa:aa:aa:aa:aa:aa", "Home", false), WiFiRule::ask);
    storage_->record(sighting(std::nullopt, "Cafe", false), WiFiRule::ask);
    storage_->changeRule(*storage_->records()[0], WiFiRule::disconnect);
    auto reread = WLANStorage::create()->records();
    ASSERT_EQ(reread.size(), 2u);
    EXPECT_EQ(reread[0]->rule(), WiFiRule::disconnect);
    EXPECT_EQ(observer_->notices().back(), (StorageUpdate{{0}, {}, {}}));

    storage_->record(sighting("bb:bb:bb:bb:bb:bb", "Cafe", true), WiFiRule::ask);
    reread = WLANStorage::create()->records();
    ASSERT_EQ(reread.size(), 2u);
    EXPECT_EQ(reread[1]->identifier(), "Cafe");
    EXPECT_TRUE(reread[1]->isSecured());
    EXPECT_EQ(observer_->notices().back(), (StorageUpdate{{1}, {}, {}}));
}

TEST_F(WLANStorageSystemTest, AnUnreadableRecordEmptiesTheList) {
    const nlohmann::json good = {{"ssid", "Home"}, {"isSecure", false}, {"rule", "ask"}, {"identifier", "Home"}};
    struct Case {
        const char* name;
        nlohmann::json bad;
    } cases[] = {
        {"rule in other letter case", {{"isSecure", false}, {"rule", "Connect"}, {"identifier", "Cafe"}}},
        {"identifier missing", {{"ssid", "Cafe"}, {"isSecure", false}, {"rule", "connect"}}},
    };
    for (const auto& testCase : cases) {
        tessary::SecuredApplicationSupportStorage<nlohmann::json>("wlanRecords")
            .write(nlohmann::json::array({good, testCase.bad}));
        EXPECT_TRUE(WLANStorage::create()->records().empty()) << testCase.name;
    }
    tessary::SecuredApplicationSupportStorage<nlohmann::json>("wlanRecords").write(nlohmann::json::array({good}));
    EXPECT_EQ(identifiers(*WLANStorage::create()), std::vector<std::string>{"Home"});
}

}  // namespace
