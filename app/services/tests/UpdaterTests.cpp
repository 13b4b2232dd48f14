/*
 * Drives Updater against a framework that records its calls as short strings, so a test can
 * compare the exact order of feed changes and checks. Time is virtual: callsAfter moves the clock,
 * drains the main loop and hands back what was called. The tests play the framework's part by
 * calling the updater's callbacks themselves, for instance updaterDidAbort for a feed that failed.
 * They cover the move between links, the delayed retry, the skipped version and what the delegate
 * is told.
 */
#include <gtest/gtest.h>

#include "facetta/ApplicationPreferences.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/dispatch/ScopedVirtualClock.h"
#include "platform_update_testing/RecordingUpdateFramework.h"
#include "tavrin/Updater.h"
#include "testbed/ScopedHome.h"

namespace tavrin {
namespace {

using platform_update_testing::RecordingUpdateFramework;

// Keeps each value in order, so a test sees how often the delegate was told as well as what.
struct AvailabilityRecorder final : UpdaterDelegate {
    void updaterDidChangeUpdateAvailability(Updater&, bool available) override { told.push_back(available); }
    std::vector<bool> told;
};

class UpdaterTest : public ::testing::Test {
protected:
    UpdaterTest() { platform::UserDefaults::resetForTesting(); }
    ~UpdaterTest() override {
        // Drained here, while the members still exist, so that blocks left in the queue do not run
        // during a later test.
        platform::MainLoop::drain();
        platform::UserDefaults::resetForTesting();
    }

    std::shared_ptr<Updater> makeUpdater() {
        auto updater =
            Updater::create(preferences_, "918493", "https://bundled.tavrin.test/",
                            [this](std::weak_ptr<platform::UpdateFrameworkDelegate>) { return framework_; });
        updater->setDelegate(recorder_);
        return updater;
    }
    // Applies the links and forgets the calls that made.
    void applyLinks(Updater& updater, std::vector<std::string> links) {
        updater.setUpdateLinks(std::move(links));
        platform::MainLoop::drain();
        // Applying links sets a feed and starts a silent check; both are dropped so that a test
        // sees just its own calls.
        framework_->calls.clear();
    }
    // Returns the calls recorded since the list was last emptied and empties it again, so
    // successive calls do not overlap.
    std::vector<std::string> callsAfter(platform::DispatchDuration delay) {
        clock_.advance(delay);
        platform::MainLoop::drain();
        return std::exchange(framework_->calls, {});
    }

    // Declared before the preferences, so the scoped home is in place when they are built.
    testbed::ScopedHome home_;
    platform::ScopedVirtualClock clock_;
    std::shared_ptr<facetta::ApplicationPreferences> preferences_ =
        std::make_shared<facetta::ApplicationPreferences>();
    std::shared_ptr<RecordingUpdateFramework> framework_ = std::make_shared<RecordingUpdateFramework>();
    std::shared_ptr<AvailabilityRecorder> recorder_ = std::make_shared<AvailabilityRecorder>();
    const platform::Error error_{"SUSparkleErrorDomain", 2001, "The feed could not be read"};
};

TEST_F(UpdaterTest, ApplyingLinksGoesBackToTheFirstBeforeTheQueuedBlockRunsThenProbesSilently) {
    auto updater = makeUpdater();
    applyLinks(*updater, {"https://a.tavrin.test/", "https://b.tavrin.test/"});
    updater->updaterDidAbort(error_);
    ASSERT_EQ(updater->currentLink(), 1);
    framework_->calls.clear();
    // Lets the retry run, which clears loopEnabled_; with it still set, the new links would change
    // the feed without a probe.
    callsAfter(Updater::kRetryDelay);

    updater->setUpdateLinks({"https://c.tavrin.test/"});
    // The index is back at 0 before the loop is drained, while the framework has not been called
    // yet.
    EXPECT_EQ(updater->currentLink(), 0);
    EXPECT_TRUE(framework_->calls.empty());
    platform::MainLoop::drain();
    EXPECT_EQ(framework_->calls,
              (std::vector<std::string>{"feed https://c.tavrin.test/appcast.xml", "information"}));
    EXPECT_EQ(updater->loopType(), Updater::LoopType::checkInformation);
}

// Each row: the kind of check running, the links, and the calls the 3-second retry makes.
TEST_F(UpdaterTest, FailedFeedMovesToTheNextAfterThreeSecondsWithTheSameKindOfCheck) {
    struct Case {
        const char* name;
        std::function<void(Updater&)> startCheck;
        std::vector<std::string> retryCalls;
        Updater::LoopType loopTypeAfter;
    };
    const Case cases[] = {
        {"silent check",
         [](Updater& u) { u.checkUpdateInformation(); },
         {"information"},
         Updater::LoopType::autoupdate},
        {"user's check", [](Updater& u) { u.checkForUpdates(); }, {"user"}, Updater::LoopType::autoupdate},
        // A scheduled background check whose retry reaches the last link becomes a visible one.
        {"background check", [](Updater&) {}, {"user"}, Updater::LoopType::autoupdate},
    };
    // Each row has its own updater; the recording framework and the clock carry over from row to
    // row.
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        auto updater = makeUpdater();
        applyLinks(*updater, {"https://a.tavrin.test/", "https://b.tavrin.test/"});
        if (std::string(item.name) == "background check") {
            // The links' silent probe failed on both links: the loop is back to the scheduled kind.
            updater->updaterDidAbort(error_);
            callsAfter(Updater::kRetryDelay);
            updater->updaterDidAbort(error_);
            ASSERT_EQ(updater->loopType(), Updater::LoopType::autoupdate);
            ASSERT_EQ(updater->currentLink(), 0);
        }
        item.startCheck(*updater);
        // Drops the calls of the check that was just started, so the feed change made by the abort
        // stands alone.
        framework_->calls.clear();
        updater->updaterDidAbort(error_);
        EXPECT_TRUE(updater->loopEnabled());
        EXPECT_EQ(std::exchange(framework_->calls, {}),
                  (std::vector<std::string>{"feed https://b.tavrin.test/appcast.xml"}));
        // One millisecond short of the delay nothing may happen; the next line adds that
        // millisecond and the retry is due.
        EXPECT_TRUE(callsAfter(Updater::kRetryDelay - std::chrono::milliseconds(1)).empty());
        EXPECT_EQ(callsAfter(std::chrono::milliseconds(1)), item.retryCalls);
        EXPECT_FALSE(updater->loopEnabled());
        EXPECT_EQ(updater->loopType(), item.loopTypeAfter);
    }
}

TEST_F(UpdaterTest, OneFailingLinkGoesBackToItAndSchedulesNoRetry) {
    auto updater = makeUpdater();
    applyLinks(*updater, {"https://a.tavrin.test/"});
    // The index goes from 0 to 1, which equals the number of links, so it wraps to 0 and the round
    // ends.
    updater->updaterDidAbort(error_);
    EXPECT_EQ(updater->currentLink(), 0);
    EXPECT_FALSE(updater->loopEnabled());
    EXPECT_TRUE(callsAfter(std::chrono::seconds(10)).empty());
}

TEST_F(UpdaterTest, LinksSetWhileARetryIsPendingChangeTheFeedButStartNoCheck) {
    auto updater = makeUpdater();
    applyLinks(*updater, {"https://a.tavrin.test/", "https://b.tavrin.test/"});
    updater->updaterDidAbort(error_);
    framework_->calls.clear();
    updater->setUpdateLinks({"https://c.tavrin.test/"});
    platform::MainLoop::drain();
    // The feed moves to the new link, but no "information" follows as it would without a pending
    // retry.
    EXPECT_EQ(framework_->calls, (std::vector<std::string>{"feed https://c.tavrin.test/appcast.xml"}));
    updater->checkForUpdates();  // refused too while the retry is pending
    EXPECT_EQ(framework_->calls.size(), 1u);
    // Lets the pending retry run its course; its calls are not checked.
    callsAfter(Updater::kRetryDelay);
}

TEST_F(UpdaterTest, UsersCheckReadsTheCurrentFeedNeverALocalFile) {
    auto updater = makeUpdater();
    // No links were set, so the bundled one is used, and its feed is set before the check starts.
    updater->checkForUpdates();
    EXPECT_EQ(framework_->calls,
              (std::vector<std::string>{"feed https://bundled.tavrin.test/appcast.xml", "user"}));
    EXPECT_EQ(updater->loopType(), Updater::LoopType::userInitiated);
}

TEST_F(UpdaterTest, SkippingTheOfferedVersionProbesOnceUntilTheSkippedVersionChangesAgain) {
    auto updater = makeUpdater();
    updater->updateDriverDidFinish();
    // The skipped version is still the one read when the updater was made, so finishing starts no
    // probe.
    EXPECT_TRUE(framework_->calls.empty());
    preferences_->setUpdateSkippedVersion("3.1");
    updater->updateDriverDidFinish();
    // The second finish finds the version already remembered, which leaves a single probe in the
    // list.
    updater->updateDriverDidFinish();
    EXPECT_EQ(framework_->calls, (std::vector<std::string>{"information"}));
}

TEST_F(UpdaterTest, ResultsReachTheDelegateAndInstallingRecordsTheOldVersion) {
    auto updater = makeUpdater();
    updater->updaterDidFindValidUpdate();
    EXPECT_TRUE(updater->isUpdateAvailable());
    updater->updaterDidNotFindUpdate();
    EXPECT_FALSE(updater->isUpdateAvailable());
    EXPECT_EQ(recorder_->told, (std::vector<bool>{true, false}));
    updater->updaterWillInstallUpdate();
    // The old version is the build number that makeUpdater passed in.
    EXPECT_EQ(preferences_->oldVersion(), "918493");
}

}  // namespace
}  // namespace tavrin
