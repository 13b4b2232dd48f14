/*
 * Tests the application delegate's launch, quit, file opening and reopening against recording
 * fakes. The launch steps, engine, screens and desktop write to one journal, so a single
 * comparison checks the order of calls across them. Work queued for the main thread runs only when
 * a test drains the main loop, and time moves only when it advances the virtual clock. That lets
 * the tests look at the state between two steps.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ApplicationControllerFakes.h"
#include "facetta/ApplicationPreferences.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/dispatch/ScopedVirtualClock.h"
#include "tavrin/AppDelegate.h"
#include "tavrin/ApplicationController.h"
#include "tavrin/LaunchSteps.h"
#include "testbed/ScopedHome.h"

namespace tavrin {
namespace {

using namespace tavrin::testing;
using tessary::ConnectionState;

// Writes each step down instead of performing it. The controller comes from a factory, so it is
// built when the delegate asks for it and not when the fixture is set up.
class RecordingLaunchSteps : public LaunchSteps {
public:
    RecordingLaunchSteps(Journal& journal,
                         std::function<std::shared_ptr<ApplicationController>()> makeController)
        : journal_(journal), makeController_(std::move(makeController)) {}

    // Answered without a journal entry, so a visibility query does not disturb the expected
    // sequences.
    bool windowVisible = true;
    std::function<void()> analyticsStarted;

    void setToolTipDelay() override { journal_.push_back("toolTipDelay"); }
    std::shared_ptr<ApplicationController> makeApplicationController() override {
        journal_.push_back("applicationController");
        return makeController_();
    }
    void registerSchemeHandler() override { journal_.push_back("registerScheme"); }
    void startLogging() override { journal_.push_back("startLogging"); }
    void startReportClients() override { journal_.push_back("reportClients"); }
    void configureInterface() override { journal_.push_back("configureInterface"); }
    void offerEveryProtocol() override { journal_.push_back("offerEveryProtocol"); }
    void startAnalytics(std::function<void()> started) override {
        journal_.push_back("startAnalytics");
        // Kept and not run, so the test decides when analytics has started and on which thread.
        analyticsStarted = std::move(started);
    }
    void setupFonts() override { journal_.push_back("fonts"); }
    void addCheckForUpdatesItem() override { journal_.push_back("checkForUpdatesItem"); }
    bool hasVisibleWindow() const override { return windowVisible; }
    void showMainWindow() override { journal_.push_back("showMainWindow"); }
    void claimSchemeIfUnset() override { journal_.push_back("claimScheme"); }
    void unregisterSchemeHandler() override { journal_.push_back("unregisterScheme"); }
    void quit() override { journal_.push_back("quit"); }

private:
    Journal& journal_;
    std::function<std::shared_ptr<ApplicationController>()> makeController_;
};

class AppDelegateTest : public ::testing::Test {
protected:
    AppDelegateTest() {
        // The members, the delegate among them, are built before this body runs. The controller is
        // not, since willFinishLaunching makes it, so it starts from these settings.
        platform::UserDefaults::resetForTesting();
        facetta::ApplicationPreferences().setIsOnboardingPresented(true);
        platform::MainLoop::drain();
    }
    ~AppDelegateTest() override {
        // The delegate goes first and the queue is drained after it, while the journal and the
        // fakes that queued blocks may use still exist.
        delegate_.reset();
        platform::MainLoop::drain();
        platform::UserDefaults::resetForTesting();
    }

    testbed::ScopedHome home_;
    platform::ScopedVirtualClock clock_;
    // Declared ahead of the engine and the steps, which keep a reference to it and so must be
    // destroyed before it.
    Journal journal_;
    std::shared_ptr<FakeEngine> engine_ = std::make_shared<FakeEngine>(journal_);
    std::shared_ptr<RecordingLaunchSteps> steps_ = std::make_shared<RecordingLaunchSteps>(journal_, [this] {
        // Each controller made here shares the fixture's engine, but gets new screens and a new
        // desktop that write to the same journal.
        return ApplicationController::create({.engine = engine_,
                                              .screens = std::make_shared<RecordingScreens>(journal_),
                                              .desktop = std::make_shared<RecordingDesktop>(journal_),
                                              .analytics = {},
                                              .makeLocationLookup = {},
                                              .buildNumber = "1",
                                              .updater = {}});
    });
    std::shared_ptr<AppDelegate> delegate_ = AppDelegate::create(steps_);
};

TEST_F(AppDelegateTest, TheLaunchStepsRunInOrderAndTheControllerStartsOnlyOnceAnalyticsHasStarted) {
    delegate_->willFinishLaunching();
    EXPECT_EQ(journal_,
              (Journal{"toolTipDelay", "fonts", "applicationController", "registerScheme", "startLogging"}));
    ASSERT_NE(delegate_->entitiesController(), nullptr);

    journal_.clear();
    delegate_->didFinishLaunching();
    platform::MainLoop::drain();
    // The drain above shows that nothing is waiting in the queue either: no engine or screen entry
    // may appear before analytics has started.
    EXPECT_EQ(journal_, (Journal{"reportClients", "configureInterface", "offerEveryProtocol",
                                 "startAnalytics", "checkForUpdatesItem"}));

    journal_.clear();
    // Runs the callback on another thread, as an analytics library might. The join makes it finish
    // before the journal is read.
    std::thread(steps_->analyticsStarted).join();
    // The observer is set directly on the calling thread, while the user reload and the first
    // screen wait for the main queue.
    EXPECT_EQ(journal_, Journal{"engine.setObserver"});
    platform::MainLoop::drain();
    // The number is the start mode's integer value, written by the recording screens.
    EXPECT_EQ(journal_, (Journal{"engine.setObserver", "engine.reloadUser", "screens.start 0"}));
}

TEST_F(AppDelegateTest, QuittingWaitsForAnActiveConnectionToEndButNoLongerThanTheBound) {
    using S = ConnectionState;
    // beforeEnd is the journal once the quit requests are handled but no disconnection has ended.
    // Only the connecting and connected states start a disconnection; the other two quit at once.
    const struct {
        const char* name;
        S state;
        bool disconnectEnds;
        Journal beforeEnd;
    } cases[] = {
        {"disconnected", S::disconnected, true, {"quit"}},
        {"disconnecting", S::disconnecting, true, {"quit"}},
        {"connecting", S::connecting, true, {"engine.disconnect"}},
        {"connected", S::connected, true, {"engine.disconnect"}},
        {"connected, the disconnection never ends", S::connected, false, {"engine.disconnect"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new delegate per case, because one that has been asked to quit would carry that over
        // into the next case.
        delegate_ = AppDelegate::create(steps_);
        delegate_->willFinishLaunching();
        engine_->state = c.state;
        // The engine outlives the case, so completions held for the previous delegate are dropped
        // here.
        engine_->heldDisconnects.clear();
        journal_.clear();

        delegate_->requestQuit();
        // The second request must change nothing: beforeEnd lists one disconnection or one quit,
        // never two.
        delegate_->requestQuit();
        platform::MainLoop::drain();
        EXPECT_EQ(journal_, c.beforeEnd);
        if (c.disconnectEnds) {
            for (auto& completion : engine_->heldDisconnects) completion();
            platform::MainLoop::drain();
        } else {
            // One millisecond short of the bound, the program must still be waiting for the
            // disconnection.
            clock_.advance(AppDelegate::kQuitBound - std::chrono::milliseconds(1));
            platform::MainLoop::drain();
            EXPECT_EQ(journal_, c.beforeEnd);
        }
        // The bound passes too: the program quits exactly once.
        clock_.advance(AppDelegate::kQuitBound);
        platform::MainLoop::drain();
        // Counts over the whole case, so a bound firing after the disconnection has already ended
        // would show up as a second quit.
        EXPECT_EQ(std::count(journal_.begin(), journal_.end(), "quit"), 1);
    }
}

TEST_F(AppDelegateTest, OnlyADomainFileHandedToTheProgramIsKept) {
    const auto folder = home_.root() / "handed";
    std::filesystem::create_directories(folder);
    // The kept copy has a fixed name, whatever the handed file was called.
    const auto kept = home_.dataHome() / "tavrin" / "domain.morvik";
    const struct {
        const char* name;
        std::string file;
        std::string contents;
        bool answer;
    } cases[] = {
        {"another extension", "notes.txt", "hello", false},
        {"no extension", "morvik", "hello", false},
        {"a domain file", "corporate.morvik", "domains", true},
        {"too large", "large.morvik", std::string(2 << 20, 'x'), false},
    };
    // Carries the last accepted contents from case to case. It is empty for the first two, and for
    // the oversized file, 2 << 20 or 2,097,152 bytes, it is still "domains", so a refused file
    // must leave the earlier copy alone.
    std::string keptContents;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(folder / c.file) << c.contents;
        EXPECT_EQ(delegate_->openFile(folder / c.file), c.answer);
        if (c.answer) keptContents = c.contents;
        std::string contents;
        // A missing copy leaves contents empty, which matches keptContents until a file is
        // accepted. One line is enough, as the accepted text has no line break.
        if (std::ifstream file(kept); file) std::getline(file, contents);
        EXPECT_EQ(contents, keptContents);
    }
}

TEST_F(AppDelegateTest, ReopenShowsTheWindowOnlyWhenNoneIsVisibleAndActivationOnlyClaimsAnUnsetScheme) {
    for (const bool visible : {true, false}) {
        journal_.clear();
        steps_->windowVisible = visible;
        // The answer is true in both cases; only the journal tells whether the window was shown.
        EXPECT_TRUE(delegate_->shouldHandleReopen());
        EXPECT_EQ(journal_, visible ? Journal{} : Journal{"showMainWindow"});
    }
    journal_.clear();
    delegate_->didBecomeActive();
    delegate_->willTerminate();
    EXPECT_EQ(journal_, (Journal{"claimScheme", "unregisterScheme"}));
}

}  // namespace
}  // namespace tavrin
