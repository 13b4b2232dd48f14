/*
 * Drives the kill switch module against a fake helper control and a virtual clock, with no helper
 * process and no real waiting. A request goes through the module to the fake, whose preset or held
 * answer comes back through the module's callback to recording observers. The fake also counts the
 * queries it gets, and that count shows whether the re-check timer runs. An answer has to be
 * chosen before the request it is meant for, and time has to be advanced and the main loop drained
 * before ticks are counted. Cases about a missing control, the assignment itself, late answers or
 * the module's end build their own objects instead of using the fixture.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "haltren/KillSwitchModule.h"
#include "helper_testing/FakeKillSwitchControl.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/dispatch/ScopedVirtualClock.h"
#include "testbed/Recorder.h"
#include "testbed/WaitFor.h"

namespace haltren {
namespace {

using helper::testing::FakeKillSwitchControl;
using namespace std::chrono_literals;

// What the observers hear, with the module each notice names.
struct Notice {
    bool enabled;
    // Kept for comparing addresses only; it is not dereferenced, so it does not need the module to
    // be alive.
    const KillSwitchMonitoring* module;
};

// Failures are recorded apart from notices, so a refused enable cannot pass for a change of state
// in the on/off sequence.
class RecordingObserver : public KillSwitchObserver {
public:
    void killSwitchDidEnable(KillSwitchMonitoring& module) override { notices.record({true, &module}); }
    void killSwitchDidDisable(KillSwitchMonitoring& module) override { notices.record({false, &module}); }
    void killSwitchDidFailToEnable(KillSwitchMonitoring& module) override { failures.record(&module); }

    testbed::Recorder<Notice> notices;
    testbed::Recorder<const KillSwitchMonitoring*> failures;
};

// Reduces the notices to their on/off values in the order heard, so a test can compare a whole
// history such as {true, false} at once.
std::vector<bool> states(const RecordingObserver& observer) {
    std::vector<bool> result;
    for (const auto& notice : observer.notices.values()) result.push_back(notice.enabled);
    return result;
}

// A module with an assigned control, two observers and the kill switch off. The module locks a
// weak reference to the control at each request, so the fixture's own pointer is what keeps the
// control reachable; the observers are held weakly too.
class KillSwitchModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before the assignment, because setKillSwitchControl() queries at once. An "off"
        // answer returns early there, so a test begins with no notice and no timer; an "on" or
        // missing answer would start the re-check.
        control->answerQuery(false);
        module->setKillSwitchControl(control);
        module->addObserver(first);
        module->addObserver(second);
        // Taken last, so the assignment's own query is not counted as a tick.
        queriesAtStart = control->queries.count();
    }

    // Moves the virtual clock and runs the ticks that fell due, with what they queue.
    void advance(std::chrono::nanoseconds by) {
        // The timer delivers its ticks to the main queue, so the clock moves first; draining
        // before that would leave the new ticks waiting.
        clock.advance(by);
        platform::MainLoop::drain();
    }

    // Counts queries of whatever origin since SetUp(), so a test that also calls isEnabled()
    // cannot read this as a number of ticks.
    std::size_t ticks() const { return control->queries.count() - queriesAtStart; }

    // Declared first and therefore destroyed last, after the module and the timer handle it owns.
    platform::ScopedVirtualClock clock;
    std::shared_ptr<FakeKillSwitchControl> control = FakeKillSwitchControl::create();
    std::shared_ptr<KillSwitchModule> module = KillSwitchModule::create();
    std::shared_ptr<RecordingObserver> first = std::make_shared<RecordingObserver>();
    std::shared_ptr<RecordingObserver> second = std::make_shared<RecordingObserver>();
    std::size_t queriesAtStart = 0;
};

TEST_F(KillSwitchModuleTest, EnabledAnswerRunsCompletionThenTellsEachObserverOnceThenRechecksEveryThreeSeconds) {
    // A value the observers cannot have produced here: if the completion never ran, 99 would
    // remain and the check for 0 would fail.
    std::size_t heardBeforeCompletion = 99;
    module->enable({"198.51.100.7", "2001:db8::7"}, false, true,
                   [&] { heardBeforeCompletion = first->notices.count() + second->notices.count(); });

    EXPECT_EQ(heardBeforeCompletion, 0u);
    const auto enables = control->enables.values();
    ASSERT_EQ(enables.size(), 1u);
    EXPECT_EQ(enables[0].serverAddresses, (std::vector<std::string>{"198.51.100.7", "2001:db8::7"}));
    EXPECT_FALSE(enables[0].isIKEv2);
    EXPECT_TRUE(enables[0].shouldPassLAN);
    for (const auto& observer : {first, second}) {
        const auto notices = observer->notices.values();
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_TRUE(notices[0].enabled);
        EXPECT_EQ(notices[0].module, static_cast<KillSwitchMonitoring*>(module.get()));
    }

    // Just short of the 3 s interval. The next 100 ms reach it for tick one, and 6 s more bring
    // the ticks at 6 s and 9 s, three in all.
    advance(2900ms);
    EXPECT_EQ(ticks(), 0u);
    advance(100ms);
    EXPECT_EQ(ticks(), 1u);
    advance(6s);
    EXPECT_EQ(ticks(), 3u);
    // The leading true comes from the enable's answer. The three false values are the ticks, since
    // the fake still answers queries with the "off" chosen in SetUp().
    EXPECT_EQ(states(*second), (std::vector<bool>{true, false, false, false}));
}

TEST_F(KillSwitchModuleTest, TickAnsweredOffTellsDisableAndKeepsTicking) {
    module->enable({"198.51.100.7"}, false, false, nullptr);
    // A tick does not touch the timer, whatever it is told, and makes no new request number. That
    // is why the next tick at 6 s can still report "on" again.
    control->answerQuery(false);
    advance(3s);
    EXPECT_EQ(states(*first), (std::vector<bool>{true, false}));
    control->answerQuery(true);
    advance(3s);
    EXPECT_EQ(states(*first), (std::vector<bool>{true, false, true}));
    EXPECT_EQ(ticks(), 2u);
}

// A killed helper cannot be asked: the block it leaves in place is still shown as on, and its own
// answer rules once it is back.
TEST_F(KillSwitchModuleTest, AnUnreachableHelperLeavesTheKillSwitchShownOnUntilItAnswers) {
    module->enable({"198.51.100.7"}, false, false, nullptr);
    control->answerQuery(std::nullopt);
    // Both ticks reach the control, at 3 s and 6 s, but timerFire() returns on an empty answer
    // before telling observers, so the enable's notice remains the only one.
    advance(6s);
    EXPECT_EQ(ticks(), 2u);
    EXPECT_EQ(states(*first), (std::vector<bool>{true}));
    control->answerQuery(true);
    advance(3s);
    EXPECT_EQ(states(*first), (std::vector<bool>{true, true}));
    control->answerQuery(false);
    advance(3s);
    EXPECT_EQ(states(*first), (std::vector<bool>{true, true, false}));
}

TEST_F(KillSwitchModuleTest, EnablingTwiceKeepsOneTimer) {
    module->enable({"198.51.100.7"}, false, false, nullptr);
    advance(1s);
    module->enable({"198.51.100.7"}, false, false, nullptr);
    advance(3s);
    // The first timer would have ticked at 3 s and 6 s; the second ticks at 4 s only.
    EXPECT_EQ(ticks(), 1u);
    // Now at 7 s, the second timer's next tick. Had the first timer survived, ticks at 3, 4, 6 and
    // 7 s would make the count 4.
    advance(3s);
    EXPECT_EQ(ticks(), 2u);
}

// A block the helper could not put in place is no change of state, but the person asked for it:
// the observers hear of the failure.
TEST_F(KillSwitchModuleTest, RefusedEnableRunsCompletionTellsTheFailureAndStartsNoTimer) {
    control->answerEnable(false);
    bool completed = false;
    module->enable({"198.51.100.7"}, true, false, [&] { completed = true; });
    // Three full intervals, so a timer started by mistake would show up as three ticks.
    advance(9s);
    EXPECT_TRUE(completed);
    EXPECT_EQ(first->notices.count(), 0u);
    for (const auto& observer : {first, second}) {
        EXPECT_EQ(observer->failures.values(),
                  (std::vector<const KillSwitchMonitoring*>{static_cast<KillSwitchMonitoring*>(module.get())}));
    }
    EXPECT_EQ(ticks(), 0u);
}

// A helper that cannot answer (killed, restarting) leaves its table in place: a question then gets
// the last answer it gave, not "off".
TEST_F(KillSwitchModuleTest, AQuestionTheHelperCannotAnswerGetsItsLastAnswer) {
    // Waits for the answer before returning, because the callback writes to a recorder that lives
    // only in this call.
    const auto ask = [&]() -> bool {
        testbed::Recorder<bool> answers;
        module->isEnabled([&](bool on) { answers.record(on); });
        EXPECT_TRUE(answers.waitForCount(1));
        return answers.values().front();
    };
    control->answerQuery(std::nullopt);
    EXPECT_FALSE(ask());
    // The enable's answer itself is stored as the last answer, so the question below gets true
    // although no query has been answered since.
    module->enable({"198.51.100.7"}, false, false, nullptr);
    EXPECT_TRUE(ask());
    control->answerQuery(false);
    EXPECT_FALSE(ask());
    control->answerQuery(std::nullopt);
    EXPECT_FALSE(ask());
    control->answerQuery(true);
    EXPECT_TRUE(ask());
    control->answerQuery(std::nullopt);
    EXPECT_TRUE(ask());
    // An agreed disable stores false in the same way. Without that, the unanswerable query below
    // would still return the true stored by the earlier question.
    module->disable(nullptr);
    EXPECT_FALSE(ask());
}

// The module stops its timer whatever the disable's answer is, but passes on "off" only when the
// answer is true. A refused disable therefore leaves the history at {true}, with no further ticks.
TEST_F(KillSwitchModuleTest, DisableStopsTheTimerAndTellsObserversOnlyWhenTheHelperAgreed) {
    struct Case {
        bool answer;
        std::vector<bool> heard;
    };
    for (const auto& c : {Case{.answer = true, .heard = {true, false}}, Case{.answer = false, .heard = {true}}}) {
        SCOPED_TRACE(c.answer);
        // A new observer for each case, removed at the end, because the module is shared and the
        // first case's notices would otherwise run into the second's history.
        const auto observer = std::make_shared<RecordingObserver>();
        module->addObserver(observer);
        control->answerDisable(c.answer);
        module->enable({"198.51.100.7"}, false, false, nullptr);
        const auto before = ticks();
        bool completed = false;
        module->disable([&] { completed = true; });
        advance(9s);
        EXPECT_TRUE(completed);
        EXPECT_EQ(states(*observer), c.heard);
        EXPECT_EQ(ticks(), before);
        module->removeObserver(observer.get());
    }
}

// invalidate() takes a new request number, which makes earlier answers stale, and gives its
// disable an empty callback, so the helper's answer leads to no notice.
TEST_F(KillSwitchModuleTest, InvalidateWhileOnAsksTheHelperToLiftItAndTellsNoOne) {
    module->enable({"198.51.100.7"}, false, false, nullptr);
    const auto heard = first->notices.count();
    module->invalidate();
    advance(9s);
    EXPECT_EQ(control->disables.count(), 1u);
    EXPECT_EQ(first->notices.count(), heard);
    EXPECT_EQ(ticks(), 0u);
}

// Each request returns as soon as it finds no control, before its completion could run.
// invalidate() still renumbers and clears the timer, which has to work with no timer set.
TEST(KillSwitchModuleWithoutControl, RequestsHaveNoEffectAndRunNoCompletion) {
    platform::ScopedVirtualClock clock;
    const auto module = KillSwitchModule::create();
    const auto observer = std::make_shared<RecordingObserver>();
    module->addObserver(observer);
    int completions = 0;
    module->enable({"198.51.100.7"}, false, false, [&] { ++completions; });
    module->disable([&] { ++completions; });
    module->isEnabled([&](bool) { ++completions; });
    module->invalidate();
    module->timerFire();
    clock.advance(9s);
    platform::MainLoop::drain();
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(observer->notices.count(), 0u);
}

// After a restart with the block still in place, the module learns it from the assigned control.
// A helper that cannot be asked yet (restarting) is asked again, so that its answer is heard.
TEST(KillSwitchModuleAssignment, AQueryAnsweredOnTellsObserversAndStartsTheRecheckAndOffDoesNeither) {
    struct Case {
        std::optional<bool> on;
        std::vector<bool> heard;
        // The assignment's query plus at most one tick at 3 s: "on" and unreachable both start the
        // timer and give 2, "off" starts none and gives 1.
        std::size_t queriesAfterThreeSeconds;
    };
    for (const auto& c : {Case{.on = true, .heard = {true, true}, .queriesAfterThreeSeconds = 2},
                          Case{.on = false, .heard = {}, .queriesAfterThreeSeconds = 1},
                          Case{.on = std::nullopt, .heard = {}, .queriesAfterThreeSeconds = 2}}) {
        SCOPED_TRACE(c.on ? (*c.on ? "on" : "off") : "unreachable");
        platform::ScopedVirtualClock clock;
        const auto control = FakeKillSwitchControl::create();
        control->answerQuery(c.on);
        const auto module = KillSwitchModule::create();
        const auto observer = std::make_shared<RecordingObserver>();
        // Added before the control is assigned, since the assignment's query may be answered at
        // once and its notice would be missed.
        module->addObserver(observer);
        module->setKillSwitchControl(control);
        clock.advance(3s);
        platform::MainLoop::drain();
        EXPECT_EQ(states(*observer), c.heard);
        EXPECT_EQ(control->queries.count(), c.queriesAfterThreeSeconds);
    }
}

// A query asked before the user's disable and answered "on" after it tells nobody the kill switch
// is on and starts no re-check: the assignment's own query, and a re-check's.
TEST(KillSwitchModuleLateAnswers, AnOnAnswerToAQueryMadeBeforeADisableIsIgnored) {
    struct Case {
        const char* name;
        bool enableFirst;
        std::vector<bool> heard;
    };
    for (const auto& c : {Case{.name = "assignment query", .enableFirst = false, .heard = {false}},
                          Case{.name = "re-check query", .enableFirst = true, .heard = {true, false}}}) {
        SCOPED_TRACE(c.name);
        platform::ScopedVirtualClock clock;
        const auto control = FakeKillSwitchControl::create();
        const auto module = KillSwitchModule::create();
        const auto observer = std::make_shared<RecordingObserver>();
        module->addObserver(observer);
        // The first case holds the assignment's query. The second lets it through and holds only
        // the re-check's, after an enable has started the timer.
        control->holdQueries(!c.enableFirst);
        module->setKillSwitchControl(control);
        if (c.enableFirst) {
            module->enable({"198.51.100.7"}, false, false, nullptr);
            control->holdQueries(true);
            clock.advance(3s);
            // The assignment's query is the first and the re-check's the second; the disable must
            // come after it, so that the held query carries the older request number.
            ASSERT_TRUE(testbed::waitFor([&] { return control->queries.count() == 2; }));
        }
        module->disable(nullptr);
        platform::MainLoop::drain();
        control->holdQueries(false);
        // Exactly one query was held. Its "on" carries a number that the disable has replaced, so
        // both the notice and the timer start are skipped.
        ASSERT_EQ(control->releaseQueries(true), 1u);
        const auto queries = control->queries.count();
        clock.advance(9s);
        platform::MainLoop::drain();
        EXPECT_EQ(states(*observer), c.heard);
        // An unchanged count over 9 s shows that no timer is running, neither one left from the
        // enable nor one started by the late answer.
        EXPECT_EQ(control->queries.count(), queries);
    }
}

TEST(KillSwitchModuleEnd, AsksTheLiveHelperToLiftTheKillSwitchWithoutWaiting) {
    platform::ScopedVirtualClock clock;
    const auto control = FakeKillSwitchControl::create();
    {
        auto module = KillSwitchModule::create();
        module->setKillSwitchControl(control);
        module->enable({"198.51.100.7"}, false, false, nullptr);
    }
    // The destructor hands the disable to the global queue and returns, so the request may arrive
    // after the block ends and has to be waited for. It is made only while the control is still
    // alive, as it is here.
    EXPECT_TRUE(control->disables.waitForCount(1));
    clock.advance(9s);
    platform::MainLoop::drain();
    EXPECT_EQ(control->queries.count(), 1u);  // the assignment's query only: no tick after the end
}

}  // namespace
}  // namespace haltren
