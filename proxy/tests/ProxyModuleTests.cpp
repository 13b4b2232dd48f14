/*
 * Checks the status changes of the proxy module, and what it does to the core, the document and
 * the desktop's proxy setting, against fakes and a virtual clock. A typical test calls start,
 * answers the stored request, which writes the document and launches the fake core within that
 * call, and then advances the clock by the one second the confirmation takes. Status changes reach
 * the observer later and from elsewhere, so tests poll for them with reaches or heard. Records add
 * up over a whole test, which matters to the tests that loop over cases.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "ProxyFakes.h"
#include "ProxyTestSupport.h"
#include "platform/dispatch/ScopedVirtualClock.h"
#include "sorvex/ProxyModule.h"
#include "tessary/NetworkErrorHandler.h"
#include "tessary/ReachabilityWaiter.h"
#include "testbed/TempDir.h"
#include "testbed/WaitFor.h"

namespace sorvex::test {
namespace {

using namespace std::chrono_literals;
using tessary::ProxyStatus;

class RecordingObserver final : public ProxyStatusObserver {
public:
    void proxyStatusDidChange(ProxyStatus status) override { statuses.record(status); }
    void proxyAttemptStatusDidChange(ProxyStatus status, std::uint64_t attempt) override {
        // The attempt is recorded before the status, so a test that has waited for a number of
        // statuses finds as many attempts.
        attempts.record(attempt);
        proxyStatusDidChange(status);
    }
    testbed::Recorder<ProxyStatus> statuses;
    testbed::Recorder<std::uint64_t> attempts;
};

// The module over fakes of everything it runs on, on a virtual clock, with a network that is
// reachable at the first check.
class ProxyModuleTest : public testing::Test {
public:
    ProxyModuleTest() {
        // The probe is replaced for the whole class, not per module, and captures this fixture, so
        // the destructor puts the previous one back. The empty pause keeps the wait from taking
        // real time.
        previousProbe_ = tessary::ReachabilityWaiter::replaceProbe(
            {.isReachable =
                 [this] {
                     if (onNetworkCheck) onNetworkCheck();
                     return true;
                 },
             .pause = [](std::chrono::milliseconds) {}});
        configurator_->file = folder_.path() / "shadowsocks.json";
        module_ = ProxyModule::create(
            {.serverAccessor = access_, .networkErrorHandler = errors_},
            {.runner = runner_,
             .findUsablePort =
                 [this]() -> std::optional<std::uint16_t> {
                     if (onPortSearch) onPortSearch();
                     // Read at each search, so a test may change it after construction; nullopt
                     // stands for no usable port.
                     return port;
                 },
             .makeConfigurator = [this] { return std::make_unique<FakeConfigurator>(configurator_); }});
        module_->setProxyControl(control_);
        module_->addObserver(observer_);
    }

    ~ProxyModuleTest() override {
        // Lets every pending one-second step run before the clock goes.
        clock_.advance(10s);
        tessary::ReachabilityWaiter::replaceProbe(previousProbe_);
    }

    void start() { module_->start(ProxyProtocol::shadowsocks, "de"); }
    // Runs the module's continuation on the test's own thread, which is why tests can check the
    // written document and the run right after it.
    void answer(std::size_t index = 0) { access_->answer(index, sampleProxyServer()); }
    bool reaches(ProxyStatus status) {
        // Polls, because the status may change on another thread shortly after the clock was
        // moved.
        return testbed::waitFor([&] { return module_->status() == status; });
    }
    // Starts and moves the clock past the confirmation.
    void startRunning() {
        start();
        answer();
        clock_.advance(1s);
        ASSERT_TRUE(reaches(ProxyStatus::running));
        // The observer reads the status when its call runs: let it hear of running first.
        ASSERT_TRUE(testbed::waitFor([&] { return !statuses().empty() && statuses().back() == ProxyStatus::running; }));
    }
    std::vector<ProxyStatus> statuses() const { return observer_->statuses.values(); }
    // What the observer heard once it has heard `count` statuses: deliveries are queued.
    std::vector<ProxyStatus> heard(std::size_t count) {
        // Returns what has arrived even if the wait times out; the comparison in the test then
        // shows the incomplete list.
        testbed::waitFor([&] { return statuses().size() >= count; });
        return statuses();
    }

    // Declared first and so destroyed last, after the module whose delayed steps run on it. The
    // module is declared last for the same reason: it goes before the fakes.
    platform::ScopedVirtualClock clock_;
    LoggingHome home_;
    testbed::TempDir folder_;
    std::shared_ptr<FakeServerAccess> access_ = std::make_shared<FakeServerAccess>();
    std::shared_ptr<tessary::NetworkErrorHandler> errors_ = tessary::NetworkErrorHandler::create();
    std::shared_ptr<FakeRunner> runner_ = std::make_shared<FakeRunner>();
    std::shared_ptr<FakeConfigurator::Shared> configurator_ = std::make_shared<FakeConfigurator::Shared>();
    std::shared_ptr<FakeProxyControl> control_ = std::make_shared<FakeProxyControl>();
    std::shared_ptr<RecordingObserver> observer_ = std::make_shared<RecordingObserver>();
    std::optional<std::uint16_t> port = 1080;
    std::function<void()> onNetworkCheck;
    std::function<void()> onPortSearch;
    tessary::ReachabilityWaiter::Probe previousProbe_;
    std::shared_ptr<ProxyModule> module_;
};

TEST_F(ProxyModuleTest, AStartRunsTheCoreOnTheWrittenDocumentAndConfirmsASecondLater) {
    start();
    ASSERT_EQ(access_->requests().size(), 1u);
    EXPECT_EQ(access_->requests()[0].region, "de");
    EXPECT_EQ(access_->requests()[0].protocol, "sws");
    EXPECT_EQ(access_->requests()[0].type, 0);
    answer();
    ASSERT_EQ(configurator_->written.count(), 1u);
    const auto configuration = configurator_->written.values().front();
    EXPECT_EQ(configuration.password, "password");
    EXPECT_EQ(configuration.localport, 1080);
    EXPECT_EQ(runner_->runCount(), 1u);
    // The desktop is switched to the proxy once the core runs, without waiting for the
    // confirmation.
    EXPECT_TRUE(control_->everEnabled());
    // 999 ms is just short of the second, so the start is still unconfirmed; the next millisecond
    // completes it.
    clock_.advance(999ms);
    EXPECT_EQ(module_->status(), ProxyStatus::enabling);
    clock_.advance(1ms);
    ASSERT_TRUE(reaches(ProxyStatus::running));
    EXPECT_EQ(heard(2), (std::vector{ProxyStatus::enabling, ProxyStatus::running}));
    EXPECT_EQ(home_.lines("[ProxyModule]: Stop wait Enabling:true").size(), 1u);
}

TEST_F(ProxyModuleTest, ADisconnectAtAnyStepOfAStartEndsItStopped) {
    const struct {
        const char* name;
        // Places the given callback in the hook of one step, so the disconnect happens inside that
        // step, on the thread carrying out the start.
        std::function<void(ProxyModuleTest&, std::function<void()>)> at;
        bool coreStarted;
    } cases[] = {
        {"during the network wait", [](ProxyModuleTest& t, auto d) { t.onNetworkCheck = d; }, false},
        {"before the answer", [](ProxyModuleTest& t, auto d) { t.access_->onRequest = d; }, false},
        {"during the port search", [](ProxyModuleTest& t, auto d) { t.onPortSearch = d; }, false},
        {"during the writing", [](ProxyModuleTest& t, auto d) { t.configurator_->onWrite = d; }, false},
        {"while the core starts", [](ProxyModuleTest& t, auto d) { t.runner_->onRun = d; }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool disconnected = false;
        testbed::Recorder<bool> completed;
        c.at(*this, [&] {
            // A hook may fire more than once; only its first call disconnects.
            if (std::exchange(disconnected, true)) return;
            module_->disconnect([&] { completed.record(true); });
        });
        start();
        // A start that ended in the network wait may not have asked the backend at all. Otherwise
        // the newest request is answered, even though the module was disconnected, to show that a
        // late answer revives nothing.
        if (!access_->requests().empty()) answer(access_->requests().size() - 1);
        clock_.advance(1s);
        EXPECT_TRUE(completed.waitForCount(1));
        EXPECT_EQ(module_->status(), ProxyStatus::stopped);
        EXPECT_TRUE(disconnected);
        EXPECT_FALSE(control_->everEnabled());
        EXPECT_FALSE(runner_->holdsCore());
        // Runs add up over the cases, so the single case that starts a core has to stay last;
        // placed earlier, it would make this true for the cases after it.
        EXPECT_EQ(runner_->runCount() > 0, c.coreStarted);
        EXPECT_FALSE(std::filesystem::exists(configurator_->file));
        // The hooks hold references to locals of this round and must be gone before the next one
        // begins.
        onNetworkCheck = nullptr;
        access_->onRequest = nullptr;
        onPortSearch = nullptr;
        configurator_->onWrite = nullptr;
        runner_->onRun = nullptr;
    }
    EXPECT_FALSE(home_.lines("[ProxyModule]: Stop wait Enabling:false").empty());
}

TEST_F(ProxyModuleTest, AStartThatCannotRunTheCoreEndsStoppedWithoutTheSystemProxy) {
    const struct {
        const char* name;
        bool launches;
        bool startsRunning;
        bool writingFails;
        // Tells whether the runner was asked to run at all, which includes a refused launch. Only
        // the failed write stops the start before that.
        bool coreRuns;
        const char* logged;
    } cases[] = {
        {"the core is refused", false, true, false, true, "The proxy core could not be started"},
        {"the core stops at once", true, false, false, true, "The proxy core stopped at its start"},
        {"the document cannot be written", true, true, true, false, "Cannot write the proxy configuration: disk full"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        runner_->launches = c.launches;
        runner_->startsRunning = c.startsRunning;
        configurator_->fails = c.writingFails;
        // The count includes earlier rows, so each row compares with its own starting value.
        const auto runsBefore = runner_->runCount();
        start();
        answer(access_->requests().size() - 1);
        EXPECT_EQ(module_->status(), ProxyStatus::stopped);
        EXPECT_EQ(runner_->runCount() > runsBefore, c.coreRuns);
        // Passes the moment at which a successful start would be confirmed: a failed one must not
        // turn to running then.
        clock_.advance(1s);
        EXPECT_EQ(module_->status(), ProxyStatus::stopped) << "no confirmation";
        EXPECT_FALSE(control_->everEnabled());
        // The log is shared by the rows, but each row looks for a different message, so one line
        // per message is exact.
        EXPECT_EQ(home_.lines(c.logged).size(), 1u);
    }
    EXPECT_EQ(std::ranges::count(statuses(), ProxyStatus::running), 0);
}

TEST_F(ProxyModuleTest, WithoutTheHelperClientTheProxyStillRuns) {
    control_.reset();
    // The running status is asserted inside startRunning; what is left to check is that one core
    // was launched.
    startRunning();
    EXPECT_EQ(runner_->runCount(), 1u);
}

TEST_F(ProxyModuleTest, ALateTerminationOfAnEarlierCoreOnlyLogs) {
    startRunning();
    module_->disconnect(nullptr);
    // The disconnect needs this second to complete, and the next start should begin from stopped.
    clock_.advance(1s);
    ASSERT_TRUE(reaches(ProxyStatus::stopped));
    startRunning();
    const auto callsBefore = control_->calls.count();
    // Calls the handler of the first run while the second core is held. Acting on it would stop a
    // healthy core and switch off a setting in use.
    runner_->end(0, 15);
    EXPECT_EQ(home_.lines("[ProxyModule]: Terminate: 15").size(), 1u);
    EXPECT_EQ(module_->status(), ProxyStatus::running);
    EXPECT_TRUE(runner_->holdsCore());
    EXPECT_EQ(control_->calls.count(), callsBefore);
}

// Whatever status the core ends with (1 included: a core that could not bind or read its
// document), the desktop's proxy no longer points at its port.
TEST_F(ProxyModuleTest, AnEndOfTheCoreNotAskedForSwitchesTheProxySettingOff) {
    std::size_t run = 0;
    for (const std::int32_t status : {1, 0, 15, 23}) {
        SCOPED_TRACE(status);
        startRunning();
        const auto callsBefore = control_->calls.count();
        // Each round launches one core, so the round's number is also the index of its handler.
        runner_->end(run++, status);
        EXPECT_TRUE(reaches(ProxyStatus::stopped));
        const auto calls = control_->calls.values();
        // A new call must have come since the core ended; without this check the last entry could
        // date from before it.
        ASSERT_GT(calls.size(), callsBefore);
        EXPECT_EQ(calls.back(), "disable");
        EXPECT_FALSE(runner_->holdsCore());
        EXPECT_FALSE(std::filesystem::exists(configurator_->file));
    }
}

// The confirmation of a start whose core a newer start replaced comes while the newer one waits
// for its server: the newer start is not declared running before its own core runs.
TEST_F(ProxyModuleTest, AConfirmationOfAnEarlierStartLeavesANewerOneEnabling) {
    start();
    answer(0);
    // Timeline: the first core starts at 0 ms, the second start comes at 500 ms, and the first
    // confirmation falls due at 1000 ms, while the second request is still unanswered.
    clock_.advance(500ms);
    start();
    ASSERT_EQ(access_->requests().size(), 2u);
    clock_.advance(500ms);
    // Waits 200 ms of real time for a change that must not come, as a wrong one could arrive from
    // another thread.
    EXPECT_FALSE(testbed::waitFor([&] { return module_->status() != ProxyStatus::enabling; }, 200ms));
    EXPECT_EQ(runner_->runCount(), 1u);
    answer(1);
    EXPECT_EQ(runner_->runCount(), 2u);
    // The second count begins with the answer at 1000 ms, not with the start at 500 ms, so running
    // is due at 2000 ms.
    clock_.advance(999ms);
    EXPECT_EQ(module_->status(), ProxyStatus::enabling);
    clock_.advance(1ms);
    EXPECT_TRUE(reaches(ProxyStatus::running));
}

// Each start is a connection attempt of its own, told even while the status stays enabling; the
// end belongs to the last one.
TEST_F(ProxyModuleTest, ARepeatedStartNotifiesEachAttemptAndStoppedAfterStoppedIsSilent) {
    // Without a usable port an answered start ends in stopped and no core is involved.
    port = std::nullopt;
    start();
    start();
    answer(0);
    answer(1);
    EXPECT_EQ(heard(3), (std::vector{ProxyStatus::enabling, ProxyStatus::enabling, ProxyStatus::stopped}));
    // Two answers were given but one stopped was heard; the short wait gives a second one time to
    // show up.
    EXPECT_FALSE(testbed::waitFor([&] { return statuses().size() > 3; }, 200ms));
    const auto attempts = observer_->attempts.values();
    ASSERT_EQ(attempts.size(), 3u);
    EXPECT_LT(attempts[0], attempts[1]);
    EXPECT_EQ(attempts[1], attempts[2]);
}

TEST_F(ProxyModuleTest, DisconnectingAStoppedModuleStillSwitchesTheProxyOffAndCancelsTheRequest) {
    port = std::nullopt;
    start();
    answer();
    const auto request = access_->requests().front().identifier;
    bool completed = false;
    module_->disconnect([&] { completed = true; });
    // A plain flag is enough: for a stopped module the completion runs before disconnect returns,
    // without the one-second wait of a running one.
    EXPECT_TRUE(completed);
    EXPECT_EQ(control_->calls.values().back(), "disable");
    // The cancel is sent although this request was already answered.
    EXPECT_EQ(access_->cancelled.values().back(), request);
}

TEST_F(ProxyModuleTest, DisconnectingARunningModuleStopsTheCoreAtOnceAndCompletesASecondLater) {
    startRunning();
    testbed::Recorder<ProxyStatus> atCompletion;
    module_->disconnect([&] { atCompletion.record(module_->status()); });
    // Checked without polling: the status, the core and the document are all dealt with before
    // disconnect returns, and only the completion waits for the clock.
    EXPECT_EQ(module_->status(), ProxyStatus::disabling);
    EXPECT_FALSE(runner_->holdsCore());
    EXPECT_EQ(runner_->terminationCount(), 1);
    EXPECT_FALSE(std::filesystem::exists(configurator_->file));
    clock_.advance(999ms);
    EXPECT_EQ(atCompletion.count(), 0u);
    clock_.advance(1ms);
    ASSERT_TRUE(atCompletion.waitForCount(1));
    // Recorded inside the completion, so the module is already stopped when its caller hears of
    // the end.
    EXPECT_EQ(atCompletion.values().front(), ProxyStatus::stopped);
    EXPECT_EQ(heard(4), (std::vector{ProxyStatus::enabling, ProxyStatus::running, ProxyStatus::disabling,
                                       ProxyStatus::stopped}));
}

TEST_F(ProxyModuleTest, ACoreThatDiesAfterTheConfirmationGoesRunningThenStopped) {
    runner_->startsRunning = true;
    startRunning();
    runner_->end(0, 2);
    EXPECT_TRUE(reaches(ProxyStatus::stopped));
    // No disabling in between: that status belongs to a disconnect that was asked for.
    EXPECT_EQ(heard(3), (std::vector{ProxyStatus::enabling, ProxyStatus::running, ProxyStatus::stopped}));
}

// A disconnect, the backend's answer and the core's end on three threads: whichever order they
// take, the module ends stopped with no core left.
TEST_F(ProxyModuleTest, ADisconnectRacingTheAnswerAndATerminationEndsStoppedWithNoCore) {
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(round);
        start();
        // Taken before the threads start, so the answer goes to this round's request.
        const auto request = access_->requests().size() - 1;
        std::thread answering([&] { answer(request); });
        std::thread disconnecting([&] { module_->disconnect(nullptr); });
        std::thread ending([&] {
            // In the first round there may be no run yet. In later rounds the newest run may still
            // be that of an earlier round, in which case this is a late termination.
            if (runner_->runCount() > 0) runner_->end(runner_->runCount() - 1, 15);
        });
        answering.join();
        disconnecting.join();
        ending.join();
        // After the joins no thread of the round is left, and the second lets a pending
        // confirmation or disconnect finish before the next start.
        clock_.advance(1s);
        EXPECT_TRUE(reaches(ProxyStatus::stopped));
        // A core launched by an answer that lost the race against the disconnect would still be
        // held here.
        EXPECT_FALSE(runner_->holdsCore());
    }
}

// Uses no fixture, so no module or virtual clock exists in the parent. Each statement runs in a
// child process, and its error output must match the given text, which ties the stop to the
// missing part.
TEST(ProxyModuleDeathTest, AContextWithoutItsPartsStopsTheProgram) {
    const auto access = std::make_shared<FakeServerAccess>();
    EXPECT_DEATH((void)ProxyModule::create({.serverAccessor = access, .networkErrorHandler = nullptr}),
                 "networkErrorHandler is missing");
    EXPECT_DEATH((void)ProxyModule::create({.serverAccessor = nullptr,
                                            .networkErrorHandler = tessary::NetworkErrorHandler::create()}),
                 "serverAccessor is missing");
}

}  // namespace
}  // namespace sorvex::test
