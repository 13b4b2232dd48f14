/*
 * Runs three threads against one storage over an in-memory store: one inserts, one changes rules,
 * one deletes. They work on separate identifier prefixes, so the expected end state is the same
 * whatever the interleaving, and a lost step shows up as a wrong rule, a leftover or a missing
 * identifier.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "WLANTestSupport.h"
#include "skyvet/WLANStorage.h"

namespace {

using skyvet::WiFiRule;
using skyvet::WLANRecord;
using skyvet::WLANStorage;

// The module inserts networks on its queue while the preferences screens change rules and delete
// on another thread: each operation's read, change and write is one step, so nothing is lost.
TEST(WLANStorageConcurrencyTest, InsertionsRuleChangesAndDeletionsLoseNothing) {
    constexpr int kNetworks = 200;
    auto store = std::make_shared<skyvet_test::InMemoryWLANRecordStore>();
    auto storage = WLANStorage::create(store);
    // Networks the other threads work on, stored first.
    for (int index = 0; index < kNetworks; ++index) {
        storage->record(WLANRecord::make("kept-" + std::to_string(index), std::nullopt, "kept-" + std::to_string(index),
                                         false, WiFiRule::skip),
                        WiFiRule::skip);
        // Kept and gone networks alternate, so a deletion moves later entries: with gone-0
        // removed, kept-1 goes from position 2 to 1 while its rule may be changing.
        storage->record(WLANRecord::make("gone-" + std::to_string(index), std::nullopt, "gone-" + std::to_string(index),
                                         false, WiFiRule::skip),
                        WiFiRule::skip);
    }
    // Taken before the threads start, so changer and deleter choose their targets from a list of
    // networks known to be stored.
    const auto stored = storage->records();

    std::thread inserter([&] {
        for (int index = 0; index < kNetworks; ++index) {
            // The record says skip, yet the rule passed beside it is the one stored; the check
            // below expects ask.
            storage->record(WLANRecord::make("new-" + std::to_string(index), std::nullopt, "new-" + std::to_string(index),
                                             true, WiFiRule::skip),
                            WiFiRule::ask);
        }
    });
    std::thread changer([&] {
        for (const auto& record : stored) {
            if (record->identifier().starts_with("kept-")) storage->changeRule(*record, WiFiRule::connect);
        }
    });
    std::thread deleter([&] {
        for (const auto& record : stored) {
            if (record->identifier().starts_with("gone-")) storage->deleteRecord(*record);
        }
    });
    // All three must end before the final list is read, and a std::thread destroyed while joinable
    // would terminate the program.
    inserter.join();
    changer.join();
    deleter.join();

    std::set<std::string> kept;
    std::set<std::string> added;
    for (const auto& record : storage->records()) {
        ASSERT_FALSE(record->identifier().starts_with("gone-")) << record->identifier();
        if (record->identifier().starts_with("kept-")) {
            EXPECT_EQ(record->rule(), WiFiRule::connect) << record->identifier();
            kept.insert(record->identifier());
        } else {
            EXPECT_EQ(record->rule(), WiFiRule::ask) << record->identifier();
            added.insert(record->identifier());
        }
    }
    // A set holds an identifier once, so a size of 200 means 200 distinct networks are present.
    EXPECT_EQ(kept.size(), static_cast<std::size_t>(kNetworks));
    EXPECT_EQ(added.size(), static_cast<std::size_t>(kNetworks));
}

}  // namespace
