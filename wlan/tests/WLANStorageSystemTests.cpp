/*
 * Drives the storage through its real file and checks it from up to three sides: the records it
 * returns, the notices its observer gets, and what a second storage made from the same file reads.
 * record() either inserts a network or refreshes the one it matches, while changeRule() and
 * deleteRecords() act on networks already listed. Two tests first write raw text into the
 * wlanRecords file, to see how an entry or a whole file that does not read is treated.
 */
#include <gtest/gtest.h>

#include "WLANStorageTestSupport.h"
#include "WLANTestSupport.h"
#include "platform_keychain_testing/KeyringTest.h"
#include "skyvet/WLANStorage.h"
#include "tessary/SecuredStorageFile.h"

namespace {

using skyvet::WiFiRule;
using skyvet::WLANRecord;
using skyvet::WLANStorage;
using skyvet_test::RecordingStorageObserver;
using skyvet_test::StorageUpdate;

// At least one of BSSID and SSID must be given: create() gives an error for neither, and value()
// needs a record.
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
    skyvet_test::LogCapture log_;

    void SetUp() override {
        KeyringTest::SetUp();
        // Added after the base setup and before the test body, so the first notice recorded
        // belongs to the test's own calls.
        storage_->addObserver(observer_);
    }
};

TEST_F(WLANStorageSystemTest, SSIDOnlyEntryGainsTheBSSIDOfALaterSighting) {
    storage_->record(sighting(std::nullopt, "Home", false), WiFiRule::ask);
    // The stored entry has no BSSID, so the equal SSID matches it. The refresh takes over the
    // security flag but keeps the identifier Home and the rule ask; the connect passed here has no
    // effect on a network already known.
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

    // C and A are passed in that order, yet the notice says 0 and 2: positions are ascending and
    // refer to A, B, C, D as they stood before either removal.
    storage_->deleteRecords({stored[2], stored[0]});
    EXPECT_EQ(identifiers(*storage_), (std::vector<std::string>{"B", "D"}));
    storage_->deleteRecords(storage_->records());
    EXPECT_TRUE(storage_->records().empty());
    // A network that is not stored removes nothing, but the observer still gets one notice, with
    // all three lists empty.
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

    // Cafe was stored by SSID alone, so this sighting with a BSSID matches it: the list stays at
    // two entries and the BSSID does not become its identifier.
    storage_->record(sighting("bb:bb:bb:bb:bb:bb", "Cafe", true), WiFiRule::ask);
    reread = WLANStorage::create()->records();
    ASSERT_EQ(reread.size(), 2u);
    EXPECT_EQ(reread[1]->identifier(), "Cafe");
    EXPECT_TRUE(reread[1]->isSecured());
    EXPECT_EQ(observer_->notices().back(), (StorageUpdate{{1}, {}, {}}));
}

// One entry that does not read (another version's rule, a damaged write) costs that entry alone:
// the others keep their rules through the next join, and its text goes back into the file as it
// was, logged once.
TEST_F(WLANStorageSystemTest, AnUnreadableEntryCostsItselfAloneAndIsWrittenBackAsItWas) {
    const std::string home = R"({"ssid":"Home","isSecure":false,"rule":"connect","identifier":"Home"})";
    const std::string office =
        R"({"bssid":"aa:bb:cc:dd:ee:ff","ssid":"Office","isSecure":true,"rule":"disconnect","identifier":"aa:bb:cc:dd:ee:ff"})";
    const struct {
        const char* name;
        // Some of these hold commas, quotes or brackets of their own, so the list cannot be split
        // at plain characters without damaging them.
        std::string bad;
    } cases[] = {
        {"rule in other letter case",
         R"({"ssid":"Cafe","isSecure":false,"rule":"Connect","identifier":"Cafe"})"},
        {"identifier missing", R"({"ssid":"Cafe, \"the [one]\"","isSecure":false,"rule":"connect"})"},
        {"not a record", R"([1,{"rule":null}])"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const std::string stored = "[" + home + "," + testCase.bad + "," + office + "]";
        // Overwrites the file, so a row starts without the Airport entry that the row before it
        // added.
        tessary::SecuredStorageFile("wlanRecords").store({stored.begin(), stored.end()}, 1);
        const auto linesBefore = log_.count("Cannot read entry 1 of wlanRecords");

        const auto storage = WLANStorage::create();
        // Positions among the records skip the bad entry: Office is entry 2 in the file but record
        // 1 here.
        EXPECT_EQ(identifiers(*storage), (std::vector<std::string>{"Home", "aa:bb:cc:dd:ee:ff"}));
        storage->record(sighting(std::nullopt, "Airport", false), WiFiRule::ask);
        storage->changeRule(*storage->records()[0], WiFiRule::skip);

        const auto written = tessary::SecuredStorageFile("wlanRecords").load();
        ASSERT_EQ(written.status, tessary::SecuredStorageFile::LoadStatus::loaded);
        const std::string text(written.plaintext.begin(), written.plaintext.end());
        // The commas on both sides show that the text still stands between two entries, not merely
        // somewhere in the file.
        EXPECT_NE(text.find("," + testCase.bad + ","), std::string::npos) << text;
        const auto reread = WLANStorage::create()->records();
        ASSERT_EQ(reread.size(), 3u);
        EXPECT_EQ(reread[0]->identifier(), "Home");
        EXPECT_EQ(reread[0]->rule(), WiFiRule::skip);
        EXPECT_EQ(reread[1]->identifier(), "aa:bb:cc:dd:ee:ff");
        EXPECT_EQ(reread[1]->rule(), WiFiRule::disconnect);
        EXPECT_EQ(reread[2]->identifier(), "Airport");
        EXPECT_EQ(reread[2]->rule(), WiFiRule::ask);
        // Two storages read the file in this row and each logs the bad entry once; the join and
        // the rule change add no line.
        EXPECT_EQ(log_.count("Cannot read entry 1 of wlanRecords") - linesBefore, 2u);
    }
}

// Valid JSON is not enough: an object where an array is expected counts as no entries, and its
// text is not kept once a join writes the list.
TEST_F(WLANStorageSystemTest, AFileThatIsNoListReadsEmptyAndTheFirstJoinReplacesIt) {
    const std::string stored = R"({"ssid":"Home"})";
    tessary::SecuredStorageFile("wlanRecords").store({stored.begin(), stored.end()}, 1);
    const auto storage = WLANStorage::create();
    EXPECT_TRUE(storage->records().empty());
    storage->record(sighting(std::nullopt, "Cafe", false), WiFiRule::ask);
    EXPECT_EQ(identifiers(*WLANStorage::create()), std::vector<std::string>{"Cafe"});
}

}  // namespace
