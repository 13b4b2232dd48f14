// The application controller's view of the real engine container, speaking pinned TLS to the fake
// backend on loopback with its secrets in a private keyring: what the account, the signed-in
// modules and the backend say reaches the controller on the main thread.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackSurroundings.h"
#include "acctora/UserService.h"
#include "platform/dispatch/MainLoop.h"
#include "platform_keychain_testing/KeyringTest.h"
#include "settora/Settora.h"
#include "tavrin/EngineApplicationEngine.h"
#include "tavrin/EngineContainer.h"
#include "testbed/FakeBackend.h"
#include "testbed/FakeTokenIssuer.h"
#include "testbed/PinnedBackendBundle.h"
#include "testbed/Recorder.h"
#include "testbed/SharedSessionTrust.h"
#include "testbed/TempDir.h"
#include "testbed/WaitFor.h"

namespace tavrin {
namespace {

using namespace std::chrono_literals;

// What the controller hears, and whether each notice came on the main thread.
class HeardNotices : public ApplicationEngineObserver {
public:
    // Notices are kept as plain text, and only this one is split by its argument; the others drop
    // theirs, so a test learns that the kill switch changed but not to what.
    void userAvailabilityDidChange(bool available) override { note(available ? "user" : "no user"); }
    void applicationStateDidChange(tessary::ApplicationState) override { note("application state"); }
    void connectionStateDidChange(tessary::ConnectionState, std::uint64_t) override {
        note("connection state");
    }
    void killSwitchDidChange(bool) override { note("kill switch"); }
    void killSwitchDidFailToEnable() override { note("kill switch failed"); }
    void qualitiesDidChange() override { note("qualities"); }
    void qualityDidChange(const std::string&) override { note("quality"); }
    void preferencesDidChange(const std::vector<settora::PreferenceKey>&) override { note("preferences"); }
    void connectionWillReconnect() override { note("reconnect"); }
    void networkDidChange() override { note("network"); }

    // Each try runs the main queue and then searches the whole history. A notice from an earlier
    // step therefore satisfies it at once: after one "preferences", a second heard("preferences")
    // proves nothing new unless the list is cleared.
    bool heard(const std::string& notice) {
        return testbed::waitFor([&] {
            platform::MainLoop::drain();
            return std::find(notices.begin(), notices.end(), notice) != notices.end();
        });
    }

    std::vector<std::string> notices;
    bool offMainThread = false;

private:
    void note(std::string notice) {
        // The flag is sticky, so one notice on another thread marks the whole run, however many
        // later ones come on the right thread.
        offMainThread = offMainThread || std::this_thread::get_id() != mainThread_;
        notices.push_back(std::move(notice));
    }
    // Taken when the object is built, so it must be created on the thread that counts as the main
    // one; the fixture does this as a member initializer.
    const std::thread::id mainThread_ = std::this_thread::get_id();
};

class EngineApplicationEngineTest : public platform_keychain_testing::KeyringTest {
protected:
    void SetUp() override {
        KeyringTest::SetUp();
        auto made = EngineContainer::create(
            {.userAgent = "application-engine-tests", .exceptionTracker = tracker_, .eventsTracker = nullptr},
            testing::loopbackSurroundings(backend_.domain(), helperFolder_.path()));
        // A failure here leaves SetUp() early with engine_ still null, which is why TearDown()
        // tests the pointer before using it.
        ASSERT_TRUE(made.has_value()) << made.error().description();
        engine_ = EngineApplicationEngine::create(*made);
        engine_->setObserver(notices_);
    }

    void TearDown() override {
        // The engine is invalidated and released before the drain, so work it left on the main
        // queue runs while the backend and the keyring still exist. The base class takes its part
        // down last.
        if (engine_) engine_->invalidate();
        engine_.reset();
        platform::MainLoop::drain();
        KeyringTest::TearDown();
    }

    // Declaration order matters: the issuer is built on the backend and so must follow it. The
    // bundle and the backend take the same authority, which ties the pinned side to the serving
    // side.
    testbed::PinnedBackendBundle bundle_{testbed::sharedSessionAuthority()};
    testbed::FakeBackend backend_{testbed::sharedSessionAuthority()};
    testbed::FakeTokenIssuer issuer_{backend_};
    testbed::TempDir helperFolder_;
    std::shared_ptr<testing::SilentTracker> tracker_ = std::make_shared<testing::SilentTracker>();
    std::shared_ptr<HeardNotices> notices_ = std::make_shared<HeardNotices>();
    std::shared_ptr<EngineApplicationEngine> engine_;
};

// One long sequence in which every stage needs the one before: sign in, load, ask, observe, sign
// out. The checks before the login fix the empty state that the later ones are compared with.
TEST_F(EngineApplicationEngineTest, ASignedInUsersModulesAndTheBackendReachTheControllerOnTheMainThread) {
    EXPECT_FALSE(engine_->hasUser());
    EXPECT_EQ(engine_->settings(), std::nullopt);
    EXPECT_FALSE(engine_->hasConnectionCommunicator());

    testbed::Recorder<bool> signedIn;
    engine_->engine()->userService()->login(
        "alex@example.test", "correct-horse-battery",
        [&](bool success, std::optional<platform::Error>) { signedIn.record(success); });
    // The && reads the first value only once one has arrived, so a timeout fails the assertion
    // instead of reading an empty list.
    ASSERT_TRUE(signedIn.waitForCount(1) && signedIn.values().front());
    // The login callback and the observer's notice are separate deliveries, so the notice gets its
    // own wait before hasUser() is checked.
    EXPECT_TRUE(notices_->heard("user"));
    EXPECT_TRUE(engine_->hasUser());

    testbed::Recorder<bool> loaded;
    engine_->load([&](bool done) { loaded.record(done); });
    // Loading has an explicit limit of 20 seconds, where the other waits here take the default.
    ASSERT_TRUE(loaded.waitForCount(1, 20s) && loaded.values().front());
    EXPECT_TRUE(engine_->isLoaded());
    const auto settings = engine_->settings();
    ASSERT_TRUE(settings);
    EXPECT_TRUE(settings->shouldUseOptimalLocation);
    EXPECT_TRUE(engine_->hasConnectionCommunicator());
    EXPECT_EQ(engine_->connectionState(), tessary::ConnectionState::disconnected);

    testbed::Recorder<std::optional<bool>> killSwitch;
    engine_->isKillSwitchEnabled([&](std::optional<bool> enabled) { killSwitch.record(enabled); });
    ASSERT_TRUE(killSwitch.waitForCount(1));
    // Only the presence of an answer is checked, since an empty optional is also a possible reply;
    // whether the switch is on does not matter here.
    EXPECT_TRUE(killSwitch.values().front().has_value());

    testbed::Recorder<std::optional<std::vector<std::string>>> links;
    engine_->obtainUpdateLinks([&](std::optional<std::vector<std::string>> answer) { links.record(answer); });
    ASSERT_TRUE(links.waitForCount(1));
    EXPECT_EQ(links.values().front(),
              (std::vector<std::string>{"https://downloads.example.test/tavrin/tavrin-2.4.0.tar.gz",
                                        "https://mirror.example.test/tavrin/tavrin-2.4.0.tar.gz"}));

    // Only while observed does a settings change reach the controller.
    engine_->engine()->settora()->setShouldLaunchOnStartup(true);
    // Absence cannot be waited for, so the queue is run once to deliver anything pending before
    // the list is searched.
    platform::MainLoop::drain();
    EXPECT_TRUE(std::ranges::find(notices_->notices, "preferences") == notices_->notices.end());
    engine_->observeSignedInModules(true);
    // The value was set to true above, so false is a real change and not a repeat of what is
    // stored.
    engine_->engine()->settora()->setShouldLaunchOnStartup(false);
    EXPECT_TRUE(notices_->heard("preferences"));
    EXPECT_EQ(engine_->settings()->shouldLaunchOnStartup, false);
    engine_->observeSignedInModules(false);

    engine_->signOut();
    EXPECT_TRUE(notices_->heard("no user"));
    // Checked last so that it covers the notices of every stage, from sign-in to sign-out.
    EXPECT_FALSE(notices_->offMainThread);
}

// The keyring the account lives in, asked as the sign-in is offered: open, then locked as a screen
// lock leaves it (no desktop here to show the unlock prompt).
TEST_F(EngineApplicationEngineTest, TheKeyringIsSaidOpenOrLocked) {
    testbed::Recorder<KeyringAccess> answers;
    engine_->unlockKeyring([&](KeyringAccess access) { answers.record(access); });
    ASSERT_TRUE(answers.waitForCount(1));
    ASSERT_TRUE(session_->lockDefaultCollection().has_value());
    engine_->unlockKeyring([&](KeyringAccess access) { answers.record(access); });
    // The recorder keeps the first answer, so the second call is awaited as a count of two, and
    // the final comparison also fixes the order: open, then locked.
    ASSERT_TRUE(answers.waitForCount(2));
    EXPECT_EQ(answers.values(), (std::vector<KeyringAccess>{KeyringAccess::open, KeyringAccess::locked}));
}

}  // namespace
}  // namespace tavrin
