#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>
#include <ostream>
#include <string>
#include <vector>

#include "VirtualTimeline.h"
#include "bedrune/Sampler.h"

namespace {

using namespace std::chrono_literals;
using timingtests::Call;
using timingtests::TimedRun;
using timingtests::VirtualTimeline;

struct SampleCase {
    const char* name;
    std::vector<Call> offers;
    std::vector<TimedRun> expected;
};

void PrintTo(const SampleCase& value, std::ostream* out) { *out << value.name; }

class SamplerTest : public testing::TestWithParam<SampleCase> {};

TEST_P(SamplerTest, RunsTheFirstAtOnceAndTheLatestAtEachWindowsEnd) {
    VirtualTimeline timeline;
    auto sampler = bedrune::Sampler::create(100ms, timeline.queue());
    for (const auto& offer : GetParam().offers) {
        timeline.advanceTo(offer.atMs);
        sampler->sample(timeline.recorder(offer.tag));
    }
    timeline.advanceTo(600);
    EXPECT_EQ(timeline.runs(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SamplerTest,
    testing::Values(SampleCase{"FirstOfABurstRunsAtOnce", {{0, "a"}}, {{"a", 0}}},
                    // The third runs at the window's end and opens a window in which nothing is
                    // offered, so the sampler goes quiet and the next offer runs at once.
                    SampleCase{"OnlyTheLatestOfAWindowRunsAtItsEnd",
                               {{0, "a"}, {10, "b"}, {20, "c"}, {30, "d"}, {250, "e"}},
                               {{"a", 0}, {"d", 100}, {"e", 250}}},
                    SampleCase{"OfferDuringTheFollowingWindowWaitsForItsEnd",
                               {{0, "a"}, {10, "b"}, {150, "c"}},
                               {{"a", 0}, {"b", 100}, {"c", 200}}},
                    SampleCase{
                        "OfferAfterTheWindowRunsAtOnce", {{0, "a"}, {100, "b"}}, {{"a", 0}, {"b", 100}}}),
    [](const testing::TestParamInfo<SampleCase>& info) { return std::string(info.param.name); });

TEST(SamplerLifetimeTest, WindowEndOfAReleasedSamplerDoesNothing) {
    VirtualTimeline timeline;
    auto sampler = bedrune::Sampler::create(100ms, timeline.queue());
    sampler->sample(timeline.recorder("a"));
    timeline.advanceTo(10);
    sampler->sample(timeline.recorder("b"));
    sampler.reset();
    timeline.advanceTo(300);
    EXPECT_EQ(timeline.runs(), (std::vector<TimedRun>{{"a", 0}}));
}

// Threads offer blocks without pause while windows open and end. However the offers
// interleave with the window's end, each window runs one block, a thread's blocks run in the
// order it offered them (a kept block is never older than one that ran), and the last block
// offered runs last.
TEST(SamplerConcurrencyTest, WindowRuleHoldsWithSeveralThreadsSampling) {
    constexpr int kThreads = 4;
    constexpr long long kDelayMs = 5;
    VirtualTimeline timeline;
    auto sampler = bedrune::Sampler::create(std::chrono::milliseconds(kDelayMs), timeline.queue());
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int thread = 0; thread < kThreads; ++thread) {
        threads.emplace_back([&, thread] {
            for (int sequence = 0; !stop.load(); ++sequence) {
                sampler->sample(timeline.recorder(std::to_string(thread) + ":" + std::to_string(sequence)));
                std::this_thread::yield();
            }
        });
    }
    timeline.advanceTo(400);
    stop = true;
    for (auto& thread : threads) thread.join();
    timeline.advanceTo(timeline.nowMs() + kDelayMs);
    sampler->sample(timeline.recorder("last"));
    timeline.advanceTo(timeline.nowMs() + 3 * kDelayMs);

    const auto runs = timeline.runs();
    ASSERT_GE(runs.size(), 2u);
    EXPECT_EQ(runs.back().tag, "last");
    // Each run opens a window of the full delay and windows never overlap. (The virtual times
    // the blocks ran at may lag their windows' start, so only the count is compared.)
    EXPECT_LE(static_cast<long long>(runs.size()), timeline.nowMs() / kDelayMs + 1);
    std::map<std::string, int> latestOfThread;
    for (std::size_t index = 0; index < runs.size(); ++index) {
        if (runs[index].tag == "last") continue;
        const auto colon = runs[index].tag.find(':');
        const std::string thread = runs[index].tag.substr(0, colon);
        const int sequence = std::stoi(runs[index].tag.substr(colon + 1));
        auto latest = latestOfThread.find(thread);
        if (latest != latestOfThread.end()) {
            EXPECT_GT(sequence, latest->second) << "an older block of thread " << thread << " ran after a newer one";
        }
        latestOfThread[thread] = sequence;
    }
}

TEST(SamplerDelayTest, IsReadable) {
    VirtualTimeline timeline;
    EXPECT_EQ(bedrune::Sampler::create(250ms, timeline.queue())->delay(), 250ms);
}

}  // namespace
