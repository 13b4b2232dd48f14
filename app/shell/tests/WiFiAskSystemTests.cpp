// The Wi-Fi rule "ask" as the program meets it: NetworkManager (python3-dbusmock on a private
// system bus) reports a joined network nobody has a rule for; the signed-in client, composed of
// the program's own controllers and screens over the real engine (the fake backend on loopback,
// its secrets in a private keyring), asks in the new-network prompt at the status item, and the
// answer is stored and applied.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QWidget>
#include <cerrno>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ApplicationControllerFakes.h"
#include "LoopbackSurroundings.h"
#include "acctora/UserService.h"
#include "facetta/ConfirmationSheetWidget.h"
#include "facetta/HoverButton.h"
#include "facetta/WLANPopoverWidget.h"
#include "platform/bundle/ScopedMainBundle.h"
#include "platform/dbus/DBusConnection.h"
#include "platform/power/PowerEventSource.h"
#include "platform/wifi/WifiClient.h"
#include "platform_dbus_testing/DBusMock.h"
#include "platform_keychain_testing/KeyringTest.h"
#include "skyvet/PrimaryInterfaceMonitor.h"
#include "skyvet/Skyvet.h"
#include "skyvet/WLANStorage.h"
#include "tavrin/ApplicationController.h"
#include "tavrin/EngineApplicationEngine.h"
#include "tavrin/EngineContainer.h"
#include "tavrin/FacettaInterfaceShell.h"
#include "tavrin/UserInterfaceController.h"
#include "tessary/Sandman.h"
#include "testbed/BedClient.h"
#include "testbed/FakeBackend.h"
#include "testbed/FakeTokenIssuer.h"
#include "testbed/LogCapture.h"
#include "testbed/PrivateBus.h"
#include "testbed/Recorder.h"
#include "testbed/SharedSessionTrust.h"
#include "testbed/TempDir.h"
#include "testbed_desktop/WaitForUi.h"

namespace tavrin {
namespace {

using namespace std::chrono_literals;
using platform_dbus_testing::MockValue;

const std::string kManagerPath = "/org/freedesktop/NetworkManager";
const std::string kMock = "org.freedesktop.DBus.Mock";
const std::string kWireless = "org.freedesktop.NetworkManager.Device.Wireless";

// The first visible widget of type W in a visible window (the widgets carry no meta-object of
// their own, so Qt's typed look-up cannot tell them apart).
template <class W>
W* shown() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible()) continue;
        for (QWidget* widget : window->findChildren<QWidget*>()) {
            if (auto* found = dynamic_cast<W*>(widget); found && widget->isVisible()) return found;
        }
    }
    return nullptr;
}

// The new-network prompt, and the helper program's question on the main window.
facetta::WLANPopoverWidget* shownPrompt() { return shown<facetta::WLANPopoverWidget>(); }
facetta::ConfirmationSheetWidget* shownHelperSheet() { return shown<facetta::ConfirmationSheetWidget>(); }

class WiFiAskTest : public platform_keychain_testing::KeyringTest {
protected:
    void SetUp() override {
        KeyringTest::SetUp();
        auto bus = testbed::PrivateBus::start(busFolder_.path(), testbed::PrivateBus::Type::system);
        ASSERT_TRUE(bus) << bus.error();
        systemBus_ = std::move(*bus);
        auto mock = platform_dbus_testing::DBusMock::start(systemBus_->address(), "networkmanager",
                                                           std::string(platform::WifiClient::kBusName));
        ASSERT_TRUE(mock) << mock.error();
        networkManager_ = std::move(*mock);

        auto surroundings = testing::loopbackSurroundings(backend_.domain(), helperFolder_.path());
        // The public address is asked of a closed port on loopback: nothing leaves the machine.
        surroundings.ipResolverEndpoint = "https://127.0.0.1:9/";
        surroundings.wlanWatchers = {
            .skyvet = skyvet::Skyvet::create(platform::WifiClient::create(
                [address = systemBus_->address()] { return platform::DBusConnection::open(address); })),
            // No routing tables to read: every interface may carry the traffic.
            .primaryInterfaceMonitor = skyvet::PrimaryInterfaceMonitor::create(
                [] { return std::unexpected(platform::Error::posix(EACCES)); }),
            .sandman = tessary::Sandman::create(platform::PowerEventSource::create())};
        auto made = EngineContainer::create(
            {.userAgent = "wifi-ask-tests", .exceptionTracker = tracker_, .eventsTracker = nullptr},
            std::move(surroundings));
        ASSERT_TRUE(made) << made.error().description();
        engine_ = *made;

        // As the program composes them.
        shell_ = FacettaInterfaceShell::create(
            {.engine = engine_, .analytics = analytics_, .updater = nullptr, .quit = {}});
        userInterface_ = UserInterfaceController::create(shell_);
        shell_->setController(userInterface_);
        application_ = ApplicationController::create({.engine = EngineApplicationEngine::create(engine_),
                                                      .screens = userInterface_,
                                                      .desktop = desktop_,
                                                      .analytics = analytics_,
                                                      .makeLocationLookup = {},
                                                      .buildNumber = "1",
                                                      .updater = nullptr});
        userInterface_->setDelegate(application_);
        application_->start();
    }

    void TearDown() override {
        if (engine_) engine_->invalidate();
        testbed_desktop::drainUi();
        application_.reset();
        userInterface_.reset();
        shell_.reset();
        engine_.reset();
        testbed_desktop::drainUi();
        if (networkManager_) {
            EXPECT_TRUE(networkManager_->stop());
        }
        if (systemBus_) {
            EXPECT_TRUE(systemBus_->stop());
        }
        KeyringTest::TearDown();
    }

    std::string call(const std::string& path, const std::string& member,
                     const std::vector<MockValue>& arguments) {
        auto reply = networkManager_->call(path, kMock, member, arguments);
        EXPECT_TRUE(reply) << reply.error();
        return reply.value_or(std::string());
    }
    std::string addDevice() {
        const auto device = call(kManagerPath, "AddWiFiDevice",
                                 {MockValue::text("wifi0"), MockValue::text("wlp2s0"), MockValue::int32(30)});
        call(device, "AddProperty",
             {MockValue::text(kWireless), MockValue::text("ActiveAccessPoint"),
              MockValue::variant(MockValue::path("/"))});
        return device;
    }
    // Joins an open network met for the first time.
    void join(const std::string& device, const std::string& name, const std::string& bssid) {
        const auto accessPoint = call(kManagerPath, "AddAccessPoint",
                                      {MockValue::text(device), MockValue::text(name), MockValue::text(name),
                                       MockValue::text(bssid), MockValue::uint32(2), MockValue::uint32(2412),
                                       MockValue::uint32(54000), MockValue::byte(80), MockValue::uint32(0)});
        call(kManagerPath, "SetProperty",
             {MockValue::text(device), MockValue::text(kWireless), MockValue::text("ActiveAccessPoint"),
              MockValue::variant(MockValue::path(accessPoint))});
        const auto connection = call(kManagerPath, "AddWiFiConnection",
                                     {MockValue::text(device), MockValue::text(name + "connection"),
                                      MockValue::text(name), MockValue::text("none")});
        call(kManagerPath, "AddActiveConnection",
             {MockValue::list("s", {MockValue::text(device)}), MockValue::text(connection),
              MockValue::text(accessPoint), MockValue::text(name + "active"), MockValue::uint32(2)});
    }
    std::optional<skyvet::WiFiRule> storedRule(const std::string& name) {
        for (const auto& record : engine_->modelStorage().wlanStorage->records()) {
            if (record->name() == name) return record->rule();
        }
        return std::nullopt;
    }
    std::size_t connectReactions() const {
        return logs_.lines("[ConnectionCommunicatior]: WLAN Change: start disconnect").size();
    }

    testbed::LogCapture logs_;
    testbed::TempDir busFolder_;
    std::unique_ptr<testbed::PrivateBus> systemBus_;
    std::unique_ptr<platform_dbus_testing::DBusMock> networkManager_;
    // The program's resources (the interface's among them) with the fake backend's pin.
    testbed::TempDir resources_;
    platform::ScopedMainBundle bundle_{testbed::shippedBundleIn(resources_.path(), {.everyResource = true})};
    testbed::FakeBackend backend_{testbed::sharedSessionAuthority()};
    testbed::FakeTokenIssuer issuer_{backend_};
    testbed::TempDir helperFolder_;
    testing::Journal journal_;
    std::shared_ptr<testing::SilentTracker> tracker_ = std::make_shared<testing::SilentTracker>();
    std::shared_ptr<testing::RecordingAnalytics> analytics_ = std::make_shared<testing::RecordingAnalytics>();
    std::shared_ptr<testing::RecordingDesktop> desktop_ =
        std::make_shared<testing::RecordingDesktop>(journal_);
    std::shared_ptr<EngineContainer> engine_;
    std::shared_ptr<FacettaInterfaceShell> shell_;
    std::shared_ptr<UserInterfaceController> userInterface_;
    std::shared_ptr<ApplicationController> application_;
};

TEST_F(WiFiAskTest, AnUnknownNetworkUnderAskShowsThePromptAndItsAnswerIsStoredAndApplied) {
    testbed::Recorder<bool> signedIn;
    engine_->userService()->login(
        "alex@example.test", "correct-horse-battery",
        [&](bool success, std::optional<platform::Error>) { signedIn.record(success); });
    ASSERT_TRUE(signedIn.waitForCount(1) && signedIn.values().front());
    // Signed in, with the service's defaults: Wi-Fi protection on, "ask" for networks met first.
    ASSERT_TRUE(testbed_desktop::waitForUi(
        [&] { return engine_->isLoaded() && logs_.lines("Set sign in state").size() == 1; }, 30s));
    const auto device = addDevice();

    struct Case {
        const char* network;
        int item;  // in the prompt's pop-up: 0 the prompt item, then connect, disconnect, skip, ask
        skyvet::WiFiRule stored;
        bool connects;
    };
    const Case cases[] = {
        {"Cafe", 0, skyvet::WiFiRule::ask, false},           {"Library", 3, skyvet::WiFiRule::skip, false},
        {"Airport", 2, skyvet::WiFiRule::disconnect, false}, {"Hotel", 1, skyvet::WiFiRule::connect, true},
        {"Station", 4, skyvet::WiFiRule::ask, true},
    };
    int bssid = 0x10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.network);
        join(device, c.network, "66:77:88:99:aa:" + std::to_string(bssid++));
        ASSERT_TRUE(testbed_desktop::waitForUi(
            [&] {
                const auto* prompt = shownPrompt();
                return prompt != nullptr &&
                       prompt->question().text().contains(QString::fromStdString(c.network));
            },
            20s));
        // Met for the first time, the network is stored with the rule it was asked under.
        EXPECT_EQ(storedRule(c.network), skyvet::WiFiRule::ask);
        const auto reactionsBefore = connectReactions();

        auto& rules = shownPrompt()->rules();
        rules.setCurrentIndex(c.item);
        Q_EMIT rules.activated(c.item);
        EXPECT_EQ(storedRule(c.network), c.stored);
        EXPECT_EQ(connectReactions(), reactionsBefore + (c.connects ? 1 : 0));
        EXPECT_TRUE(testbed_desktop::waitForUi([] { return shownPrompt() == nullptr; }))
            << "the prompt closes";
        if (!c.connects) continue;
        // The connection it starts first asks to install the helper program: declined, it stops there.
        ASSERT_TRUE(testbed_desktop::waitForUi([] { return shownHelperSheet() != nullptr; }, 20s));
        shownHelperSheet()->disagreeButton().click();
        EXPECT_TRUE(testbed_desktop::waitForUi([] { return shownHelperSheet() == nullptr; }));
    }
}

}  // namespace
}  // namespace tavrin
