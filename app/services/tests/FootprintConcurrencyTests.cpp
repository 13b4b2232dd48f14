/*
 * Checks that adds from several threads at once leave a full set of whole lines, the same in
 * memory and in the file.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "tavrin/FootprintStorage.h"
#include "testbed/TempDir.h"

namespace tavrin {
namespace {

TEST(FootprintConcurrencyTest, ThousandAddsFromEightThreadsLeaveFiftyWholeLines) {
    testbed::TempDir folder;
    auto storage = FootprintStorage::create(folder.path() / "footprints", platform::Redactor("/home/al"));
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // t is captured by value because the loop changes it while the threads run.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 125; ++i) {
                storage->add("t" + std::to_string(t) + " n" + std::to_string(i),
                             ApplicationTraceCategory::main);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    const auto lines = storage->footprints();
    // 8 × 125 makes 1000 adds, of which the storage keeps 50; which ones depends on the
    // scheduling, so just the count is checked.
    ASSERT_EQ(lines.size(), 50u);
    const std::string text = storage->read().value_or("");
    std::string joined;
    for (std::size_t i = 0; i < lines.size(); ++i) joined += (i > 0 ? "\n" : "") + lines[i];
    EXPECT_EQ(text, joined);
}

}  // namespace
}  // namespace tavrin
