#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "platform/dispatch/DispatchQueue.h"
#include "platform/power/PowerEventSource.h"
#include "tessary/Sandman.h"

namespace {

using platform::PowerEvent;
using tessary::Sandman;

enum class Shape { on, with };

struct ShapeCase {
    const char* name;
    Shape shape;
};

void PrintTo(const ShapeCase& value, std::ostream* out) { *out << value.name; }

class SandmanTest : public testing::TestWithParam<ShapeCase> {};

TEST_P(SandmanTest, HandlersHearEveryEventOnTheSourceQueueUntilTheSandmanGoes) {
    auto queue = platform::DispatchQueue::serial("test.sandman");
    auto source = platform::PowerEventSource::create(queue);
    std::mutex mutex;
    std::vector<std::string> heard;
    bool onSourceQueue = true;
    auto note = [&](const char* what) {
        return [&, what] {
            std::lock_guard lock(mutex);
            heard.emplace_back(what);
            onSourceQueue = onSourceQueue && queue->isCurrent();
        };
    };
    std::shared_ptr<Sandman> sandman;
    if (GetParam().shape == Shape::with) {
        sandman = Sandman::with(note("sleep"), note("wake"), source);
    } else {
        sandman = Sandman::create(source);
        sandman->on(Sandman::Event::wake, note("wake"));
        sandman->on(Sandman::Event::sleep, note("sleep"));
    }

    source->report(PowerEvent::sleep);
    source->report(PowerEvent::wake);
    source->report(PowerEvent::sleep);
    queue->sync([] {});
    sandman.reset();
    source->report(PowerEvent::wake);
    queue->sync([] {});

    std::lock_guard lock(mutex);
    EXPECT_EQ(heard, (std::vector<std::string>{"sleep", "wake", "sleep"}));
    EXPECT_TRUE(onSourceQueue);
}

INSTANTIATE_TEST_SUITE_P(Shapes, SandmanTest,
                         testing::Values(ShapeCase{"On", Shape::on}, ShapeCase{"With", Shape::with}),
                         [](const testing::TestParamInfo<ShapeCase>& info) { return std::string(info.param.name); });

}  // namespace
