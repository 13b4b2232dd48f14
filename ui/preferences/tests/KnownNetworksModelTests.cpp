/*
 * Checks how the table of known networks is brought in line with the store by a difference of row
 * numbers instead of a full rebuild. The first test feeds pairs of lists to the diff function; the
 * others run a model over an in-memory store and compare its rows after each update. The model is
 * handed the records each time: reset() fills it, then update() applies a difference and returns
 * it.
 */
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <thread>

#include "WLANStorageTestSupport.h"
#include "WLANTestSupport.h"
#include "facetta/KnownNetworksDiff.h"
#include "facetta/KnownNetworksModel.h"
#include "facetta/WiFiRuleTitles.h"
#include "skyvet/WLANRecord.h"
#include "skyvet/WLANStorage.h"
#include "skyvet/WiFiRecord.h"

namespace {

using facetta::KnownNetworkRow;
using facetta::KnownNetworksDiff;
using facetta::KnownNetworksModel;
using skyvet::WiFiRule;

// The identifier also fills the second field and the third is fixed, so rows differ only by
// identifier and rule.
KnownNetworkRow networkRow(const char* identifier, WiFiRule rule = WiFiRule::skip) {
    return {identifier, identifier, false, rule};
}

TEST(KnownNetworksDiff, KeepsOrderAndNamesRowsOfBothLists) {
    using Rows = std::vector<KnownNetworkRow>;
    struct Case {
        const char* name;
        Rows shown;
        Rows stored;
        KnownNetworksDiff diff;
    };
    // Removals are rows of the shown list, highest first; insertions are rows of the stored list,
    // lowest first. Applied in that order no number needs shifting: a b c loses row 1 and is a c,
    // gains n at 1 and then m at 3, giving a n c m. A changed order or a repeated identifier gives
    // reset with no row numbers.
    const Case cases[] = {
        {"same", {networkRow("a"), networkRow("b")}, {networkRow("a"), networkRow("b")}, {}},
        {"append", {networkRow("a")}, {networkRow("a"), networkRow("b")}, {.insertions = {1}}},
        {"remove first and third",
         {networkRow("a"), networkRow("b"), networkRow("c")},
         {networkRow("b")},
         {.removals = {2, 0}}},
        {"rule change",
         {networkRow("a"), networkRow("b")},
         {networkRow("a"), networkRow("b", WiFiRule::ask)},
         {.changes = {1}}},
        {"insert and delete at once",
         {networkRow("a"), networkRow("b"), networkRow("c")},
         {networkRow("a"), networkRow("n"), networkRow("c", WiFiRule::connect), networkRow("m")},
         {.removals = {1}, .insertions = {1, 3}, .changes = {2}}},
        {"moved", {networkRow("a"), networkRow("b")}, {networkRow("b"), networkRow("a")}, {.reset = true}},
        {"twice", {networkRow("a")}, {networkRow("a"), networkRow("a")}, {.reset = true}},
        {"all gone", {networkRow("a"), networkRow("b")}, {}, {.removals = {1, 0}}},
        {"from nothing", {}, {networkRow("a"), networkRow("b")}, {.insertions = {0, 1}}},
    };
    for (const auto& c : cases) EXPECT_EQ(facetta::knownNetworksDiff(c.shown, c.stored), c.diff) << c.name;
}

class KnownNetworksModelTest : public ::testing::Test {
protected:
    std::shared_ptr<skyvet::WiFiRecord> add(const std::string& ssid, WiFiRule rule = WiFiRule::skip) {
        return storage->record(skyvet::WLANRecord::make(ssid, std::nullopt, ssid, true, rule), rule);
    }
    std::vector<std::string> shownNames() const {
        std::vector<std::string> names;
        for (int row = 0; row < model.rowCount(); ++row) {
            names.push_back(
                model.index(row, KnownNetworksModel::networkName).data().toString().toStdString());
        }
        return names;
    }

    std::shared_ptr<skyvet::WLANStorage> storage =
        skyvet::WLANStorage::create(std::make_shared<skyvet_test::InMemoryWLANRecordStore>());
    // Must stay above tester, which takes its address and has to be destroyed first.
    KnownNetworksModel model;
    // In Fatal mode the tester aborts the run when the model's signals and its rows disagree, so
    // each update below is also checked for correct row notifications.
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

TEST_F(KnownNetworksModelTest, FollowsTheStoreThroughEveryKindOfChange) {
    add("home");
    add("cafe");
    add("office");
    model.reset(storage->records());
    ASSERT_EQ(shownNames(), (std::vector<std::string>{"home", "cafe", "office"}));

    add("airport");
    EXPECT_EQ(model.update(storage->records()).insertions, std::vector{3});
    const auto records = storage->records();
    // Rows 0 and 2 are home and office, so cafe and airport remain.
    storage->deleteRecords({records[0], records[2]});
    EXPECT_EQ(model.update(storage->records()).removals, (std::vector{2, 0}));
    EXPECT_EQ(shownNames(), (std::vector<std::string>{"cafe", "airport"}));

    // Record 1 is now airport. A new rule must come out as a change of that row, not as a removal
    // and an insertion.
    storage->changeRule(*storage->records()[1], WiFiRule::connect);
    EXPECT_EQ(model.update(storage->records()).changes, std::vector{1});
    EXPECT_EQ(model.index(1, KnownNetworksModel::action).data().toString(),
              facetta::title(WiFiRule::connect));

    // Two changes before the model hears of either: one network joined, another forgotten.
    add("library");
    storage->deleteRecord(*storage->records()[0]);
    const auto diff = model.update(storage->records());
    // Cafe leaves row 0 and library arrives at row 1 in a single update; the order of the
    // remaining networks is kept, so no reset is needed.
    EXPECT_FALSE(diff.reset);
    EXPECT_EQ(shownNames(), (std::vector<std::string>{"airport", "library"}));
    EXPECT_EQ(model.rowCount(), static_cast<int>(storage->records().size()));
    EXPECT_TRUE(
        model.index(0, KnownNetworksModel::networkName).data(KnownNetworksModel::kSecuredRole).toBool());
}

}  // namespace
