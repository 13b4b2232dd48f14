/*
 * Checks two adapters against the collaborators behind them: the shell's desktop actions, and a
 * lookup that finds locations in a view model. The first fixture builds its desktop on a bus
 * connection that is not open, so effects are read back from captured log lines, the autostart
 * entry on disk and the addresses handed to the URL opener. The second puts a catalogue into a
 * fake provider and asks for it through the lookup.
 */
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "facetta/ApplicationModeController.h"
#include "facetta/Environment.h"
#include "facetta/LauncherManager.h"
#include "facetta/Localized.h"
#include "facetta/LocationsViewModel.h"
#include "facetta/UserNotificationsManager.h"
#include "facetta_testing/EnvironmentRestorer.h"
#include "facetta_testing/LocationFixtures.h"
#include "facetta_testing/ScopedUrlOpener.h"
#include "placora/Placora.h"
#include "placora_testing/InMemoryFavorites.h"
#include "placora_testing/PlacoraFakes.h"
#include "platform/desktop/Autostart.h"
#include "platform/desktop/DesktopNotifications.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/dispatch/ScopedVirtualClock.h"
#include "tavrin/ShellApplicationDesktop.h"
#include "tavrin/ViewModelLocationLookup.h"
#include "testbed/LogCapture.h"

namespace tavrin {
namespace {

using namespace std::chrono_literals;

class ShellApplicationDesktopTest : public ::testing::Test {
protected:
    // Qt gives a disconnected QDBusConnection for a name that was not connected first, so neither
    // manager can reach a session bus. Only launcherRunning varies, and it is what
    // launchedByAgent() later reports.
    std::shared_ptr<ShellApplicationDesktop> make(bool launcherRunning) {
        const QDBusConnection noBus(QStringLiteral("no-desktop-bus"));
        return std::make_shared<ShellApplicationDesktop>(
            facetta::LauncherManager::create("Startel", log.home().root() / "bin" / "startel",
                                             launcherRunning, noBus),
            facetta::UserNotificationsManager::create(
                platform::DesktopNotifications::create(noBus, "Tavrin", "")),
            std::make_shared<facetta::ApplicationModeController>());
    }

    testbed::LogCapture log;
    facetta::EnvironmentRestorer environment;
    facetta_testing::ScopedUrlOpener opener;
};

TEST_F(ShellApplicationDesktopTest, TheLoginItemIsTheLaunchersAutostartEntry) {
    EXPECT_TRUE(make(true)->launchedByAgent());
    const auto desktop = make(false);
    EXPECT_FALSE(desktop->launchedByAgent());
    // The path comes from the identifier, while make() gives the launcher manager only the name
    // Startel and a binary path, so both sides must arrive at the same entry file.
    const auto entry = platform::autostart::entryPath("com.tavrin.Startel");
    desktop->addAgent();
    EXPECT_TRUE(std::filesystem::exists(entry));
    desktop->removeAgent();
    EXPECT_FALSE(std::filesystem::exists(entry));
}

TEST_F(ShellApplicationDesktopTest, TheThankYouPageOpensOnlyWhenTheSiteIsConfigured) {
    const auto desktop = make(false);
    facetta::EnvironmentRestorer::reset();
    desktop->openThankYouPage();
    EXPECT_EQ(opener.addresses(), std::vector<std::string>{});

    facetta::Environment::configure("example.test", "example.test/welcome/", "service", "group", true);
    desktop->openThankYouPage();
    EXPECT_EQ(opener.addresses(), std::vector<std::string>{"https://example.test/welcome/"});
}

TEST_F(ShellApplicationDesktopTest, NotificationsAndTheModeReachTheDesktop) {
    platform::ScopedVirtualClock clock;
    const auto desktop = make(false);
    desktop->makeAccessory();
    EXPECT_EQ(log.lines("[ApplicationModeController]: Make Assessory").size(), 1u);
    desktop->postConnectionNotification(true, false);
    // Moving the virtual clock makes work delayed by up to two seconds due without a real wait;
    // the drain then runs what is queued on the main loop.
    clock.advance(2s);
    platform::MainLoop::drain();
    EXPECT_EQ(log.lines("[UserNotificationsManager]: Notification not shown: no session bus").size(), 1u);
}

class ViewModelLocationLookupTest : public ::testing::Test {
protected:
    using Fixtures = facetta_testing::LocationFixtures;

    // The body runs after the members are built, so the catalogue arrives when the lookup already
    // exists and must still be found through it.
    ViewModelLocationLookupTest() { provider->setCatalogue(Fixtures::catalogue()); }

    std::shared_ptr<placora::testing::FakeLocationsProvider> provider =
        std::make_shared<placora::testing::FakeLocationsProvider>();
    std::shared_ptr<placora::Placora> placora =
        placora::Placora::create({provider, std::make_shared<placora::testing::FakeLocationAccess>(),
                                  std::make_shared<placora::testing::InMemoryFavorites>()});
    ViewModelLocationLookup lookup{facetta::LocationsViewModel::create(placora, {}, {})};
};

TEST_F(ViewModelLocationLookupTest, RegionsByIdentifierAndTheOptimalLocation) {
    const auto berlin = lookup.region(std::string(Fixtures::berlin));
    ASSERT_TRUE(berlin);
    EXPECT_EQ(berlin->countryName, "Germany");
    EXPECT_EQ(berlin->name, "Berlin");
    EXPECT_EQ(berlin->definition, "Germany - Berlin");
    EXPECT_FALSE(lookup.region("nowhere"));

    const auto optimal = lookup.optimalLocation();
    EXPECT_EQ(optimal.title, facetta::localized("locations.optimal_location").toStdString());
    EXPECT_FALSE(optimal.subtitle);
}

TEST_F(ViewModelLocationLookupTest, AGoneLocationsModuleFindsNoRegion) {
    // Drops the fixture's pointer to the module. The identifier asked for is one the test above
    // does find, so the empty answer comes from the loss.
    placora.reset();
    EXPECT_FALSE(lookup.region(std::string(Fixtures::berlin)));
}

}  // namespace
}  // namespace tavrin
