#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ApplicationControllerFakes.h"
#include "codrel/ErrorResponse.h"
#include "facetta/ApplicationPreferences.h"
#include "parlon/NetworkError.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/dispatch/ScopedVirtualClock.h"
#include "platform/update/UpdateFramework.h"
#include "platform/urlsession/URLError.h"
#include "platform_update_testing/RecordingUpdateFramework.h"
#include "tavrin/ApplicationController.h"
#include "tavrin/FootprintStorage.h"
#include "tavrin/Updater.h"
#include "tavrin/Watchman.h"
#include "testbed/ScopedHome.h"

namespace tavrin {
namespace {

using facetta::CoreEvent;
using tessary::ConnectionState;
using Key = settora::PreferenceKey;
using namespace tavrin::testing;

class ApplicationControllerTest : public ::testing::Test {
public:  // the cases' tables drive the fixture
    ApplicationControllerTest() {
        platform::UserDefaults::resetForTesting();
        platform::MainLoop::drain();
    }
    ~ApplicationControllerTest() override {
        controller_.reset();
        platform::MainLoop::drain();
        platform::UserDefaults::resetForTesting();
    }

    std::shared_ptr<ApplicationController> make(std::string build = "918493") {
        return ApplicationController::create({.engine = engine_,
                                              .screens = screens_,
                                              .desktop = desktop_,
                                              .analytics = analytics_,
                                              .makeLocationLookup =
                                                  [this] {
                                                      ++lookupsMade_;
                                                      return std::make_shared<CountingLookup>();
                                                  },
                                              .buildNumber = std::move(build),
                                              .updater = updater_});
    }

    // Started, launched and signed in, with the journal emptied.
    void signIn() {
        engine_->loaded = false;
        facetta::ApplicationPreferences().setIsOnboardingPresented(true);
        controller_->start();
        platform::MainLoop::drain();
        controller_->userAvailabilityDidChange(true);
        engine_->heldLoad(true);
        engine_->loaded = true;
        platform::MainLoop::drain();
        journal_.clear();
    }

    // A state as the communicator reports it, with the connection attempt it belongs to.
    struct Report {
        Report(ConnectionState::Case state, std::uint64_t attempt = 1)
            : state(state), attempt(attempt) {}  // NOLINT
        ConnectionState state;
        std::uint64_t attempt;
    };

    // The connection goes through these states as the communicator reports them.
    void report(std::initializer_list<Report> reports) {
        for (const auto& reported : reports) {
            engine_->state = reported.state;
            controller_->connectionStateDidChange(reported.state, reported.attempt);
            platform::MainLoop::drain();
        }
    }

    void runDisconnects() {
        auto held = std::move(engine_->heldDisconnects);
        engine_->heldDisconnects.clear();
        for (auto& completion : held) completion();
        platform::MainLoop::drain();
    }

    testbed::ScopedHome home_;
    platform::ScopedVirtualClock clock_;
    Journal journal_;
    std::shared_ptr<FakeEngine> engine_ = std::make_shared<FakeEngine>(journal_);
    std::shared_ptr<RecordingScreens> screens_ = std::make_shared<RecordingScreens>(journal_);
    std::shared_ptr<RecordingDesktop> desktop_ = std::make_shared<RecordingDesktop>(journal_);
    std::shared_ptr<RecordingAnalytics> analytics_ = std::make_shared<RecordingAnalytics>();
    int lookupsMade_ = 0;
    std::shared_ptr<Updater> updater_;
    std::shared_ptr<ApplicationController> controller_ = make();
};

TEST_F(ApplicationControllerTest, TheLaunchShowsWhatTheWayOfStartingAsks) {
    const struct {
        const char* name;
        bool onboardingPresented;
        bool byAgent;
        bool statusIcon;
        std::vector<CoreEvent> events;
        Journal journal;
    } cases[] = {
        {"normal launch",
         true,
         false,
         true,
         {CoreEvent::sessionStart(false)},
         {"engine.setObserver", "engine.reloadUser", "screens.start 0"}},
        {"by the login item",
         true,
         true,
         true,
         {CoreEvent::sessionStart(true)},
         {"engine.setObserver", "desktop.makeAccessory", "engine.reloadUser", "screens.start 1"}},
        {"by the login item without a tray host",
         true,
         true,
         false,
         {CoreEvent::sessionStart(true)},
         {"engine.setObserver", "engine.reloadUser", "screens.start 0"}},
        {"first launch",
         false,
         true,
         true,
         {CoreEvent::firstLaunch()},
         {"engine.setObserver", "desktop.openThankYouPage"}},
    };
    std::vector<std::shared_ptr<ApplicationController>> controllers;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        journal_.clear();
        analytics_->events.clear();
        facetta::ApplicationPreferences().setIsOnboardingPresented(c.onboardingPresented);
        desktop_->byAgent = c.byAgent;
        desktop_->statusIcon = c.statusIcon;
        const auto controller = controllers.emplace_back(make());
        std::thread([&] { controller->start(); }).join();
        EXPECT_EQ(journal_, Journal{"engine.setObserver"});
        platform::MainLoop::drain();
        EXPECT_EQ(journal_, c.journal);
        EXPECT_EQ(analytics_->events, c.events);
    }
    // The onboarding comes two seconds after the launch step, not before.
    clock_.advance(ApplicationController::kOnboardingDelay - std::chrono::milliseconds(1));
    platform::MainLoop::drain();
    EXPECT_EQ(journal_.back(), "desktop.openThankYouPage");
    clock_.advance(std::chrono::milliseconds(1));
    platform::MainLoop::drain();
    EXPECT_EQ(journal_.back(), "screens.start 2");
}

TEST_F(ApplicationControllerTest, AnUpdateIsReportedOnceWithTheVersionItCameFrom) {
    const struct {
        const char* name;
        std::optional<std::string> stored;
        std::vector<CoreEvent> events;
        std::optional<std::string> storedAfter;
    } cases[] = {
        {"nothing stored", std::nullopt, {}, std::nullopt},
        {"same build", "918493", {}, "918493"},
        {"older build", "918400", {CoreEvent::updateFrom("918400")}, "918493"},
    };
    // A later launch: the first one's onboarding would wait on a timer.
    facetta::ApplicationPreferences().setIsOnboardingPresented(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        analytics_->events.clear();
        facetta::ApplicationPreferences().setOldVersion(c.stored);
        const auto controller = make("918493");
        // Nothing before the start: until then the analytics back-ends do not run.
        EXPECT_TRUE(analytics_->events.empty());
        EXPECT_EQ(facetta::ApplicationPreferences().oldVersion(), c.stored);
        controller->start();
        platform::MainLoop::drain();
        std::erase_if(analytics_->events,
                      [](const CoreEvent& event) { return event.name() != CoreEvent::updateFrom("").name(); });
        EXPECT_EQ(analytics_->events, c.events);
        EXPECT_EQ(facetta::ApplicationPreferences().oldVersion(), c.storedAfter);
    }
}

TEST_F(ApplicationControllerTest, AUserLoadsTheEngineThenSetsUpTheSignedInInterfaceInOrder) {
    facetta::ApplicationPreferences().setIsOnboardingPresented(true);
    controller_->start();
    platform::MainLoop::drain();
    journal_.clear();
    analytics_->events.clear();
    engine_->currentSettings->shouldLaunchOnStartup = true;
    engine_->currentSettings->currentLocation = "de";

    controller_->userAvailabilityDidChange(true);
    EXPECT_EQ(journal_, (Journal{"screens.showLoading", "engine.load"}));
    EXPECT_EQ(analytics_->events, std::vector<CoreEvent>{CoreEvent::userLoaded()});
    journal_.clear();
    std::thread([&] { engine_->heldLoad(true); }).join();
    EXPECT_TRUE(journal_.empty());
    engine_->loaded = true;
    platform::MainLoop::drain();
    EXPECT_EQ(journal_, (Journal{"engine.observe", "screens.showSignedIn", "engine.setAgreementDelegate",
                                 "screens.setupLocationButton", "engine.quality de",
                                 "screens.setupQuality shown", "screens.update disconnected",
                                 "desktop.addAgent", "engine.findIP", "screens.setupIP 203.0.113.9"}));
    EXPECT_EQ(engine_->agreementDelegate.lock(), screens_->agreement);
    EXPECT_EQ(screens_->locationLabels.back(), (LocationLabel{"Germany", "Frankfurt", {}}));

    // Already loaded: a user notice changes nothing but the event.
    journal_.clear();
    controller_->userAvailabilityDidChange(true);
    EXPECT_TRUE(journal_.empty());

    // A load that finds no user leads to the signed-out state.
    engine_->loaded = false;
    engine_->communicator = false;
    controller_->userAvailabilityDidChange(true);
    engine_->heldLoad(false);
    platform::MainLoop::drain();
    EXPECT_EQ(journal_[2], "engine.stopObserving");
}

TEST_F(ApplicationControllerTest, TheSignedInUserBringsTheBackendsFeedAddressesOnTheMainQueue) {
    const auto framework = std::make_shared<platform_update_testing::RecordingUpdateFramework>();
    updater_ = Updater::create(
        std::make_shared<facetta::ApplicationPreferences>(), "918493", "https://bundled.tavrin.test/",
        [framework](std::weak_ptr<platform::UpdateFrameworkDelegate>) { return framework; });
    controller_ = make();
    const auto bundled = updater_->updateLinks();
    signIn();
    EXPECT_EQ(framework->calls, std::vector<std::string>{"information"});
    ASSERT_TRUE(engine_->heldUpdateLinks);

    // Nothing from the backend, or an empty list, keeps the feeds the updater has.
    for (const auto& answer :
         {std::optional<std::vector<std::string>>(), std::optional(std::vector<std::string>{})}) {
        engine_->heldUpdateLinks(answer);
        platform::MainLoop::drain();
        EXPECT_EQ(updater_->updateLinks(), bundled);
    }

    framework->calls.clear();
    std::thread([&] {
        engine_->heldUpdateLinks(std::vector<std::string>{"https://feeds.tavrin.test/"});
    }).join();
    EXPECT_EQ(updater_->updateLinks(), bundled);
    platform::MainLoop::drain();
    EXPECT_EQ(updater_->updateLinks(), std::vector<std::string>{"https://feeds.tavrin.test/"});
    EXPECT_EQ(framework->calls,
              (std::vector<std::string>{"feed https://feeds.tavrin.test/appcast.xml", "information"}));
}

TEST_F(ApplicationControllerTest, SigningOutDisconnectsFirstThenStopsObservingThenTheInterfaceThenTheEngine) {
    signIn();
    engine_->state = ConnectionState::connected;
    controller_->userAvailabilityDidChange(false);
    platform::MainLoop::drain();
    EXPECT_EQ(journal_, Journal{"engine.disconnect"});
    engine_->state = ConnectionState::disconnected;
    runDisconnects();
    EXPECT_EQ(journal_, (Journal{"engine.disconnect", "engine.stopObserving", "screens.showSignedOut",
                                 "engine.invalidate", "screens.update disconnected"}));
    // The crash reports' trail tells both under the account's category.
    const auto footprints = Watchman::shared()->footprintStorage()->footprints();
    ASSERT_GE(footprints.size(), 2u);
    EXPECT_TRUE(footprints[0].ends_with("<auth>: \"User Signed Out\"")) << footprints[0];
    EXPECT_TRUE(footprints[1].ends_with("<auth>: \"User Signed In\"")) << footprints[1];
}

TEST_F(ApplicationControllerTest, TheConnectControlActsByTheCurrentState) {
    const struct {
        ConnectionState state;
        bool communicator;
        std::vector<CoreEvent> events;
        Journal journal;
    } cases[] = {
        {ConnectionState::disconnected,
         true,
         {CoreEvent::clickConnectButton(CoreEvent::Source::menu)},
         {"engine.connect"}},
        {ConnectionState::connecting, true, {}, {"engine.disconnect"}},
        {ConnectionState::connected,
         true,
         {CoreEvent::clickDisconnectButton(CoreEvent::Source::menu)},
         {"engine.disconnect"}},
        {ConnectionState::disconnecting, true, {}, {}},
        {ConnectionState::disconnected, false, {CoreEvent::clickConnectButton(CoreEvent::Source::menu)}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(tessary::description(c.state) + (c.communicator ? "" : " without communicator"));
        journal_.clear();
        analytics_->events.clear();
        engine_->state = c.state;
        engine_->communicator = c.communicator;
        controller_->toggleConnection(CoreEvent::Source::menu);
        EXPECT_EQ(journal_, c.journal);
        EXPECT_EQ(analytics_->events, c.events);
        // A disconnection through the control refreshes the address once it is done.
        runDisconnects();
        if (c.journal == Journal{"engine.disconnect"}) {
            EXPECT_EQ(journal_.back(), "screens.setupIP 203.0.113.9");
        }
    }
}

TEST_F(ApplicationControllerTest, OnlyADropOfTheConnectionIsAnnouncedAsADisconnection) {
    using S = ConnectionState;
    const struct {
        const char* name;
        bool setting;
        std::optional<bool> killSwitch;
        std::function<void(ApplicationControllerTest&)> end;
        std::vector<std::pair<bool, bool>> notifications;
    } cases[] = {
        {"a drop", true, true, [](auto& t) { t.report({S::disconnected}); }, {{true, true}, {false, true}}},
        {"the user's disconnect",
         true,
         false,
         [](auto& t) {
             t.controller_->toggleConnection(CoreEvent::Source::window);
             t.report({S::disconnecting, S::disconnected});
         },
         {{true, false}}},
        {"a protocol change",
         true,
         false,
         [](auto& t) {
             t.controller_->preferencesDidChange({Key::vpnProtocol});
             t.controller_->connectionWillReconnect();
             t.report({S::disconnected});
         },
         {{true, false}}},
        // The engine did not act on the change (the helper declined, or the connection follows
        // the stored choice already): the running tunnel's drop is still a drop.
        {"a protocol change that starts no reconnect",
         true,
         false,
         [](auto& t) {
             t.controller_->preferencesDidChange({Key::vpnProtocol, Key::currentLocation});
             t.report({S::disconnected});
         },
         {{true, false}, {false, false}}},
        // The new attempt may report its start before the old tunnel reports its end; a drop
        // after the reconnect is still announced.
        {"a protocol change whose new attempt starts before the old tunnel ends",
         true,
         false,
         [](auto& t) {
             t.controller_->preferencesDidChange({Key::vpnProtocol});
             t.controller_->connectionWillReconnect();
             t.report({{S::disconnecting, 1},
                       {S::connecting, 2},
                       {S::disconnected, 1},
                       {S::connected, 2},
                       {S::disconnected, 2}});
         },
         {{true, false}, {true, false}, {false, false}}},
        {"a location change",
         true,
         false,
         [](auto& t) {
             t.controller_->preferencesDidChange({Key::currentLocation});
             t.controller_->connectionWillReconnect();
             t.report({S::disconnected});
         },
         {{true, false}}},
        {"quitting",
         true,
         false,
         [](auto& t) {
             t.controller_->prepareToQuit([] {});
             t.report({S::disconnected});
         },
         {{true, false}}},
        {"signing out",
         true,
         false,
         [](auto& t) {
             t.controller_->userAvailabilityDidChange(false);
             t.report({S::disconnecting, S::disconnected});
         },
         {{true, false}}},
        {"notifications off", false, false, [](auto& t) { t.report({S::disconnected}); }, {}},
        {"no kill-switch monitor", true, std::nullopt, [](auto& t) { t.report({S::disconnected}); }, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        desktop_->notifications.clear();
        controller_ = make();
        signIn();
        engine_->currentSettings->shouldShowNotifications = c.setting;
        engine_->killSwitch = c.killSwitch;
        report({S::connecting, S::connected});
        c.end(*this);
        EXPECT_EQ(desktop_->notifications, c.notifications);
    }
}

// A reconnect for a protocol or location change whose new attempt fails ends like a failed connect:
// announced, and the tunnel's address no longer shown as the user's own. The attempt a state
// belongs to tells the old tunnel's end from the new attempt's, in whatever order they come.
TEST_F(ApplicationControllerTest, AFailedReconnectIsAnnouncedAndTheAddressLookedUpAgain) {
    using S = ConnectionState;
    const struct {
        const char* name;
        Key change;
        std::vector<Report> reports;
    } cases[] = {
        {"the helper's order: the old tunnel's end is not heard",
         Key::vpnProtocol,
         {{S::disconnecting, 1}, {S::connecting, 2}, {S::disconnected, 2}}},
        {"the old tunnel ends, then the new attempt fails",
         Key::vpnProtocol,
         {{S::disconnecting, 1}, {S::disconnected, 1}, {S::connecting, 2}, {S::disconnected, 2}}},
        {"the new attempt starts before the old tunnel ends",
         Key::currentLocation,
         {{S::disconnecting, 1}, {S::connecting, 2}, {S::disconnected, 1}, {S::disconnected, 2}}},
        {"only the new attempt reports", Key::currentLocation, {{S::connecting, 2}, {S::disconnected, 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        desktop_->notifications.clear();
        controller_ = make();
        signIn();
        engine_->currentSettings->shouldShowNotifications = true;
        report({S::connecting, S::connected});
        controller_->preferencesDidChange({c.change});
        controller_->connectionWillReconnect();
        journal_.clear();
        for (const auto& reported : c.reports) report({reported});
        EXPECT_EQ(desktop_->notifications, (std::vector<std::pair<bool, bool>>{{true, false}, {false, false}}));
        ASSERT_GE(journal_.size(), 3u);
        EXPECT_EQ(Journal(journal_.end() - 3, journal_.end()),
                  (Journal{"screens.update disconnected", "engine.findIP", "screens.setupIP 203.0.113.9"}));
        EXPECT_FALSE(controller_->shouldNotifyOnDisconnect());
    }
}

// The address shown while connected came through the tunnel: once the tunnel ends, it is not
// shown as the person's, also when the new look-up fails (a kill switch's block, no network).
TEST_F(ApplicationControllerTest, ATunnelsAddressIsNotShownAfterTheTunnelEnds) {
    using S = ConnectionState;
    controller_ = make();
    signIn();
    report({S::connecting, S::connected});
    ASSERT_EQ(journal_.back(), "screens.setupIP 203.0.113.9");

    // A drop whose look-up cannot pass the block.
    engine_->publicAddress.reset();
    journal_.clear();
    report({S::disconnected});
    EXPECT_EQ(journal_, (Journal{"screens.setupIP ", "screens.update disconnected", "engine.findIP",
                                 "screens.setupIP "}));
}

// A tunnel found running when the program started again over it (a crash, a new login session) is
// up and watched like any attempt: its drop is announced and the address it showed goes with it.
// Its states carry the number of no start; IKEv2's may come only after the signed-in state.
TEST_F(ApplicationControllerTest, ATunnelFoundRunningAtTheStartIsWatchedLikeAnyAttempt) {
    using S = ConnectionState;
    const struct {
        const char* name;
        S found;
        std::vector<Report> reports;
        std::vector<std::pair<bool, bool>> notifications;
    } cases[] = {
        {"found connected", S::connected, {{S::disconnected, 0}}, {{false, false}}},
        {"heard connected after the start",
         S::disconnected,
         {{S::connected, 0}, {S::disconnected, 0}},
         {{true, false}, {false, false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        desktop_->notifications.clear();
        engine_->state = c.found;
        engine_->publicAddress = "198.51.100.7";
        controller_ = make();
        signIn();
        engine_->currentSettings->shouldShowNotifications = true;
        for (const auto& reported : c.reports) {
            if (reported.state == S::disconnected) engine_->publicAddress = "203.0.113.9";
            report({reported});
        }
        EXPECT_EQ(desktop_->notifications, c.notifications);
        ASSERT_GE(journal_.size(), 4u);
        EXPECT_EQ(Journal(journal_.end() - 4, journal_.end()),
                  (Journal{"screens.setupIP ", "screens.update disconnected", "engine.findIP",
                           "screens.setupIP 203.0.113.9"}));
        EXPECT_FALSE(controller_->shouldNotifyOnDisconnect());
    }
}

// Only the newest look-up shows its answer: one asked for an earlier state never replaces the
// address of the state that holds, neither one asked while connected and answered through the
// tunnel after it ended, nor one asked as the old tunnel of a change ended that answers, failed
// or slow, around the new tunnel's.
TEST_F(ApplicationControllerTest, ALookUpOfAnEarlierStateNeverReplacesTheAddressOfTheStateThatHolds) {
    using S = ConnectionState;
    // The reports that ask for a look-up, and what it answers (none: it fails).
    struct Step {
        std::vector<Report> reports;
        std::optional<std::string> answer;
    };
    const std::vector<Step> change{
        {{{S::disconnecting, 1}, {S::disconnected, 1}, {S::connecting, 2}}, std::nullopt},
        {{{S::connected, 2}}, "198.51.100.8"}};
    const struct {
        const char* name;
        bool reconnect;
        std::vector<Step> steps;
        // The look-ups in the order they answer: the sign-in's, the first connect's, then the steps'.
        std::vector<std::size_t> answers;
        std::string shown;
    } cases[] = {
        {"asked while connected, answered after the tunnel ended",
         false,
         {{{{S::disconnected, 1}}, "203.0.113.9"}},
         {0, 2, 1},
         "203.0.113.9"},
        {"failed, after the new tunnel's", true, change, {0, 1, 3, 2}, "198.51.100.8"},
        {"failed, before the new tunnel's", true, change, {0, 1, 2, 3}, "198.51.100.8"},
        {"slow, after the new tunnel's",
         true,
         {{change[0].reports, "203.0.113.9"}, change[1]},
         {0, 1, 3, 2},
         "198.51.100.8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine_->state = S::disconnected;
        engine_->holdAddressAnswers = true;
        engine_->heldAddressAnswers.clear();
        controller_ = make();
        signIn();
        engine_->publicAddress = "198.51.100.7";
        report({S::connecting, S::connected});
        if (c.reconnect) {
            controller_->preferencesDidChange({Key::vpnProtocol});
            controller_->connectionWillReconnect();
        }
        for (const auto& step : c.steps) {
            engine_->publicAddress = step.answer;
            for (const auto& reported : step.reports) report({reported});
        }
        auto lookUps = std::exchange(engine_->heldAddressAnswers, {});
        ASSERT_EQ(lookUps.size(), c.answers.size());
        journal_.clear();
        for (const auto index : c.answers) lookUps[index]();
        platform::MainLoop::drain();
        EXPECT_EQ(journal_, Journal{"screens.setupIP " + c.shown});
    }
    engine_->holdAddressAnswers = false;
}

// A failed look-up is asked again when its cause may be gone: the kill switch turned off, or the
// network changed, also while it was still under way; once for each such event, never by its own
// failure.
TEST_F(ApplicationControllerTest, AFailedLookUpIsAskedAgainWhenItsCauseMayBeGone) {
    const struct {
        const char* name;
        std::function<void(ApplicationController&)> event;
        int lookUps;  // the look-ups the event brings
    } cases[] = {
        {"the kill switch turned off", [](auto& c) { c.killSwitchDidChange(false); }, 1},
        {"the network changed", [](auto& c) { c.networkDidChange(); }, 1},
        {"the kill switch turned on", [](auto& c) { c.killSwitchDidChange(true); }, 0},
    };
    const auto lookUps = [this] { return std::ranges::count(journal_, std::string("engine.findIP")); };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        controller_ = make();
        engine_->publicAddress.reset();
        signIn();
        // The sign-in's look-up failed; nothing asks again by itself.
        platform::MainLoop::drain();
        EXPECT_EQ(lookUps(), 0);
        engine_->publicAddress = "203.0.113.9";
        c.event(*controller_);
        platform::MainLoop::drain();
        EXPECT_EQ(lookUps(), c.lookUps);
        if (c.lookUps) {
            EXPECT_EQ(journal_.back(), "screens.setupIP 203.0.113.9");
        }
        // After an answer, no event asks again.
        journal_.clear();
        c.event(*controller_);
        platform::MainLoop::drain();
        EXPECT_EQ(lookUps(), 0);
    }

    // Events while a look-up is under way: should it fail, one more; that one failing asks no
    // further.
    controller_ = make();
    engine_->publicAddress.reset();
    engine_->holdAddressAnswers = true;
    signIn();
    controller_->networkDidChange();
    controller_->killSwitchDidChange(false);
    EXPECT_EQ(lookUps(), 0);
    for (int answered = 0; answered < 2; ++answered) {
        auto held = std::exchange(engine_->heldAddressAnswers, {});
        ASSERT_EQ(held.size(), 1u);
        held[0]();
        platform::MainLoop::drain();
    }
    EXPECT_EQ(lookUps(), 1);
    EXPECT_TRUE(engine_->heldAddressAnswers.empty());
}

// A look-up asked as a tunnel came up that fails is asked once more a little later, while that
// tunnel is up; that one failing asks no further.
TEST_F(ApplicationControllerTest, AFailedLookUpWhileATunnelIsUpIsAskedOnceMoreLater) {
    using S = ConnectionState;
    controller_ = make();
    signIn();
    engine_->publicAddress.reset();
    journal_.clear();
    const auto lookUps = [this] { return std::ranges::count(journal_, std::string("engine.findIP")); };
    report({S::connecting, S::connected});
    platform::MainLoop::drain();
    EXPECT_EQ(lookUps(), 1);
    clock_.advance(ApplicationController::kLookAgainWhileUp - std::chrono::milliseconds(1));
    platform::MainLoop::drain();
    EXPECT_EQ(lookUps(), 1);
    clock_.advance(std::chrono::milliseconds(1));
    platform::MainLoop::drain();
    EXPECT_EQ(lookUps(), 2);
    clock_.advance(ApplicationController::kLookAgainWhileUp * 2);
    platform::MainLoop::drain();
    EXPECT_EQ(lookUps(), 2);
}

// The kill switch's answers may come back in any order: a notice is posted only if no newer one
// was, so the desktop is left with the notice of the latest state.
TEST_F(ApplicationControllerTest, AKillSwitchAnswerThatComesLateDoesNotReplaceANewerNotice) {
    using S = ConnectionState;
    controller_ = make();
    signIn();
    engine_->currentSettings->shouldShowNotifications = true;
    engine_->holdKillSwitchAnswers = true;
    // A connect, then a protocol change whose new attempt fails.
    report({S::connecting, S::connected});
    controller_->preferencesDidChange({Key::vpnProtocol});
    controller_->connectionWillReconnect();
    report({{S::disconnecting, 1}, {S::disconnected, 1}, {S::connecting, 2}, {S::disconnected, 2}});
    auto answers = std::exchange(engine_->heldKillSwitchAnswers, {});
    ASSERT_EQ(answers.size(), 6u);
    // The failed attempt's answer first, then the connect's.
    answers[5](true);
    answers[1](false);
    platform::MainLoop::drain();
    EXPECT_EQ(desktop_->notifications, (std::vector<std::pair<bool, bool>>{{false, true}}));
}

// Without an unlocked keyring the account's tokens read as none: before the sign-in is offered at
// start, the keyring is asked to unlock, and the person told when it stays locked or is not there.
TEST_F(ApplicationControllerTest, AtStartALockedOrMissingKeyringIsSaidWithTheSignIn) {
    const struct {
        const char* name;
        KeyringAccess access;
        Journal journal;
        std::vector<ApplicationAlert> alerts;
    } cases[] = {
        {"open", KeyringAccess::open, {"engine.unlockKeyring", "screens.showSignedOut"}, {}},
        {"unlocked at its prompt",
         KeyringAccess::unlocked,
         {"engine.unlockKeyring", "screens.showSignedOut", "engine.reloadUser"},
         {}},
        {"locked",
         KeyringAccess::locked,
         {"engine.unlockKeyring", "screens.showSignedOut"},
         {ApplicationAlert::keyringLocked()}},
        {"missing",
         KeyringAccess::missing,
         {"engine.unlockKeyring", "screens.showSignedOut"},
         {ApplicationAlert::keyringMissing()}},
    };
    const auto asked = [this] {
        Journal kept;
        for (const auto& entry : journal_) {
            if (entry == "engine.unlockKeyring" || entry == "screens.showSignedOut" || entry == "engine.reloadUser" ||
                entry == "engine.signOut") {
                kept.push_back(entry);
            }
        }
        return kept;
    };
    facetta::ApplicationPreferences().setIsOnboardingPresented(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        screens_->alerts.clear();
        engine_->keyring = c.access;
        engine_->communicator = false;
        controller_ = make();
        controller_->start();
        platform::MainLoop::drain();
        journal_.clear();
        controller_->userAvailabilityDidChange(false);
        platform::MainLoop::drain();
        EXPECT_EQ(asked(), c.journal);
        std::vector<ApplicationAlert> alerts;
        for (const auto& alert : screens_->alerts) alerts.push_back(alert.first);
        EXPECT_EQ(alerts, c.alerts);
        // Asked once a run: the next sign-in offer is plain.
        journal_.clear();
        controller_->userAvailabilityDidChange(false);
        platform::MainLoop::drain();
        EXPECT_EQ(asked(), Journal{"screens.showSignedOut"});
    }

    // A user found while the keyring is asked is loading: no sign-in or alert comes over it.
    engine_->holdKeyring = true;
    screens_->alerts.clear();
    controller_ = make();
    controller_->start();
    platform::MainLoop::drain();
    controller_->userAvailabilityDidChange(false);
    platform::MainLoop::drain();
    controller_->userAvailabilityDidChange(true);
    journal_.clear();
    engine_->heldKeyring(KeyringAccess::locked);
    platform::MainLoop::drain();
    EXPECT_EQ(asked(), Journal{});
    EXPECT_TRUE(screens_->alerts.empty());
}

TEST_F(ApplicationControllerTest, OneLocationLookupServesTheWholeSignedInSession) {
    engine_->currentSettings->currentLocation = "de";
    signIn();
    for (const auto state :
         {ConnectionState::connecting, ConnectionState::connected, ConnectionState::disconnected}) {
        engine_->currentSettings->shouldUseOptimalLocation =
            !engine_->currentSettings->shouldUseOptimalLocation;
        report({state});
        controller_->preferencesDidChange({Key::currentLocation, Key::shouldUseOptimalLocation});
    }
    EXPECT_EQ(lookupsMade_, 1);
    EXPECT_GE(screens_->locationLabels.size(), 4u);

    // The optimal location with a connection names the region it went to.
    engine_->currentSettings->shouldUseOptimalLocation = true;
    engine_->state = ConnectionState::connected;
    controller_->preferencesDidChange({Key::shouldUseOptimalLocation});
    EXPECT_EQ(screens_->locationLabels.back(),
              (LocationLabel{"Optimal location", "Germany - Frankfurt", {}}));

    controller_->userAvailabilityDidChange(false);
    runDisconnects();
    controller_->userAvailabilityDidChange(true);
    engine_->heldLoad(true);
    platform::MainLoop::drain();
    EXPECT_EQ(lookupsMade_, 2);
}

TEST_F(ApplicationControllerTest, ABurstOfNetworkErrorsShowsOneAlertUntilItIsDismissed) {
    signIn();
    const auto offline = platform::makeURLError(platform::URLErrorNotConnectedToInternet);
    std::vector<std::thread> reporters;
    for (int i = 0; i < 3; ++i) reporters.emplace_back([this, offline] { engine_->networkErrorHandler(offline); });
    for (auto& reporter : reporters) reporter.join();
    platform::MainLoop::drain();
    ASSERT_EQ(screens_->alerts.size(), 1u);
    EXPECT_EQ(screens_->alerts.front().first, ApplicationAlert::noInternetConnection());
    screens_->alerts.front().second();
    engine_->networkErrorHandler(offline);
    platform::MainLoop::drain();
    EXPECT_EQ(screens_->alerts.size(), 2u);
}

// "No internet" only when this machine has no network: a backend that took the connection and
// never answered is the service failing, and an answer it gave is the asking screen's to tell.
TEST_F(ApplicationControllerTest, EachReportedFailureRaisesTheAlertThatSaysWhatFailed) {
    signIn();
    using platform::makeURLError;
    const std::optional<ApplicationAlert> noInternet = ApplicationAlert::noInternetConnection();
    const std::optional<ApplicationAlert> unreachable = ApplicationAlert::serviceUnreachable();
    const struct {
        const char* name;
        platform::Error error;
        std::optional<ApplicationAlert> alert;
    } cases[] = {
        {"no route", makeURLError(platform::URLErrorNotConnectedToInternet), noInternet},
        {"no name lookup", makeURLError(platform::URLErrorCannotFindHost), noInternet},
        {"accepted, never answered", makeURLError(platform::URLErrorTimedOut), unreachable},
        {"refused", makeURLError(platform::URLErrorCannotConnectToHost), unreachable},
        {"dropped midway", makeURLError(platform::URLErrorNetworkConnectionLost), unreachable},
        {"service unavailable", parlon::makeError(parlon::NetworkError::serviceUnavailable), unreachable},
        {"wrong password", parlon::makeError(parlon::NetworkError::invalidCredentials), std::nullopt},
        {"refusal item", platform::Error::from(codrel::ErrorResponse{.message = "refused", .name = "password",
                                                                     .code = 422, .status = 422}),
         std::nullopt},
        {"cancelled", makeURLError(platform::URLErrorCancelled), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = screens_->alerts.size();
        std::thread([&] { engine_->networkErrorHandler(c.error); }).join();
        platform::MainLoop::drain();
        if (!c.alert) {
            EXPECT_EQ(screens_->alerts.size(), before);
            continue;
        }
        ASSERT_EQ(screens_->alerts.size(), before + 1);
        EXPECT_EQ(screens_->alerts.back().first, *c.alert);
        screens_->alerts.back().second();
    }
}

TEST_F(ApplicationControllerTest, ThePendingSessionCountsAsOffline) {
    using tessary::SessionState;
    for (const auto state : {SessionState::valid, SessionState::pending, SessionState::invalid}) {
        controller_->applicationStateDidChange({state});
    }
    EXPECT_EQ(screens_->online, (std::vector<bool>{true, false, true}));
}

TEST_F(ApplicationControllerTest, TheInterfaceRequestsReachTheEngineOnlyWhenTheyMayAct) {
    const struct {
        const char* name;
        bool user;
        bool loaded;
        ConnectionState state;
        std::function<void(ApplicationController&)> request;
        Journal journal;
    } cases[] = {
        {"window main",
         true,
         true,
         ConnectionState::connected,
         [](auto& c) { c.windowDidBecomeMain(); },
         {"engine.deviceAlive"}},
        {"window main while connecting",
         true,
         true,
         ConnectionState::connecting,
         [](auto& c) { c.windowDidBecomeMain(); },
         {}},
        {"window main without a user",
         false,
         true,
         ConnectionState::disconnected,
         [](auto& c) { c.windowDidBecomeMain(); },
         {}},
        {"autoconnect",
         true,
         true,
         ConnectionState::disconnected,
         [](auto& c) { c.autoconnect(); },
         {"engine.validateAutoconnect"}},
        {"autoconnect before the load",
         true,
         false,
         ConnectionState::disconnected,
         [](auto& c) { c.autoconnect(); },
         {}},
        {"sign out",
         true,
         true,
         ConnectionState::connected,
         [](auto& c) { c.signOut(); },
         {"engine.signOut"}},
        {"push refresh",
         true,
         true,
         ConnectionState::connected,
         [](auto& c) { c.refreshUser(); },
         {"engine.reloadUser"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        journal_.clear();
        engine_->user = c.user;
        engine_->loaded = c.loaded;
        engine_->state = c.state;
        c.request(*controller_);
        EXPECT_EQ(journal_, c.journal);
    }
}

TEST_F(ApplicationControllerTest, QuittingWaitsOnlyForAnActiveOrStartingConnection) {
    using S = ConnectionState;
    const struct {
        S state;
        bool waits;
    } cases[] = {
        {S::disconnected, false}, {S::connecting, true}, {S::connected, true}, {S::disconnecting, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(tessary::description(c.state));
        journal_.clear();
        engine_->state = c.state;
        bool done = false;
        controller_->prepareToQuit([&] { done = true; });
        EXPECT_EQ(done, !c.waits);
        EXPECT_EQ(engine_->heldDisconnects.size(), c.waits ? 1u : 0u);
        runDisconnects();
        EXPECT_TRUE(done);
        EXPECT_FALSE(controller_->shouldNotifyOnDisconnect());
    }
}

// A kill switch the helper could not turn on is said in the window, once while its alert stands,
// and in a notification where the person takes them.
TEST_F(ApplicationControllerTest, AKillSwitchThatCouldNotBeTurnedOnIsSaidInTheWindowAndANotification) {
    signIn();
    for (const bool notifications : {true, false}) {
        SCOPED_TRACE(notifications);
        screens_->alerts.clear();
        journal_.clear();
        engine_->currentSettings->shouldShowNotifications = notifications;
        controller_->killSwitchDidFailToEnable();
        controller_->killSwitchDidFailToEnable();
        platform::MainLoop::drain();
        ASSERT_EQ(screens_->alerts.size(), 1u);
        EXPECT_EQ(screens_->alerts.front().first, ApplicationAlert::killSwitchFailed());
        const auto posted = std::ranges::count(journal_, std::string("desktop.postKillSwitchFailureNotification"));
        EXPECT_EQ(posted, notifications ? 2 : 0);
        screens_->alerts.front().second();
        controller_->killSwitchDidFailToEnable();
        EXPECT_EQ(screens_->alerts.size(), 2u);
        screens_->alerts.back().second();
    }
}

}  // namespace
}  // namespace tavrin
