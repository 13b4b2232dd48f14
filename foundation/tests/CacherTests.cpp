/*
 * Exercises a cache that keeps shared objects under string keys, through its methods and through
 * its subscript. The tests read straight after writing, without any wait, because a read must see
 * the writes queued before it. The last test asks the same of eight threads that share one cacher.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bedrune/Cacher.h"

namespace {

struct Entry {
    std::string text;
};

using EntryCacher = bedrune::Cacher<Entry>;

std::shared_ptr<Entry> entry(std::string text) { return std::make_shared<Entry>(Entry{std::move(text)}); }

TEST(CacherTest, WrittenObjectReadsBackAsTheSameObject) {
    auto cacher = EntryCacher::create();
    auto stored = entry("a");
    cacher->insert(stored, "key");
    // Compares pointers, so an equal copy would not pass.
    EXPECT_EQ(cacher->object("key"), stored);
    EXPECT_EQ(cacher->object("other"), nullptr);  // never written
}

TEST(CacherTest, AbsentValueRemovesTheKey) {
    auto cacher = EntryCacher::create();
    cacher->insert(entry("a"), "key");
    // Inserting null acts as a removal; no null entry can be told apart from a missing one here.
    cacher->insert(nullptr, "key");
    EXPECT_EQ(cacher->object("key"), nullptr);
}

TEST(CacherTest, RemoveAndClearDropEntries) {
    auto cacher = EntryCacher::create();
    cacher->insert(entry("a"), "a");
    cacher->insert(entry("b"), "b");
    cacher->insert(entry("c"), "c");
    cacher->remove("a");
    EXPECT_EQ(cacher->object("a"), nullptr);
    EXPECT_NE(cacher->object("b"), nullptr);
    cacher->clear();
    EXPECT_EQ(cacher->object("b"), nullptr);
    EXPECT_EQ(cacher->object("c"), nullptr);
}

TEST(CacherTest, SubscriptReadsInsertsAndRemoves) {
    auto cacher = EntryCacher::create();
    auto& cache = *cacher;
    cache["key"] = entry("a");
    // The written-out type matters: it converts the subscript's result to a pointer, as the
    // static_cast below does inside the macro.
    std::shared_ptr<Entry> read = cache["key"];
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->text, "a");
    cache["key"] = nullptr;
    EXPECT_EQ(static_cast<std::shared_ptr<Entry>>(cache["key"]), nullptr);
}

TEST(CacherTest, TwoCachersHaveTwoQueuesWithTheirOwnLabels) {
    auto first = EntryCacher::create();
    auto second = EntryCacher::create();
    const auto& firstLabel = first->synchronizationQueue()->label();
    const auto& secondLabel = second->synchronizationQueue()->label();
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(firstLabel.rfind("Cacher-0x", 0), 0u) << firstLabel;
    EXPECT_NE(firstLabel, secondLabel);
    EXPECT_EQ(first->synchronizationQueue(), first->synchronizationQueue());  // made once
}

// Each thread reads its own writes while the others write theirs.
TEST(CacherConcurrencyTest, ReadsSeeEveryWriteQueuedBeforeThem) {
    auto cacher = EntryCacher::create();
    std::vector<std::thread> threads;
    // One slot per thread, read only after the joins, so plain ints need no lock.
    std::vector<int> mismatches(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 100; ++i) {
                // The thread number in the key keeps threads off each other's entries, so a
                // mismatch means that a read overtook its own write.
                const auto key = std::to_string(t) + "/" + std::to_string(i);
                cacher->insert(entry(key), key);
                const auto read = cacher->object(key);
                if (!read || read->text != key) ++mismatches[t];
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(mismatches, std::vector<int>(8, 0));
    EXPECT_EQ(cacher->object("7/99")->text, "7/99");
}

}  // namespace
