/*
 * Two threads store alternating payloads through one configs provider while the test thread keeps
 * reading the file back.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "GorvathTestSupport.h"
#include "gorvath/DataProviderFactory.h"

namespace gorvath {
namespace {

// Stores of two payloads race a reader: every read deciphers to one payload whole.
TEST(DataFileConcurrencyTest, ReadersNeverSeeAPartlyStoredFile) {
    test::GorvathScope scope;
    auto factory = DataProviderFactory::create(Referrer::tavrin, &test::builtBundle);
    const auto configs = factory->configsDataProvider();
    // The payloads differ in letter and in length, 300,004 against 200,004 bytes of JSON before
    // sealing, so a cut or mixed file matches neither.
    const std::vector<std::string> payloads{test::sealed(std::string(300'000, 'a').insert(0, "[\"").append("\"]")),
                                            test::sealed(std::string(200'000, 'b').insert(0, "[\"").append("\"]"))};
    // Gives the reader a file to find before either writer has run.
    ASSERT_TRUE(configs->store(testbed::bytesOf(payloads[0])).has_value());
    std::atomic<int> writersDone = 0;
    std::vector<std::thread> writers;
    for (int w = 0; w < 2; ++w) {
        writers.emplace_back([&, w] {
            // The writers start on different payloads, so at equal steps they store different
            // ones.
            for (int i = 0; i < 50; ++i) EXPECT_TRUE(configs->store(testbed::bytesOf(payloads[(i + w) % 2])).has_value());
            ++writersDone;
        });
    }
    int reads = 0;
    // Reads at least once even if both writers finish first.
    while (writersDone.load() < 2 || reads == 0) {
        const auto stored = configs->storedData();
        ASSERT_TRUE(stored.has_value());
        const std::string content(stored->begin(), stored->end());
        ASSERT_TRUE(content == payloads[0] || content == payloads[1]) << "torn read of " << content.size() << " bytes";
        ++reads;
    }
    for (auto& writer : writers) writer.join();
    EXPECT_GT(reads, 0);
}

}  // namespace
}  // namespace gorvath
