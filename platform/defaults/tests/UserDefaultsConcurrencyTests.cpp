/*
 * Puts a settings suite under real threads and a real file. One test parses the file from outside
 * while it is being rewritten; the other sets keys from several threads and then looks for them on
 * disk. The registry of suites is emptied around each test, so each begins with an instance that
 * has loaded nothing.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "platform/defaults/UserDefaults.h"
#include "testbed/Files.h"
#include "testbed/ScopedHome.h"

namespace {

using platform::UserDefaults;

class UserDefaultsConcurrencyTest : public testing::Test {
protected:
    void SetUp() override { UserDefaults::resetForTesting(); }
    void TearDown() override { UserDefaults::resetForTesting(); }

    testbed::ScopedHome home_;
};

TEST_F(UserDefaultsConcurrencyTest, ReadersNeverSeeAPartlyWrittenFile) {
    auto defaults = UserDefaults::standard();
    const auto file = defaults->filePath();
    std::atomic<bool> writing{true};
    std::atomic<int> parsed{0};
    std::atomic<int> broken{0};
    std::thread reader([&] {
        while (writing.load()) {
            auto text = testbed::readFile(file);
            if (!text) continue;  // before the first write
            if (nlohmann::json::parse(*text, nullptr, false).is_discarded()) {
                ++broken;
            } else {
                ++parsed;
            }
        }
    });
    // The length runs from 0 to 63 * 97 = 6111 and starts again at 0, so neighbouring texts differ
    // and no set is skipped as unchanged.
    for (int i = 0; i < 1000; ++i) {
        // Texts of changing length, so that a file written in place would show a torn end.
        defaults->set("payload", std::string(static_cast<std::size_t>(i % 64) * 97, 'x'));
    }
    // Has to come before the join: the reader loops until this flag falls.
    writing.store(false);
    reader.join();
    EXPECT_EQ(broken.load(), 0);
    // Without one parsed text, a count of zero broken ones would prove nothing.
    EXPECT_GT(parsed.load(), 0);

    EXPECT_EQ(testbed::permissionsOf(file), 0600u);
    // No temporary file is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST_F(UserDefaultsConcurrencyTest, EveryKeyOfEightWritersIsOnDisk) {
    constexpr int kThreads = 8;
    constexpr int kKeysPerThread = 25;
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([t] {
            for (int i = 0; i < kKeysPerThread; ++i) {
                // Thread 3 sets "writer3.7" to 3007, so no two threads share a key and a wrong
                // value tells whose it is.
                UserDefaults::standard()->set("writer" + std::to_string(t) + "." + std::to_string(i),
                                              t * 1000 + i);
            }
        });
    }
    for (auto& writer : writers) writer.join();

    // Makes the next lookup build a new instance, which has to load from disk instead of answering
    // from memory.
    UserDefaults::resetForTesting();
    auto reloaded = UserDefaults::standard();
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kKeysPerThread; ++i) {
            const auto key = "writer" + std::to_string(t) + "." + std::to_string(i);
            EXPECT_EQ(reloaded->get<std::int64_t>(key), t * 1000 + i) << key;
        }
    }
}

}  // namespace
