/*
 * Drives AuthorizationDomainRotator through whole rotations without a network and checks which
 * domains are tried, in what order, and who is told. RotationHarness is both the rotator's
 * delegate and the fake host: a request's run is recorded, its answer is posted to a serial queue,
 * and the answer calls rotate or finishRotation, which may run the request again on another
 * domain. Virtual clocks make the pause between passes pass at once, but only when a test advances
 * them. The parameterized test covers single sign-ins; the fixture tests after it cover waiting
 * requests, cancellation and calls with no rotation running.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "CoreTestSupport.h"
#include "parlon/AuthorizationDomainRotator.h"
#include "parlon/AuthorizationRequest.h"
#include "parlon/RefreshTokenRequest.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/ScopedVirtualClock.h"
#include "platform/urlsession/URLError.h"
#include "testbed/Recorder.h"

namespace parlon {
namespace {

// Stands for the engine and the authorization hosts: points "the executor" at the domain the
// rotator chooses, answers each run on a queue of its own (as answers come on the session's
// callback queue) by the script of dead domains, and ends each run as the engine would: a
// failure goes to `rotate`, a success to `finishRotation` and the caller.
class RotationHarness : public AuthorizationDomainRotatorDelegate,
                        public std::enable_shared_from_this<RotationHarness> {
public:
    // The list must not be empty, since its first entry becomes the current domain. The harness
    // has to be owned by a shared_ptr before a request is made, because the run handlers use
    // weak_from_this.
    static std::shared_ptr<RotationHarness> create(std::vector<std::string> domains) {
        auto harness = std::make_shared<RotationHarness>();
        harness->rotator = AuthorizationDomainRotator::create(domains);
        harness->domain_ = domains.front();
        harness->rotator->setDelegate(harness);
        return harness;
    }

    void setDead(std::set<std::string> dead) {
        std::lock_guard lock(mutex_);
        dead_ = std::move(dead);
    }
    std::string domain() const {
        std::lock_guard lock(mutex_);
        return domain_;
    }
    // Waits until every answer queued so far has been handled.
    void settle() {
        { std::lock_guard lock(mutex_); }
        // Taking the lock above waits out a run() that has recorded itself but not yet posted its
        // answer. The queue is serial, so this sync then returns after the answers posted earlier.
        answers->sync([] {});
    }

    // A sign-in: the caller's outcome is "ok:<domain>" or "failed:<domain of the last answer>".
    std::shared_ptr<AuthorizationRequest> signIn() {
        auto request = AuthorizationRequest::create();
        // The harness keeps the request, so a strong capture here would make the two own each
        // other. The id is enough, as the answer looks the request up again through find().
        request->setExecutionHandler([weak = weak_from_this(), id = request->id()]() -> ExecutorTask {
            if (const auto harness = weak.lock()) harness->run(id, "");
            return nullptr;
        });
        // Kept before it runs: the answer comes on another thread, and find() gives null for a
        // request not yet in the list.
        keep(request);
        request->execute();
        return request;
    }
    // A password reset, run with the refresh token the rotator hands over.
    std::shared_ptr<RefreshTokenRequest> reset(const std::string& token) {
        auto request = RefreshTokenRequest::create();
        // The token is a parameter of each run rather than a capture, so a re-run started by the
        // rotator can carry a newer one than the first run had.
        request->setExecutionHandler([weak = weak_from_this(), id = request->id()](const std::string& refresh) -> ExecutorTask {
            if (const auto harness = weak.lock()) harness->run(id, refresh);
            return nullptr;
        });
        keep(request);
        request->execute(token);
        return request;
    }

    void authorizationDomainRotatorDidStartRotation(AuthorizationDomainRotator&) override { events.record("start"); }
    void authorizationDomainRotator(AuthorizationDomainRotator&, const std::string& domain) override {
        {
            // The domain is changed before the event is recorded, so a test woken by the event
            // already reads the new one.
            std::lock_guard lock(mutex_);
            domain_ = domain;
        }
        events.record("domain " + domain);
    }
    void authorizationDomainRotatorDidFinishRotation(AuthorizationDomainRotator&) override { events.record("finish"); }
    void authorizationDomainRotatorDidFailRotation(AuthorizationDomainRotator&) override { events.record("fail"); }
    std::optional<std::string> authorizationDomainRotatorRefreshToken(AuthorizationDomainRotator&) override {
        // Differs from the "refresh-old" the tests pass in, so the recorded runs show whose token
        // was used.
        return "refresh-now";
    }

    std::shared_ptr<AuthorizationDomainRotator> rotator;
    testbed::Recorder<std::string> events;
    // Each run as "<domain>" or "<domain> with <token>".
    testbed::Recorder<std::string> runs;
    testbed::Recorder<std::string> outcomes;
    // Serial, so answers are handled in the order of their runs. settle() and holdAnswers() both
    // depend on that.
    const std::shared_ptr<platform::DispatchQueue> answers = platform::DispatchQueue::serial("RotationHarness");
    std::vector<std::shared_ptr<CancellableRequest>> requests;

private:
    void keep(std::shared_ptr<CancellableRequest> request) {
        std::lock_guard lock(mutex_);
        requests.push_back(std::move(request));
    }
    std::shared_ptr<CancellableRequest> find(RequestId id) {
        std::lock_guard lock(mutex_);
        for (const auto& request : requests) {
            if (request->id() == id) return request;
        }
        return nullptr;
    }

    void run(RequestId id, const std::string& token) {
        // The run is recorded and its answer posted in one step, so that a test that saw the
        // run and then takes the lock knows the answer is queued.
        std::lock_guard lock(mutex_);
        // Domain and verdict are fixed when the run starts. A later rotation or setDead does not
        // change an answer already queued, so a reset that ran on A still reports A after the
        // rotation has reached C.
        const auto domain = domain_;
        runs.record(token.empty() ? domain : domain + " with " + token);
        const bool dead = dead_.contains(domain);
        // The answer takes the lock again through find(), and a re-run takes it in run(). It
        // therefore has to go through the queue; called inline here, it would deadlock on the
        // mutex.
        answers->async([weak = weak_from_this(), id, domain, dead] {
            const auto harness = weak.lock();
            if (!harness) return;
            const auto request = harness->find(id);
            if (dead) {
                // Each failed run hands over a new completion naming its own domain, and the
                // rotator calls one only when it gives up. With A, B and C dead the sign-in gives
                // the single outcome "failed:C".
                harness->rotator->rotate(request, [harness, domain](std::optional<std::vector<platform::Error>>) {
                    harness->outcomes.record("failed:" + domain);
                });
            } else {
                // Recorded after the end, so that a test that saw the outcome sees the end too.
                harness->rotator->finishRotation();
                harness->outcomes.record("ok:" + domain);
            }
        });
    }

    mutable std::mutex mutex_;
    std::string domain_;
    std::set<std::string> dead_;
};

struct RotationCase {
    const char* name;
    std::vector<std::string> domains;
    // A first sign-in that ends the rotation on the second domain, so the tested one starts there.
    bool startOnSecond;
    // Applies to the tested sign-in only; the preparing one uses its own set.
    std::set<std::string> dead;
    // Runs of the sign-in before any pause, and after the 120-second pause.
    std::vector<std::string> runsAtOnce;
    // Empty means that no pause is expected, and then the test never moves the clock.
    std::vector<std::string> runsAfterPause;
    std::string outcome;
    std::string domainAfter;

    friend void PrintTo(const RotationCase& row, std::ostream* os) { *os << row.name; }
};

class DomainRotationTest : public test::LoggedTest, public ::testing::WithParamInterface<RotationCase> {
protected:
    platform::ScopedVirtualClock clock_;
};

// Plays one sign-in and splits its runs at the pause. In the case
// FromTheSecondTheFirstAnswersAfterThePause the preparing sign-in runs on A and B, so runsBefore
// is 2. The tested one runs on B and C at once, which makes runsAtOnce 4, and the run at index 4
// is A, after the pause.
TEST_P(DomainRotationTest, OnePassOverThePool) {
    const auto& row = GetParam();
    const auto harness = RotationHarness::create(row.domains);
    std::size_t runsBefore = 0;
    std::size_t outcomesBefore = 0;
    if (row.startOnSecond) {
        // With only the first domain dead, the preparing sign-in fails there and succeeds on the
        // second, which stays current.
        harness->setDead({row.domains[0]});
        harness->signIn();
        ASSERT_TRUE(harness->outcomes.waitForCount(1));
        ASSERT_EQ(harness->domain(), row.domains[1]);
        runsBefore = harness->runs.count();
        outcomesBefore = 1;
    }
    // Taken after the preparing sign-in, so that its own "start" is not counted below.
    const auto eventsBefore = harness->events.count();
    harness->setDead(row.dead);

    harness->signIn();
    const auto runsAtOnce = runsBefore + row.runsAtOnce.size();
    ASSERT_TRUE(harness->runs.waitForCount(runsAtOnce));
    if (!row.runsAfterPause.empty()) {
        // The pass wrapped: nothing runs before the pause is over.
        harness->settle();
        // Stops one second short of the 120-second pause. Syncing the pause queue lets work that
        // is already due run first, so the unchanged count shows that the re-run really waits.
        clock_.advance(std::chrono::seconds(119));
        harness->rotator->pauseQueue()->sync([] {});
        EXPECT_EQ(harness->runs.count(), runsAtOnce);
        clock_.advance(std::chrono::seconds(1));
    }
    ASSERT_TRUE(harness->outcomes.waitForCount(outcomesBefore + 1));

    const auto runs = harness->runs.values();
    EXPECT_EQ(std::vector<std::string>(runs.begin() + static_cast<std::ptrdiff_t>(runsBefore),
                                       runs.begin() + static_cast<std::ptrdiff_t>(runsAtOnce)),
              row.runsAtOnce);
    EXPECT_EQ(std::vector<std::string>(runs.begin() + static_cast<std::ptrdiff_t>(runsAtOnce), runs.end()),
              row.runsAfterPause);
    EXPECT_EQ(harness->outcomes.values().back(), row.outcome);
    // However many domains were tried, the caller hears exactly once.
    EXPECT_EQ(harness->outcomes.count(), outcomesBefore + 1);
    EXPECT_EQ(harness->domain(), row.domainAfter);
    EXPECT_FALSE(harness->rotator->isRotatingDomain());
    const auto events = harness->events.values();
    // A pass that wraps around the list is still one rotation: the pause brings no second "start".
    EXPECT_EQ(std::count(events.begin() + static_cast<std::ptrdiff_t>(eventsBefore), events.end(), "start"), 1);
    EXPECT_EQ(events.back(), row.outcome.starts_with("ok") ? "finish" : "fail");
    // Lets the pause queue finish its work before the log is read, so that no line is missed.
    harness->rotator->pauseQueue()->sync([] {});
    const auto log = logText();
    const bool paused = !row.runsAfterPause.empty();
    EXPECT_EQ(log.find("Scheduling loop number 2") != std::string::npos, paused);
    EXPECT_EQ(log.find("Executing loop number 2") != std::string::npos, paused);
    // The preparing sign-in ends with a success too, so its line is in the log even when the
    // tested pass fails.
    EXPECT_EQ(log.find("[AuthorizationDomainRotator]: Finishing Rotation") != std::string::npos,
              row.startOnSecond || row.outcome.starts_with("ok"));
}

// A pass tries each domain once. From A it ends at C with no pause; from B it goes to C, wraps,
// and reaches A only after the pause. The names become part of the test names, so they must be
// unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Rotations, DomainRotationTest,
    ::testing::Values(
        RotationCase{.name = "AllDeadFromTheFirst", .domains = {"A", "B", "C"}, .startOnSecond = false,
                     .dead = {"A", "B", "C"}, .runsAtOnce = {"A", "B", "C"}, .runsAfterPause = {},
                     .outcome = "failed:C", .domainAfter = "C"},
        RotationCase{.name = "SecondAnswers", .domains = {"A", "B", "C"}, .startOnSecond = false,
                     .dead = {"A"}, .runsAtOnce = {"A", "B"}, .runsAfterPause = {},
                     .outcome = "ok:B", .domainAfter = "B"},
        RotationCase{.name = "FromTheSecondTheFirstAnswersAfterThePause", .domains = {"A", "B", "C"},
                     .startOnSecond = true, .dead = {"B", "C"}, .runsAtOnce = {"B", "C"},
                     .runsAfterPause = {"A"}, .outcome = "ok:A", .domainAfter = "A"},
        RotationCase{.name = "FromTheSecondAllDead", .domains = {"A", "B", "C"}, .startOnSecond = true,
                     .dead = {"A", "B", "C"}, .runsAtOnce = {"B", "C"}, .runsAfterPause = {"A"},
                     .outcome = "failed:A", .domainAfter = "A"},
        RotationCase{.name = "OneDeadDomain", .domains = {"A"}, .startOnSecond = false, .dead = {"A"},
                     .runsAtOnce = {"A"}, .runsAfterPause = {}, .outcome = "failed:A", .domainAfter = "A"}),
    [](const auto& info) { return std::string(info.param.name); });

class RotationWaitingTest : public test::LoggedTest {
protected:
    // Holds the harness's answers back until the returned promise is set.
    std::shared_ptr<std::promise<void>> holdAnswers() {
        auto gate = std::make_shared<std::promise<void>>();
        // Occupies the serial queue, so answers posted later pile up behind it. The wait is
        // bounded, so a test that stops early does not hang the queue for good.
        harness_->answers->async([opened = gate->get_future().share()] { opened.wait_for(std::chrono::seconds(20)); });
        return gate;
    }
    // A request that only records its runs; the test plays its answers.
    std::shared_ptr<AuthorizationRequest> quiet(const std::string& name) {
        auto request = AuthorizationRequest::create();
        // Holds a plain pointer to the fixture, so a quiet request must not run after the fixture
        // is gone.
        request->setExecutionHandler([this, name]() -> ExecutorTask {
            quietRuns_.record(name);
            return nullptr;
        });
        return request;
    }

    platform::ScopedVirtualClock clock_;
    std::shared_ptr<RotationHarness> harness_ = RotationHarness::create({"A", "B", "C"});
    testbed::Recorder<std::string> quietRuns_;
};

TEST_F(RotationWaitingTest, AResetFailingDuringARotationRunsAgainWithTheCurrentRefreshTokenWhenItEnds) {
    harness_->setDead({"A"});
    // Both requests must have run on A before either answer is handled. Otherwise the sign-in
    // could finish its rotation first, and the reset would have nothing to wait for.
    const auto gate = holdAnswers();
    harness_->signIn();
    harness_->reset("refresh-old");
    gate->set_value();

    ASSERT_TRUE(harness_->outcomes.waitForCount(2));
    // The sign-in's failure moves the rotation to B. The reset's failure on A then only waits, and
    // the success on B runs it again with the delegate's token.
    EXPECT_EQ(harness_->runs.values(),
              (std::vector<std::string>{"A", "A with refresh-old", "B", "B with refresh-now"}));
    EXPECT_EQ(harness_->outcomes.values(), (std::vector<std::string>{"ok:B", "ok:B"}));
}

TEST_F(RotationWaitingTest, AFailedPassFailsTheWaitingRequestsAfterTheCheckRequest) {
    harness_->setDead({"A", "B", "C"});
    const auto gate = holdAnswers();
    harness_->signIn();
    harness_->reset("refresh-old");
    gate->set_value();

    ASSERT_TRUE(harness_->outcomes.waitForCount(2));
    // The check request went through the pool and ends on C. The reset ran once, on A, and is
    // failed without another run, after the check request.
    EXPECT_EQ(harness_->outcomes.values(), (std::vector<std::string>{"failed:C", "failed:A"}));
    const auto events = harness_->events.values();
    // A failed pass tells both events, "finish" before "fail", so "finish" alone does not mean
    // success.
    EXPECT_EQ(std::vector<std::string>(events.end() - 2, events.end()), (std::vector<std::string>{"finish", "fail"}));
    EXPECT_EQ(std::count(events.begin(), events.end(), "start"), 1);
}

TEST_F(RotationWaitingTest, EndingTheRotationForItsCheckRequestRunsTheWaitingOnes) {
    const auto& rotator = harness_->rotator;
    const auto check = quiet("check");
    const auto waiting = quiet("waiting");
    rotator->rotate(check, {});
    rotator->rotate(waiting, {});
    // The first rotate makes its request the check request and runs it on B before returning. The
    // second finds a rotation under way and only queues its request.
    ASSERT_EQ(quietRuns_.values(), (std::vector<std::string>{"check"}));

    // Only the check request's id ends the rotation; a waiting request's id gives false and
    // changes nothing.
    EXPECT_FALSE(rotator->finishRotationForCheckRequest(waiting->id()));
    EXPECT_TRUE(rotator->isRotatingDomain());
    EXPECT_TRUE(rotator->finishRotationForCheckRequest(check->id()));

    EXPECT_FALSE(rotator->isRotatingDomain());
    EXPECT_EQ(quietRuns_.values(), (std::vector<std::string>{"check", "waiting"}));
    EXPECT_EQ(harness_->events.values(), (std::vector<std::string>{"start", "domain B", "finish"}));
    EXPECT_EQ(harness_->domain(), "B");
}

// Between passes the check request runs nothing that a cancellation could end: the cancellation
// ends it, with the error a cancelled run gives, and the pause's re-run is dropped.
TEST_F(RotationWaitingTest, ACheckRequestCancelledDuringThePauseCompletesCancelledAndRunsNoMore) {
    const auto& rotator = harness_->rotator;
    // A first rotation ends on B, so that the next one wraps past C.
    rotator->rotate(quiet("first"), {});
    rotator->finishRotation();
    ASSERT_EQ(rotator->currentDomain(), "B");
    const auto check = quiet("check");
    testbed::Recorder<std::optional<std::vector<platform::Error>>> ends;
    const auto ended = [&ends](std::optional<std::vector<platform::Error>> errors) {
        ends.record(std::move(errors));
    };
    // This call moves from B to C and runs the request there. The next one wraps past C, so it
    // runs nothing and begins the pause.
    rotator->rotate(check, ended);
    rotator->rotate(check, ended);
    ASSERT_EQ(quietRuns_.values(), (std::vector<std::string>{"first", "check"}));

    clock_.advance(std::chrono::seconds(60));
    EXPECT_TRUE(rotator->finishRotationForCheckRequest(check->id()));
    // Two completions were handed over for the same request, yet only one is called.
    ASSERT_EQ(ends.count(), 1U);
    const auto errors = ends.values().front();
    ASSERT_TRUE(errors.has_value());
    ASSERT_EQ(errors->size(), 1U);
    EXPECT_EQ(errors->front().domain(), platform::kURLErrorDomain);
    EXPECT_EQ(errors->front().code(), platform::URLErrorCancelled);
    EXPECT_FALSE(rotator->isRotatingDomain());

    // Together with the first 60 seconds this reaches the 120 at which the dropped re-run would
    // have been due.
    clock_.advance(std::chrono::seconds(60));
    rotator->pauseQueue()->sync([] {});
    EXPECT_EQ(quietRuns_.values(), (std::vector<std::string>{"first", "check"}));
    EXPECT_EQ(ends.count(), 1U);
    EXPECT_EQ(logText().find("Executing loop number"), std::string::npos);
}

TEST_F(RotationWaitingTest, FinishingWithoutARotationDoesNothing) {
    harness_->rotator->finishRotation();
    // With no rotation there is no check request to match, so the answer is false, and neither the
    // delegate nor the log hears of the call.
    EXPECT_FALSE(harness_->rotator->finishRotationForCheckRequest(quiet("any")->id()));
    EXPECT_EQ(harness_->events.count(), 0U);
    EXPECT_EQ(logText().find("AuthorizationDomainRotator"), std::string::npos);
}

}  // namespace
}  // namespace parlon
