#include <gtest/gtest.h>

#include <chrono>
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

TEST(SamplerDelayTest, IsReadable) {
    VirtualTimeline timeline;
    EXPECT_EQ(bedrune::Sampler::create(250ms, timeline.queue())->delay(), 250ms);
}

}  // namespace
