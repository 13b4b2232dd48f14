/*
 * Checks how a support views manager turns connectivity writes and update checks into calls on its
 * presenter and analytics events. Test doubles record those calls as strings or counts, so a test
 * can compare a whole sequence, including repeats. The fixture wires a presenter and analytics
 * into a fresh manager, while an updater is set by the tests that need one. Ownership is tested
 * too, by dropping references and watching weak pointers, as is the rule that the manager is used
 * on the main thread.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "facetta/AlertBanner.h"
#include "facetta/CoreEvent.h"
#include "facetta/Localized.h"
#include "facetta/SupportViewsManager.h"
#include "facetta/SupportViewsPresenter.h"
#include "facetta/UpdateChecking.h"
#include "facetta_testing/RecordingAnalytics.h"
#include "testbed/LogCapture.h"
#include "testbed/ScopedHome.h"

namespace {

using facetta::CoreEvent;
using facetta::SupportViewsManager;

class RecordingPresenter : public facetta::SupportViewsPresenter {
public:
    void showAlertBanner(const QString& message, const std::optional<QString>& buttonTitle,
                         std::function<void()> action) override {
        // The suffixes show which optional parts were passed. A plain "banner " plus title, as the
        // offline test expects, means neither a button title nor an action was given.
        calls.push_back("banner " + message.toStdString() + (buttonTitle ? " button" : "") +
                        (action ? " action" : ""));
    }
    void hideAlertBanner() override { calls.push_back("hide banner"); }
    void hideUpdate() override { calls.push_back("hide update"); }
    void showUpdate(std::function<void()> action) override {
        calls.push_back("show update");
        updateAction = std::move(action);
    }
    void presentConfirmationSheet(const QString&, const QString&, const std::optional<QString>&,
                                  std::function<void()>, std::function<void()>) override {
        calls.push_back("sheet");
    }
    void presentSheet(std::shared_ptr<pantrel::ViewController>) override { calls.push_back("sheet"); }

    std::vector<std::string> calls;
    std::function<void()> updateAction;
};

class FakeUpdater : public facetta::UpdateChecking {
public:
    FakeUpdater(bool available, std::shared_ptr<facetta_testing::RecordingAnalytics> analytics)
        : available_(available), analytics_(std::move(analytics)) {}
    bool isUpdateAvailable() const override { return available_; }
    void checkForUpdates() override {
        ++checks;
        // The event follows the check: none is recorded yet.
        eventsAtCheck = analytics_->events().size();
    }
    int checks = 0;
    // Number of events already recorded when the check ran, which lets a test prove the order of
    // check and event.
    std::size_t eventsAtCheck = 0;

private:
    bool available_;
    std::shared_ptr<facetta_testing::RecordingAnalytics> analytics_;
};

class SupportViewsManagerTest : public ::testing::Test {
protected:
    SupportViewsManagerTest() {
        manager->setSupportViewsPresenter(presenter);
        manager->setAnalyticsManager(analytics);
    }

    // Declared before the manager, so both are in place when it is created and are destroyed after
    // the fixture's own reference to it.
    testbed::ScopedHome home;
    testbed::LogCapture log;
    std::shared_ptr<SupportViewsManager> manager = SupportViewsManager::create();
    std::shared_ptr<RecordingPresenter> presenter = std::make_shared<RecordingPresenter>();
    std::shared_ptr<facetta_testing::RecordingAnalytics> analytics =
        std::make_shared<facetta_testing::RecordingAnalytics>();
};

TEST_F(SupportViewsManagerTest, TheBannerFollowsEveryOnlineWrite) {
    const auto offline = facetta::localized("banner.connecting.title").toStdString();
    EXPECT_EQ(facetta::titles(facetta::AlertBanner::offline),
              std::make_pair(facetta::localized("banner.connecting.title"), QString()));
    // If the lookup merely gave back its key, the banner comparison below would pass without a
    // real title.
    EXPECT_NE(offline, "banner.connecting.title");
    manager->setIsOnline(false);
    manager->setIsOnline(true);
    manager->setIsOnline(true);
    EXPECT_EQ(presenter->calls,
              (std::vector<std::string>{"banner " + offline, "hide banner", "hide banner"}));
    // Three writes were made, two of them online, and both log the line: the repeated online write
    // is not filtered out as unchanged.
    EXPECT_EQ(log.lines("[SupportViewsManager]: Present banner: empty").size(), 2u);

    // Drops the owning reference, so the offline write has no presenter to reach. The one attached
    // afterwards gets no replay of it.
    presenter.reset();
    manager->setIsOnline(false);
    const auto later = std::make_shared<RecordingPresenter>();
    manager->setSupportViewsPresenter(later);
    EXPECT_TRUE(later->calls.empty()) << "nothing is remembered without a presenter";
}

TEST_F(SupportViewsManagerTest, TheUpdateButtonFollowsTheUpdater) {
    // With no updater set, nothing is called, not even a hide.
    manager->validateUpdate();
    EXPECT_TRUE(presenter->calls.empty());

    manager->setUpdater(std::make_shared<FakeUpdater>(false, analytics));
    manager->validateUpdate();
    EXPECT_EQ(presenter->calls, std::vector<std::string>{"hide update"});
    EXPECT_TRUE(analytics->events().empty());

    const auto updater = std::make_shared<FakeUpdater>(true, analytics);
    manager->setUpdater(updater);
    presenter->calls.clear();
    manager->validateUpdate();
    EXPECT_EQ(presenter->calls, std::vector<std::string>{"show update"});
    EXPECT_EQ(analytics->events(), std::vector{CoreEvent::updateShown()});
    ASSERT_TRUE(presenter->updateAction);
    presenter->updateAction();
    EXPECT_EQ(updater->checks, 1);
    // The one event is updateShown from validateUpdate(). The click is recorded after
    // checkForUpdates() returns, which brings the list to two.
    EXPECT_EQ(updater->eventsAtCheck, 1u);
    EXPECT_EQ(analytics->events(), (std::vector{CoreEvent::updateShown(), CoreEvent::updateClick()}));
}

TEST_F(SupportViewsManagerTest, TheUpdateActionKeepsTheManagerButTheManagerNotThePresenter) {
    manager->setUpdater(std::make_shared<FakeUpdater>(true, analytics));
    manager->validateUpdate();
    std::weak_ptr<SupportViewsManager> weakManager = manager;
    manager.reset();
    // The fixture's reference is gone, so what keeps the manager alive is the action stored in the
    // presenter.
    EXPECT_FALSE(weakManager.expired());
    presenter->updateAction();
    EXPECT_EQ(analytics->events().back(), CoreEvent::updateClick());
    std::weak_ptr<RecordingPresenter> weakPresenter = presenter;
    // Moved out so that the manager outlives the presenter. The presenter expiring while the
    // manager still exists shows that the manager does not own it; otherwise the two would form a
    // cycle through the stored action.
    auto action = std::move(presenter->updateAction);
    presenter.reset();
    EXPECT_TRUE(weakPresenter.expired());
    action = {};
    EXPECT_TRUE(weakManager.expired());
}

TEST(SupportViewsManagerDeathTest, StopsOffTheMainThread) {
    // This style runs the test binary again for the death check instead of continuing in a plain
    // fork, which matters because the statement starts a thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto manager = SupportViewsManager::create();
    EXPECT_DEATH(std::thread([&] { manager->setIsOnline(false); }).join(),
                 "off the main thread: SupportViewsManager");
}

}  // namespace
