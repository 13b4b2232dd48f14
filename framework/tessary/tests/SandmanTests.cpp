/*
 * Checks the two ways to build a Sandman, handlers added with on() and handlers passed to with(),
 * against a PowerEventSource fed by hand. Reported events have to reach the handlers on the
 * source's queue and in order until the Sandman is released. The last test uses the process's
 * shared source instead and checks that its timer ends with the last Sandman.
 */
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/ScopedVirtualClock.h"
#include "platform/power/PowerEventSource.h"
#include "tessary/Sandman.h"
#include "testbed/Recorder.h"
#include "testbed/ScopedEnv.h"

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
    testbed::Recorder<std::string> heard;
    auto note = [&](const char* what) {
        // A call off the queue adds a suffix to the recorded text, so a wrong queue fails the same
        // final comparison as a wrong order. The label is captured by value because the parameter
        // is gone when the handler runs.
        return [&, what] { heard.record(std::string(what) + (queue->isCurrent() ? "" : " off the source queue")); };
    };
    std::shared_ptr<Sandman> sandman;
    if (GetParam().shape == Shape::with) {
        sandman = Sandman::with(note("sleep"), note("wake"), source);
    } else {
        sandman = Sandman::create(source);
        // Registered wake first, so the recorded order has to come from the events and not from
        // the registration.
        sandman->on(Sandman::Event::wake, note("wake"));
        sandman->on(Sandman::Event::sleep, note("sleep"));
    }

    source->report(PowerEvent::sleep);
    source->report(PowerEvent::wake);
    source->report(PowerEvent::sleep);
    // Delivers the first three events before the release, so that just the fourth one has to go
    // unheard.
    queue->sync([] {});
    sandman.reset();
    source->report(PowerEvent::wake);
    queue->sync([] {});

    EXPECT_EQ(heard.values(), (std::vector<std::string>{"sleep", "wake", "sleep"}));
}

INSTANTIATE_TEST_SUITE_P(Shapes, SandmanTest,
                         testing::Values(ShapeCase{"On", Shape::on}, ShapeCase{"With", Shape::with}),
                         [](const testing::TestParamInfo<ShapeCase>& info) { return std::string(info.param.name); });

// Without logind the process's source watches the clocks through a repeating timer, which
// must go with the last Sandman: a virtual clock cannot be installed while a timer is pending.
TEST(SharedSandmanTest, TheClockWatchEndsWithTheLastSandman) {
    testbed::ScopedEnv environment;
    // No socket exists at this path, so logind cannot be reached and the clock watch is used.
    environment.set("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/system_bus_socket");
    {
        auto sandman = Sandman::with([] {}, [] {});
        // The statement runs in a child process, so its abort leaves this process and the running
        // watch untouched.
        EXPECT_DEATH(platform::ScopedVirtualClock(), "timers are pending") << "the watch runs while it is heard";
    }
    // The construction is itself the check: it would abort if the timer were still pending.
    platform::ScopedVirtualClock installs;
}

}  // namespace
