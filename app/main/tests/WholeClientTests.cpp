// The whole client: the program's own start and composition root, in the test bed's client
// namespace, on an X server and a session bus of the test's own with an unlocked keyring, the
// desktop's notification daemon and a tray host's watcher; the real helper program, the fake
// backend and the bed's VPN peers behind it. Input reaches the real window as Qt's events and the
// tray's menu as a host's clicks over the bus.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "HelperInstance.h"
#include "facetta/ApplicationScreenWidget.h"
#include "facetta/Checkbox.h"
#include "facetta/DrawerViewController.h"
#include "facetta/DrawerWidget.h"
#include "facetta/GeneralPreferencesWidget.h"
#include "facetta/InfoView.h"
#include "facetta/VPNButton.h"
#include "platform/bundle/ScopedMainBundle.h"
#include "platform_keychain_testing/KeyringSession.h"
#include "tavrin/Client.h"
#include "tavrin/EngineContainer.h"
#include "tavrin/ProgramStart.h"
#include "testbed/BedBackend.h"
#include "testbed/BedClient.h"
#include "testbed/ChildProcess.h"
#include "testbed/ClientWindow.h"
#include "testbed/FakeBackend.h"
#include "testbed/FakeTokenIssuer.h"
#include "testbed/FirstLine.h"
#include "testbed/NetworkBed.h"
#include "testbed/ScopedHome.h"
#include "testbed/SharedSessionTrust.h"
#include "testbed/TempDir.h"
#include "testbed/TlsTestServer.h"
#include "testbed_desktop/DBusMenuLayout.h"
#include "testbed_desktop/QtDBusMock.h"
#include "testbed_desktop/WaitForUi.h"

namespace {

using namespace std::chrono_literals;
using helpertool::testing::HelperInstance;
using testbed::NetworkBed;

constexpr auto kTunnelWait = 40s;
constexpr auto kQuitBound = 10s;
// The helper program's OpenVPN interface.
constexpr const char* kOpenVPNLink = "tavtun0";
// The bed's internet host answers with the address it sees a request come from.
constexpr int kWhoAmIPort = 8080;
constexpr const char* kWhoAmIServer = R"(
import http.server, sys
class Answer(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        body = self.client_address[0].encode()
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
        print("seen " + self.client_address[0], flush=True)
    def log_message(self, *arguments):
        pass
server = http.server.HTTPServer((sys.argv[1], int(sys.argv[2])), Answer)
print("listening", flush=True)
server.serve_forever()
)";

const QString kWatcherName = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kNotificationsName = QStringLiteral("org.freedesktop.Notifications");
const QString kMenuInterface = QStringLiteral("com.canonical.dbusmenu");

int mainArgc = 0;
char** mainArgv = nullptr;

using TrayEntry = testbed_desktop::DBusMenuEntry;

using testbed::shownWidget;

// Enters the network namespace at `path` on the calling thread; threads and children made by it
// afterwards are inside too.
bool enterNamespace(const std::string& path) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return false;
    const bool entered = ::setns(descriptor, CLONE_NEWNET) == 0;
    ::close(descriptor);
    return entered;
}

class WholeClientTest : public ::testing::Test {
public:
    // One bed for the suite: the peers, the helper program in the client namespace, the internet
    // host's address service; then the test process enters the client namespace and starts its X
    // server there.
    static void SetUpTestSuite() {
        testbed::sharedSessionAuthority();
        auto bed = NetworkBed::create("wcl", {.wireguardServer = true, .openvpnServer = true});
        if (!bed) {
            failure_ = bed.error();
            return;
        }
        bed_ = std::move(*bed);
        link_ = bed_->newWireguardInterface('h');
        const auto config = HelperInstance::defaultConfig() + "wireguard_go=/usr/bin/wireguard-go\n" +
                            "wireguard_interface=" + link_ + "\nopenvpn=/usr/sbin/openvpn\n";
        auto helper =
            HelperInstance::start(HelperInstance::options(config, std::nullopt, false, &bed_->client()));
        if (!helper) {
            failure_ = helper.error();
            return;
        }
        helper_ = std::move(*helper);
        auto whoAmI = bed_->startDaemon(bed_->net(), "whoami",
                                        {"/usr/bin/python3", "-c", kWhoAmIServer, NetworkBed::kInternetHost,
                                         std::to_string(kWhoAmIPort)});
        if (!whoAmI) {
            failure_ = whoAmI.error();
            return;
        }
        if (auto listening = bed_->awaitLog(*whoAmI, "whoami", "listening"); !listening) {
            failure_ = listening.error();
            return;
        }
        if (auto up = bed_->client().ip({"link", "set", "lo", "up"}); !up) {
            failure_ = up.error();
            return;
        }
        originalNamespace_ = ::open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
        if (!enterNamespace("/run/netns/" + bed_->client().name())) {
            failure_ = "the client namespace cannot be entered";
            return;
        }
        startDisplay();
    }

    static void TearDownTestSuite() {
        if (display_) display_->stop();
        display_.reset();
        if (originalNamespace_ >= 0) {
            ::setns(originalNamespace_, CLONE_NEWNET);
            ::close(originalNamespace_);
            originalNamespace_ = -1;
        }
        helper_.reset();
        bed_.reset();
    }

protected:
    static void startDisplay() {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) {
            failure_ = "no pipe for Xvfb";
            return;
        }
        auto server = testbed::ChildProcess::spawn(
            {.arguments = {"Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "1280x800x24"},
             .environment = testbed::environmentWith({}),
             .extraDescriptor = ends[1]});
        ::close(ends[1]);
        if (!server) {
            ::close(ends[0]);
            failure_ = server.error();
            return;
        }
        display_.emplace(std::move(*server));
        const auto number = testbed::readFirstLine(ends[0], 15s, "Xvfb");
        ::close(ends[0]);
        if (!number) {
            failure_ = number.error();
            return;
        }
        displayName_ = ":" + *number;
    }

    void SetUp() override {
        ASSERT_TRUE(failure_.empty()) << failure_;
        auto keyring = platform_keychain_testing::KeyringSession::start("tavrin-whole-client");
        ASSERT_TRUE(keyring.has_value()) << keyring.error();
        keyring_ = std::move(*keyring);
        // The keyring's session emptied the display: the client draws on the test's own.
        ::setenv("DISPLAY", displayName_.c_str(), 1);
        ASSERT_TRUE(testbed::storeTheBedsWireguardKey(*bed_));
        // WireGuard sessions start on the bed's peer; OpenVPN with the credential the bed's server
        // takes. No resolvers named.
        using enum testbed::BedServerList::Protocol;
        testbed::answerWithTheBed(backend_, sessionServer_, *bed_, {.lists = {{udp, {}}, {wg, {}}}});
    }

    void TearDown() override {
        if (keyring_) {
            EXPECT_TRUE(keyring_->stop());
        }
    }

    // What the program is built with, but for the bed's backend, helper program, keys and
    // public-address service, and no Wi-Fi or interface events.
    tavrin::EngineSurroundings bedSurroundings() const {
        return testbed::bedSurroundings(
            backend_, {.helperSocket = helper_->socket(),
                       .elevationRefusal = "the helper program runs already",
                       .publicAddressEndpoint = "http://" + std::string(NetworkBed::kInternetHost) + ":" +
                                                std::to_string(kWhoAmIPort) + "/"});
    }

    static bool linkExists(const std::string& link) {
        return bed_->client().ip({"link", "show", "dev", link}).has_value();
    }
    static bool nftablesEmpty() { return helper_->nft({"list", "tables"}).empty(); }
    // The last address the internet host answered.
    static std::string lastSeenAddress() {
        const auto log = bed_->daemonLog("whoami");
        const auto at = log.rfind("seen ");
        if (at == std::string::npos) return {};
        return log.substr(at + 5, log.find('\n', at) - at - 5);
    }

    // A call to this process's own exported objects: the loop runs while it waits.
    std::optional<QDBusMessage> ask(const QString& service, const QString& path, const QString& interface,
                                    const QString& method, const QVariantList& arguments) const {
        auto message = QDBusMessage::createMethodCall(service, path, interface, method);
        message.setArguments(arguments);
        QDBusPendingCall pending = watcher_->bus().asyncCall(message, 5000);
        if (!testbed_desktop::waitForUi([&] { return pending.isFinished(); })) return std::nullopt;
        const QDBusMessage reply = pending.reply();
        if (reply.type() != QDBusMessage::ReplyMessage) return std::nullopt;
        return reply;
    }
    std::optional<TrayEntry> trayMenu() const;
    bool clickTray(int id) const {
        return ask(trayItem_, trayMenuPath_, kMenuInterface, QStringLiteral("Event"),
                   {id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(QString())), 0u})
            .has_value();
    }
    // The title and text of each notification the desktop was asked to show.
    std::vector<QString> notifications() const {
        std::vector<QString> shown;
        for (const auto& call : notifications_->methodCalls(QStringLiteral("/org/freedesktop/Notifications"),
                                                            QStringLiteral("Notify"))) {
            if (call.size() > 4) shown.push_back(call.at(3).toString() + " / " + call.at(4).toString());
        }
        return shown;
    }
    std::string notificationsText() const {
        std::string text;
        for (const auto& shown : notifications()) text += "\"" + shown.toStdString() + "\" ";
        return text;
    }
    bool notified(const QString& title) const {
        return std::ranges::any_of(notifications(),
                                   [&](const QString& shown) { return shown.startsWith(title); });
    }
    std::string screenText() const {
        auto* screen = shownWidget<facetta::ApplicationScreenWidget>();
        if (!screen) return "no main screen";
        auto& info = screen->infoView();
        return "status \"" + info.statusLabel().text().toStdString() + "\", city \"" +
               info.cityLabel().text().toStdString() + "\", country \"" +
               info.countryLabel().text().toStdString() + "\", address \"" +
               info.ipTextField().text().toStdString() + "\"";
    }

    static std::string shownWindows() {
        std::string text;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (!top->isVisible()) continue;
            text += std::string(typeid(*top).name()) + " [";
            for (QWidget* child : top->findChildren<QWidget*>()) {
                const std::string name = typeid(*child).name();
                if (child->isVisible() && name.find("facetta") != std::string::npos) text += name + " ";
            }
            text += "] ";
        }
        return text;
    }
    std::string trayLabels() const {
        std::string text;
        const auto menu = trayMenu();
        if (!menu) return "no menu";
        for (const auto& entry : menu->children) text += "\"" + entry.label.toStdString() + "\" ";
        return text;
    }
    void signIn();
    void turnNotificationsOn();
    void connectWithTheButton();
    void findTrayMenu();
    void story();

    static inline std::unique_ptr<NetworkBed> bed_;
    static inline std::unique_ptr<HelperInstance> helper_;
    static inline std::string link_;
    static inline std::optional<testbed::ChildProcess> display_;
    static inline std::string displayName_;
    static inline int originalNamespace_ = -1;
    static inline std::string failure_;

    // Declared first: the keyring's and the program's folders live in it.
    testbed::ScopedHome home_;
    std::unique_ptr<platform_keychain_testing::KeyringSession> keyring_;
    testbed::TempDir resources_;
    // The bundle the program ships, with the backend's pinned certificate the bed's.
    platform::ScopedMainBundle bundle_{testbed::shippedBundleIn(resources_.path(), {.everyResource = true})};
    testbed::FakeBackend backend_{testbed::sharedSessionAuthority()};
    testbed::FakeTokenIssuer issuer_{backend_};
    testbed::TlsTestServer sessionServer_{testbed::sharedSessionAuthority()};
    std::unique_ptr<testbed_desktop::QtDBusMock> watcher_;
    std::unique_ptr<testbed_desktop::QtDBusMock> notifications_;
    QString trayItem_;
    QString trayMenuPath_;
    std::optional<std::chrono::steady_clock::time_point> quitPressed_;
};

std::optional<TrayEntry> WholeClientTest::trayMenu() const {
    ask(trayItem_, trayMenuPath_, kMenuInterface, QStringLiteral("AboutToShow"), {0});
    const auto reply =
        ask(trayItem_, trayMenuPath_, kMenuInterface, QStringLiteral("GetLayout"), {0, -1, QStringList()});
    if (!reply || reply->arguments().size() != 2) return std::nullopt;
    return testbed_desktop::readDBusMenuLayout(qvariant_cast<QDBusArgument>(reply->arguments().at(1)));
}

void WholeClientTest::findTrayMenu() {
    std::vector<QVariantList> calls;
    ASSERT_TRUE(testbed_desktop::waitForUi([&] {
        calls = watcher_->methodCalls(QStringLiteral("/StatusNotifierWatcher"),
                                      QStringLiteral("RegisterStatusNotifierItem"));
        return !calls.empty();
    })) << "the status icon never registered with the watcher";
    trayItem_ = calls.back().front().toString();
    const auto menu = ask(trayItem_, QStringLiteral("/StatusNotifierItem"),
                          QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                          {QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Menu")});
    ASSERT_TRUE(menu);
    trayMenuPath_ =
        qvariant_cast<QDBusObjectPath>(qvariant_cast<QDBusVariant>(menu->arguments().front()).variant())
            .path();
    ASSERT_FALSE(trayMenuPath_.isEmpty());
}

// The test account typed into the sign-in screen and its button clicked: the main screen follows
// with the optimal location.
void WholeClientTest::signIn() {
    using Failure = testbed::WindowSignInFailure;
    const auto failure = testbed::signInThroughTheWindow();
    ASSERT_NE(failure, Failure::noWayToTheForm)
        << "no way to the sign-in form; shown: " << shownWindows() << "; tray: " << trayLabels();
    ASSERT_NE(failure, Failure::aStepStayed) << shownWindows();
    ASSERT_NE(failure, Failure::noMainScreen) << screenText();
}

// Notifications are off until the user turns them on in the drawer's general pane.
void WholeClientTest::turnNotificationsOn() {
    auto* screen = shownWidget<facetta::ApplicationScreenWidget>();
    ASSERT_TRUE(screen && screen->drawer());
    QAbstractButton& tab = screen->drawer()->tab(facetta::DrawerItemIdentifier::general);
    QTest::mouseClick(&tab, Qt::LeftButton);
    facetta::GeneralPreferencesWidget* pane = nullptr;
    ASSERT_TRUE(testbed_desktop::waitForUi([&] {
        return (pane = shownWidget<facetta::GeneralPreferencesWidget>()) != nullptr;
    })) << shownWindows();
    facetta::Checkbox& check = pane->check(facetta::GeneralPreferencesView::Check::notifications);
    ASSERT_FALSE(pane->isOn(facetta::GeneralPreferencesView::Check::notifications));
    QTest::mouseClick(&check, Qt::LeftButton);
    ASSERT_TRUE(testbed_desktop::waitForUi(
        [&] { return pane->isOn(facetta::GeneralPreferencesView::Check::notifications); }));
}

void WholeClientTest::connectWithTheButton() {
    auto* screen = shownWidget<facetta::ApplicationScreenWidget>();
    ASSERT_NE(screen, nullptr);
    QTest::mouseClick(&screen->connectButton(), Qt::LeftButton);
    ASSERT_TRUE(testbed_desktop::waitForUi([&] { return linkExists(link_); }, kTunnelWait)) << screenText();
}

void WholeClientTest::story() {
    ASSERT_NO_FATAL_FAILURE(findTrayMenu());
    ASSERT_NO_FATAL_FAILURE(signIn());
    ASSERT_NO_FATAL_FAILURE(turnNotificationsOn());
    const std::string before = lastSeenAddress();
    EXPECT_EQ(before, NetworkBed::kClientAddress) << "the internet host sees the client before the tunnel";

    // Connected over WireGuard: the address shown is the one the internet host now sees, the
    // status icon's menu and a notification say so.
    ASSERT_NO_FATAL_FAILURE(connectWithTheButton());
    auto* screen = shownWidget<facetta::ApplicationScreenWidget>();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(testbed_desktop::waitForUi(
        [&] {
            return screen->infoView().ipTextField().text() == QString::fromUtf8(NetworkBed::kServerAddress);
        },
        kTunnelWait))
        << screenText() << "\nwhoami: " << bed_->daemonLog("whoami");
    EXPECT_EQ(lastSeenAddress(), NetworkBed::kServerAddress);
    std::optional<TrayEntry> menu;
    EXPECT_TRUE(testbed_desktop::waitForUi([&] {
        menu = trayMenu();
        return menu && menu->find(QStringLiteral("VPN is on")) && menu->find(QStringLiteral("Disconnect"));
    })) << "the status icon's menu does not say connected";
    EXPECT_TRUE(testbed_desktop::waitForUi([&] { return notified(QStringLiteral("VPN is on")); }))
        << "no notification reached the desktop: " << notificationsText();

    // Another protocol from the status icon's menu while connected: one reconnect, onto OpenVPN.
    auto monitor = bed_->startDaemon(bed_->client(), "links", {"ip", "monitor", "link"});
    ASSERT_TRUE(monitor.has_value()) << monitor.error();
    ASSERT_TRUE(menu);
    const TrayEntry* openvpn = menu->find(QStringLiteral("OpenVPN (UDP)"));
    ASSERT_NE(openvpn, nullptr);
    ASSERT_TRUE(clickTray(openvpn->id));
    ASSERT_TRUE(testbed_desktop::waitForUi(
        [&] {
            return linkExists(kOpenVPNLink) && !linkExists(link_) &&
                   screen->infoView().ipTextField().text() == QString::fromUtf8(NetworkBed::kServerAddress) &&
                   trayMenu().value_or(TrayEntry{}).find(QStringLiteral("VPN is on"));
        },
        kTunnelWait))
        << screenText();
    // Whatever a second reconnect would do, it would have started within this time.
    testbed_desktop::waitForUi([] { return false; }, 2s);
    bed_->stopDaemon(*monitor);
    const auto events = bed_->daemonLog("links");
    std::size_t deleted = 0;
    for (auto at = events.find("Deleted "); at != std::string::npos; at = events.find("Deleted ", at + 1))
        ++deleted;
    EXPECT_EQ(deleted, 1u) << "one tunnel went, once\n" << events;
    EXPECT_FALSE(notified(QStringLiteral("VPN is off")))
        << "a reconnect for another protocol is no disconnection: " << notificationsText();
    EXPECT_TRUE(linkExists(kOpenVPNLink));

    // Pressed again: disconnected, nothing of the tunnel left.
    QTest::mouseClick(&screen->connectButton(), Qt::LeftButton);
    EXPECT_TRUE(testbed_desktop::waitForUi(
        [&] {
            return !linkExists(kOpenVPNLink) &&
                   trayMenu().value_or(TrayEntry{}).find(QStringLiteral("VPN is off"));
        },
        kTunnelWait))
        << screenText();
    EXPECT_TRUE(nftablesEmpty()) << helper_->nft({"list", "tables"});

    // Connected once more, then quit with the window's key: the tunnel goes before the program ends.
    QTest::mouseClick(&screen->connectButton(), Qt::LeftButton);
    ASSERT_TRUE(testbed_desktop::waitForUi([&] { return linkExists(kOpenVPNLink); }, kTunnelWait))
        << screenText();
    ASSERT_TRUE(testbed_desktop::waitForUi(
        [&] { return trayMenu().value_or(TrayEntry{}).find(QStringLiteral("VPN is on")) != nullptr; },
        kTunnelWait));
    QWidget* window = screen->window();
    window->activateWindow();
    ASSERT_TRUE(testbed_desktop::waitForUi([&] { return window->isActiveWindow(); }));
    quitPressed_ = std::chrono::steady_clock::now();
    QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
}

TEST_F(WholeClientTest, SignsInConnectsChangesProtocolDisconnectsAndQuitsAfterDisconnecting) {
    std::optional<std::chrono::steady_clock::duration> quitTook;
    bool linkGoneAtExit = false;
    const int status = tavrin::startProgram(mainArgc, mainArgv, [&](tavrin::PrimaryStart& start) {
        const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        auto watcher = testbed_desktop::QtDBusMock::start(bus, "status_notifier_watcher", "{}", kWatcherName);
        auto daemon =
            testbed_desktop::QtDBusMock::start(bus, "notification_daemon", "{}", kNotificationsName);
        if (!watcher || !daemon) {
            ADD_FAILURE() << (watcher ? daemon.error() : watcher.error());
            return 1;
        }
        watcher_ = std::move(*watcher);
        notifications_ = std::move(*daemon);
        // The story runs inside the program's loop; whatever stops it early ends the loop too,
        // and the loop never outlives the bound.
        QTimer::singleShot(0, [&] {
            story();
            if (!quitPressed_) QCoreApplication::exit(2);
        });
        QTimer::singleShot(std::chrono::minutes(3), [] {
            ADD_FAILURE() << "the story did not end";
            QCoreApplication::exit(3);
        });
        const int result = tavrin::runClientWith(start, bedSurroundings());
        if (quitPressed_) quitTook = std::chrono::steady_clock::now() - *quitPressed_;
        linkGoneAtExit = !linkExists(kOpenVPNLink);
        testbed_desktop::drainUi();
        watcher_.reset();
        notifications_.reset();
        return result;
    });
    EXPECT_EQ(status, 0);
    ASSERT_TRUE(quitTook.has_value());
    EXPECT_LT(*quitTook, kQuitBound);
    EXPECT_TRUE(linkGoneAtExit) << "the program ended before its tunnel";
    EXPECT_TRUE(nftablesEmpty()) << helper_->nft({"list", "tables"});
}

}  // namespace

// Qt's D-Bus code keeps no frame pointers: leak reports of allocations inside it need full
// unwinding for the suppressions of testbed/desktop/lsan-suppressions.txt to recognise them.
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }

// The environment of every X test; the bed, the X server and the bus come with the suite, and
// the program's own start makes the application object inside the test.
int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    ::unsetenv("WAYLAND_DISPLAY");
    ::testing::InitGoogleMock(&argc, argv);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    mainArgc = argc;
    mainArgv = argv;
    return RUN_ALL_TESTS();
}
