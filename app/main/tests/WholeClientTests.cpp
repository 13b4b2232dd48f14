// The whole client: the program's own start and composition root, in the test bed's client
// namespace, on an X server and a session bus of the test's own with an unlocked keyring, the
// desktop's notification daemon and a tray host's watcher; the real helper program, the fake
// backend and the bed's peers of every protocol the program offers behind it. Input reaches the
// real window as Qt's events and the tray's menu as a host's clicks over the bus. One walk goes
// through the program as a person does: a feature that is built but cannot be reached fails it.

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
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "HelperInstance.h"
#include "bedrune/Logger.h"
#include "facetta/AccountDetailsWidget.h"
#include "facetta/AdvancedPreferencesWidget.h"
#include "facetta/ApplicationScreenWidget.h"
#include "facetta/AuthorizationFormWidgets.h"
#include "facetta/Checkbox.h"
#include "facetta/CountryTableRowView.h"
#include "facetta/CustomActionRowView.h"
#include "facetta/DrawerViewController.h"
#include "facetta/DrawerWidget.h"
#include "facetta/ErrorBox.h"
#include "facetta/GeneralPreferencesWidget.h"
#include "facetta/HiddenArrowOutlineView.h"
#include "facetta/HoverButton.h"
#include "facetta/InfoView.h"
#include "facetta/Localized.h"
#include "facetta/LocationsOutlineModel.h"
#include "facetta/LocationsWidget.h"
#include "facetta/PrivacyPreferencesWidget.h"
#include "facetta/RegionTableRowView.h"
#include "facetta/SearchView.h"
#include "facetta/SectionTableRowView.h"
#include "facetta/TextFieldView.h"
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
#include "testbed/FakeAnswer.h"
#include "testbed/FakeBackend.h"
#include "testbed/FakeBackendRequest.h"
#include "testbed/FakeTokenIssuer.h"
#include "testbed/IKEv2Responder.h"
#include "testbed/NetworkBed.h"
#include "testbed/ProxyFarEnd.h"
#include "testbed/ScopedHome.h"
#include "testbed/SharedSessionTrust.h"
#include "testbed/TempDir.h"
#include "testbed/TlsTestServer.h"
#include "testbed/VirtualDisplay.h"
#include "testbed_desktop/DBusMenuLayout.h"
#include "testbed_desktop/QtDBusMock.h"
#include "testbed_desktop/WaitForUi.h"

namespace {

using namespace std::chrono_literals;
using helpertool::testing::HelperInstance;
using testbed::NetworkBed;

constexpr auto kTunnelWait = 40s;
// OpenVPN's own lines make up most of the log: enough lines to reach back a few steps.
constexpr std::size_t kLogLinesShown = 2000;
// The helper program's OpenVPN interface.
constexpr const char* kOpenVPNLink = "tavtun0";
// The proxy's far end takes this password; the backend sends it reversed by characters.
constexpr const char* kProxyPassword = "walk-proxy";
constexpr const char* kProxyPasswordAsSent = "yxorp-klaw";
// What the sign-in's refusal answers: neither the e-mail nor the password fits.
constexpr const char* kRefusedPassword = "not-the-password";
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
        const auto& authority = testbed::sharedSessionAuthority();
        auto bed = NetworkBed::create(
            "wcl", {.wireguardServer = true, .openvpnServer = true, .openvpnTcpServer = true});
        if (!bed) {
            failure_ = bed.error();
            return;
        }
        bed_ = std::move(*bed);
        auto responder = testbed::IKEv2Responder::start(
            *bed_, authority,
            {.addresses = {NetworkBed::kServerAddress},
             .refusedAddresses = {},
             .users = {{NetworkBed::kOpenvpnUsername, NetworkBed::kOpenvpnPassword}}});
        if (!responder) {
            failure_ = responder.error();
            return;
        }
        responder_ = std::move(*responder);
        link_ = bed_->newWireguardInterface('h');
        const auto config = HelperInstance::defaultConfig() + "wireguard_go=/usr/bin/wireguard-go\n" +
                            "wireguard_interface=" + link_ + "\nopenvpn=/usr/sbin/openvpn\n" +
                            "charon=/usr/sbin/charon-systemd\nunshare=/usr/bin/unshare\n" +
                            "systemvpn_trust_anchors=" + authority.root().pemPath.string() + "\n";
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
        // The proxy's far end hangs off the internet, as a real one does. It takes the internet's
        // unknown destinations, which the address service would wait out when it starts.
        auto farEnd =
            bed_->net().runInside([&] { return testbed::ProxyFarEnd::create(kProxyPassword, authority); });
        if (!farEnd || !*farEnd) {
            failure_ = farEnd ? farEnd->error() : farEnd.error();
            return;
        }
        farEnd_ = std::move(**farEnd);
        if (auto routed = farEnd_->hangOffTheBed(); !routed) {
            failure_ = routed.error();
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
        farEnd_.reset();
        responder_.reset();
        bed_.reset();
    }

protected:
    static void startDisplay() {
        auto display = testbed::startVirtualDisplay();
        if (!display) {
            failure_ = display.error();
            return;
        }
        displayName_ = display->name;
        display_.emplace(std::move(display->server));
    }

    void SetUp() override {
        ASSERT_TRUE(failure_.empty()) << failure_;
        auto keyring = platform_keychain_testing::KeyringSession::start("tavrin-whole-client");
        ASSERT_TRUE(keyring.has_value()) << keyring.error();
        keyring_ = std::move(*keyring);
        // The keyring's session emptied the display: the client draws on the test's own.
        ::setenv("DISPLAY", displayName_.c_str(), 1);
        ASSERT_TRUE(testbed::storeTheBedsWireguardKey(*bed_));
        answerWithTheBed();
    }

    // WireGuard sessions start on the bed's peer; OpenVPN and IKEv2 with the credential the bed's
    // servers take; the proxy on its far end. No resolvers named but the responder's own.
    void answerWithTheBed() {
        using enum testbed::BedServerList::Protocol;
        testbed::answerWithTheBed(
            backend_, sessionServer_, *bed_,
            {.lists = {{udp, {}}, {tcp, {}}, {ipsec, {testbed::IKEv2Responder::kDNSServer}}, {wg, {}}}});
        backend_.setAnswer("POST", "/api/server/xi/",
                           testbed::ProxyFarEnd::serverAnswer(kProxyPasswordAsSent));
    }

    void TearDown() override {
        if (HasFailure()) printTheProgramsLog();
        if (keyring_) {
            EXPECT_TRUE(keyring_->stop());
        }
    }

    // What the program logged so far.
    static std::string programLog() {
        std::ifstream file(bedrune::Logger::shared()->filePath().value_or(std::filesystem::path()));
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }

    // A failed walk says what the program logged meanwhile: its last lines show which step it
    // was at and what it heard from the helper program and the backend.
    static void printTheProgramsLog() {
        const auto path = bedrune::Logger::shared()->filePath();
        std::ifstream file(path.value_or(std::filesystem::path()));
        if (!file) return;
        std::deque<std::string> lines;
        for (std::string line; std::getline(file, line);) {
            lines.push_back(std::move(line));
            if (lines.size() > kLogLinesShown) lines.pop_front();
        }
        std::string text;
        for (const auto& line : lines) text += line + "\n";
        std::fprintf(stderr, "The program's log, its last %zu lines:\n%s", lines.size(), text.c_str());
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
    static bool killSwitchIsOn() {
        return helper_->nft({"list", "tables"}).find("tavrin_killswitch") != std::string::npos;
    }
    // The client namespace's IPv4 addresses, one line per address.
    static std::string clientAddresses() {
        return bed_->run(bed_->client(), {"ip", "-4", "-o", "address"}).value_or(std::string());
    }
    // A page fetched from the client's namespace, directly or through the proxy's local port; the
    // error's text otherwise.
    static std::string fetch(const std::string& url, bool throughTheProxy = false, int seconds = 10) {
        std::vector<std::string> command{"curl", "-sS", "-m", std::to_string(seconds)};
        if (throughTheProxy) command.insert(command.end(), {"--proxy", "socks5://127.0.0.1:1080"});
        command.push_back(url);
        auto page = bed_->run(bed_->client(), command);
        return page ? *page : page.error();
    }
    static std::string whoAmIUrl() {
        return "http://" + std::string(NetworkBed::kInternetHost) + ":" + std::to_string(kWhoAmIPort) + "/";
    }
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
    bool notified(const QString& title) const { return notificationCount(title) > 0; }
    // Waits until the desktop was asked to show `title` more than `before` times. A notice follows
    // the engine through the main queue, the helper's kill-switch answer and a two-second delay,
    // so on a loaded machine it can come late: it gets the tunnel's bound. The server's record is
    // read at most every tenth of a second, since each read blocks the GUI thread, which is also
    // the program's: read in a tight loop, it starved the program it waits for.
    bool waitForNotice(const QString& title, std::size_t before = 0) const {
        auto nextLook = std::chrono::steady_clock::now();
        return testbed_desktop::waitForUi(
            [&] {
                if (std::chrono::steady_clock::now() < nextLook) return false;
                nextLook = std::chrono::steady_clock::now() + 100ms;
                return notificationCount(title) > before;
            },
            kTunnelWait);
    }
    std::size_t notificationCount(const QString& title) const {
        return static_cast<std::size_t>(std::ranges::count_if(
            notifications(), [&](const QString& shown) { return shown.startsWith(title); }));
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
            if (auto* box = qobject_cast<QMessageBox*>(top)) text += "\"" + box->text().toStdString() + "\" ";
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
    void signInAfterARefusal();
    void checkTheTrayMenu();
    template <class Pane>
    Pane* openTab(facetta::DrawerItemIdentifier tab);
    void openEveryTab();
    void turnNotificationsOn();
    void checkTheLocations();
    void connectWithTheButton();
    void connectWithEveryProtocol();
    bool chooseProtocol(const char* nameKey);
    bool chooseInTray(const QString& label);
    void turnTheKillSwitchOnFromThePrivacyTab();
    void changeTheLocationThereAndBackWithoutALeak();
    static void expectNothingOutside(const NetworkBed::Capture& capture);
    void aRefusedProtocolShowsItsFailure(const char* from);
    void signOut();
    void findTrayMenu();
    void story();

    static inline std::unique_ptr<NetworkBed> bed_;
    static inline std::unique_ptr<testbed::IKEv2Responder> responder_;
    static inline std::unique_ptr<testbed::ProxyFarEnd> farEnd_;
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
    // Made again after the refused sign-in, whose handler takes the issuer's place for a while.
    std::optional<testbed::FakeTokenIssuer> issuer_{std::in_place, backend_};
    testbed::TlsTestServer sessionServer_{testbed::sharedSessionAuthority()};
    std::unique_ptr<testbed_desktop::QtDBusMock> watcher_;
    std::unique_ptr<testbed_desktop::QtDBusMock> notifications_;
    QString trayItem_;
    QString trayMenuPath_;
    bool quitPressed_ = false;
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
// with the location chosen before (Amsterdam, in the Netherlands, the refused WireGuard step's).
void WholeClientTest::signIn() {
    using Failure = testbed::WindowSignInFailure;
    const auto failure = testbed::signInThroughTheWindow(QStringLiteral("Netherlands"));
    ASSERT_NE(failure, Failure::noWayToTheForm)
        << "no way to the sign-in form; shown: " << shownWindows() << "; tray: " << trayLabels();
    ASSERT_NE(failure, Failure::aStepStayed) << shownWindows();
    ASSERT_NE(failure, Failure::noMainScreen) << screenText();
}

// The text the program's string table gives a key; a key without text stays itself.
QString shipped(const char* key) { return facetta::StringTable::current()->text(key); }

// A first attempt the backend refuses shows its reason as a sentence in the form's red box; the
// right password then signs in.
void WholeClientTest::signInAfterARefusal() {
    const auto form = testbed::openTheSignInForm();
    ASSERT_TRUE(form.has_value()) << "no way to the sign-in form; shown: " << shownWindows()
                                  << "; tray: " << trayLabels();
    backend_.setHandler("POST", "/auth/login/", [](const testbed::FakeBackendRequest&) {
        nlohmann::json errors = nlohmann::json::array();
        for (const char* field : {"email", "password"}) {
            errors.push_back({{"message", "refused"}, {"name", field}, {"code", 400}, {"status", 400}});
        }
        return testbed::FakeAnswer::json({{"errors", errors}}, 400);
    });
    testbed::sendTheSignInForm(**form, QString::fromUtf8(testbed::kBedAccount),
                               QString::fromUtf8(kRefusedPassword));
    facetta::ErrorBox& box = *(*form)->errorView;
    ASSERT_TRUE(testbed_desktop::waitForUi([&] { return box.isVisible() && !box.error().isEmpty(); }))
        << "the refusal showed nothing; shown: " << shownWindows();
    const char* reason = "authorization.error.wrong_fields";
    EXPECT_NE(shipped(reason), QString::fromUtf8(reason))
        << "the shipped strings hold no text for the refusal";
    EXPECT_EQ(box.error().toStdString(), shipped(reason).toStdString()) << "the red box shows no sentence";
    issuer_.emplace(backend_);
    testbed::sendTheSignInForm(**form, QString::fromUtf8(testbed::kBedAccount),
                               QString::fromUtf8(testbed::kBedPassword));
    ASSERT_TRUE(testbed::awaitTheMainScreen()) << screenText();
}

// The signed-in status item's menu holds every item it is built with, each with its text.
void WholeClientTest::checkTheTrayMenu() {
    std::optional<TrayEntry> menu;
    ASSERT_TRUE(testbed_desktop::waitForUi([&] {
        menu = trayMenu();
        return menu && menu->find(shipped("status_item.vpn_status.disconnected"));
    })) << "the status icon's menu is not the signed-in one: "
        << trayLabels();
    for (const char* key :
         {"status_item.vpn_status.disconnected", "status_item.vpn_action.connect", "status_item.quit.title",
          "status_item.killswitch.disabled", "application_menu.check_updates", "protocol.vpn.title",
          "protocol.proxy.title", "protocol.wireguard.name", "protocol.udp.name", "protocol.tcp.name",
          "protocol.ikev2.name", "protocol.shadowsocks.name"}) {
        EXPECT_NE(shipped(key), QString::fromUtf8(key)) << "no text for " << key;
        EXPECT_TRUE(menu->find(shipped(key)))
            << "the status icon's menu has no \"" << shipped(key).toStdString() << "\" (" << key
            << "): " << trayLabels();
    }
    EXPECT_TRUE(menu->find(shipped("status_item.toggle_tavrin.open")) ||
                menu->find(shipped("status_item.toggle_tavrin.hide")))
        << trayLabels();
    EXPECT_TRUE(menu->find(QStringLiteral("Optimal Location"))) << "no locations submenu: " << trayLabels();
}

// Clicks a drawer tab as a person does, once the drawer has come to rest, and waits for its pane
// and the drawer's rest; none when the tab is not shown or its pane never came.
template <class Pane>
Pane* WholeClientTest::openTab(facetta::DrawerItemIdentifier item) {
    auto* screen = shownWidget<facetta::ApplicationScreenWidget>();
    if (!screen || !screen->drawer()) return nullptr;
    facetta::DrawerWidget& drawer = *screen->drawer();
    QAbstractButton& tab = drawer.tab(item);
    if (!tab.isVisible() || !testbed_desktop::waitForUi([&] { return drawer.takesClicks(); })) return nullptr;
    QTest::mouseClick(&tab, Qt::LeftButton);
    Pane* pane = nullptr;
    testbed_desktop::waitForUi(
        [&] { return (pane = shownWidget<Pane>()) != nullptr && drawer.takesClicks(); });
    return pane;
}

// Four tabs, each opening its pane.
void WholeClientTest::openEveryTab() {
    EXPECT_TRUE(openTab<facetta::LocationsWidget>(facetta::DrawerItemIdentifier::location)) << shownWindows();
    EXPECT_TRUE(openTab<facetta::GeneralPreferencesWidget>(facetta::DrawerItemIdentifier::general))
        << shownWindows();
    EXPECT_TRUE(openTab<facetta::PrivacyPreferencesWidget>(facetta::DrawerItemIdentifier::privacy))
        << "no privacy tab: " << shownWindows();
    EXPECT_TRUE(openTab<facetta::AdvancedPreferencesWidget>(facetta::DrawerItemIdentifier::advanced))
        << shownWindows();
}

// Notifications are off until the user turns them on in the drawer's general pane.
void WholeClientTest::turnNotificationsOn() {
    auto* pane = openTab<facetta::GeneralPreferencesWidget>(facetta::DrawerItemIdentifier::general);
    ASSERT_NE(pane, nullptr) << shownWindows();
    facetta::Checkbox& check = pane->check(facetta::GeneralPreferencesView::Check::notifications);
    ASSERT_FALSE(pane->isOn(facetta::GeneralPreferencesView::Check::notifications));
    QTest::mouseClick(&check, Qt::LeftButton);
    ASSERT_TRUE(testbed_desktop::waitForUi(
        [&] { return pane->isOn(facetta::GeneralPreferencesView::Check::notifications); }));
}

// One row the locations list paints: where it is in the outline and the texts its row view draws.
struct PaintedRow {
    QModelIndex index;
    QString text;
};

// The rows the locations list paints now, top to bottom: the rows of the outline inside its
// viewport, each with the texts its row view draws (a country with one region also its region's).
// The viewport is painted first, as the screen shows it: rows are made when they are painted.
std::vector<PaintedRow> paintedRows(facetta::LocationsWidget& pane) {
    std::vector<PaintedRow> rows;
    if (pane.currentPage() != facetta::LocationsWidget::kTablePage || !pane.model()) return rows;
    facetta::HiddenArrowOutlineView& outline = pane.outlineView();
    (void)outline.viewport()->grab();
    const QRect visible = outline.viewport()->rect();
    for (QModelIndex index = pane.model()->index(0, 0); index.isValid(); index = outline.indexBelow(index)) {
        const QRect cell = outline.visualRect(index);
        if (cell.height() <= 1 || !cell.intersects(visible)) continue;  // a lone section's header
        const auto* row = pane.existingRow(pane.model()->item(index).get());
        QString text;
        if (const auto* action = dynamic_cast<const facetta::CustomActionRowView*>(row)) {
            text = action->title;
        } else if (const auto* country = dynamic_cast<const facetta::CountryTableRowView*>(row)) {
            text = country->countryName();
            if (country->showsLocation()) text += QStringLiteral(" ") + country->locationName();
        } else if (const auto* region = dynamic_cast<const facetta::RegionTableRowView*>(row)) {
            text = region->name();
        } else if (const auto* section = dynamic_cast<const facetta::SectionTableRowView*>(row)) {
            text = section->title;
        } else {
            continue;  // not painted
        }
        rows.push_back({index, text});
    }
    return rows;
}

std::string describe(const std::vector<PaintedRow>& rows) {
    std::string text;
    for (const auto& row : rows) text += "\"" + row.text.toStdString() + "\" ";
    return text.empty() ? std::string("no rows") : text;
}

const PaintedRow* paintedRowWith(const std::vector<PaintedRow>& rows, const QString& part) {
    const auto found = std::ranges::find_if(rows, [&](const PaintedRow& row) { return row.text.contains(part); });
    return found == rows.end() ? nullptr : &*found;
}

// The locations tab paints the backend's countries beside the optimal location; "Fra" typed into
// its search leaves Frankfurt alone, and choosing it makes Frankfurt the location the main screen
// shows (the connection that follows goes there).
void WholeClientTest::checkTheLocations() {
    auto* pane = openTab<facetta::LocationsWidget>(facetta::DrawerItemIdentifier::location);
    ASSERT_NE(pane, nullptr) << shownWindows();
    std::vector<PaintedRow> rows;
    // The list fills from the catalogue the client has, shipped or downloaded: its rows appear.
    ASSERT_TRUE(testbed_desktop::waitForUi(
        [&] {
            rows = paintedRows(*pane);
            return paintedRowWith(rows, QStringLiteral("Optimal Location")) &&
                   paintedRowWith(rows, QStringLiteral("Germany")) &&
                   paintedRowWith(rows, QStringLiteral("Netherlands"));
        },
        kTunnelWait))
        << "the locations list paints " << describe(rows);

    auto* field = pane->searchView().searchTextField.data();
    ASSERT_NE(field, nullptr);
    QTest::mouseClick(field, Qt::LeftButton);
    QTest::keyClicks(field, QStringLiteral("Fra"));
    ASSERT_TRUE(testbed_desktop::waitForUi(
        [&] {
            rows = paintedRows(*pane);
            return paintedRowWith(rows, QStringLiteral("Frankfurt")) &&
                   !paintedRowWith(rows, QStringLiteral("Berlin")) &&
                   !paintedRowWith(rows, QStringLiteral("Netherlands"));
        },
        kTunnelWait))
        << "after \"Fra\" the locations list paints " << describe(rows);

    // The deepest row that names Frankfurt: its region's own row when the country is open.
    const PaintedRow* frankfurt = nullptr;
    for (const auto& row : rows) {
        if (row.text.contains(QStringLiteral("Frankfurt"))) frankfurt = &row;
    }
    ASSERT_NE(frankfurt, nullptr);
    QWidget* viewport = pane->outlineView().viewport();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, pane->outlineView().visualRect(frankfurt->index).center());
    auto* screen = shownWidget<facetta::ApplicationScreenWidget>();
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(testbed_desktop::waitForUi([&] {
        return screen->infoView().cityLabel().text() == QStringLiteral("Frankfurt");
    })) << "choosing Frankfurt left the main screen at " << screenText();

    // The search emptied again, as a person leaves the pane.
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_TRUE(testbed_desktop::waitForUi(
        [&] { return paintedRowWith(paintedRows(*pane), QStringLiteral("Netherlands")) != nullptr; }))
        << describe(paintedRows(*pane));
}

void WholeClientTest::connectWithTheButton() {
    auto* screen = shownWidget<facetta::ApplicationScreenWidget>();
    ASSERT_NE(screen, nullptr);
    QTest::mouseClick(&screen->connectButton(), Qt::LeftButton);
    ASSERT_TRUE(testbed_desktop::waitForUi([&] { return linkExists(link_); }, kTunnelWait)) << screenText();
}

// The item of that label that opens no submenu: the protocol submenu is titled after the chosen
// protocol, and its own entry is no choice.
const TrayEntry* choiceItem(const TrayEntry& entry, const QString& label) {
    if (entry.children.empty()) return entry.label == label ? &entry : nullptr;
    for (const auto& child : entry.children) {
        if (const auto* found = choiceItem(child, label)) return found;
    }
    return nullptr;
}

// Chooses a protocol in the status icon's menu, as its submenu names it.
bool WholeClientTest::chooseProtocol(const char* nameKey) { return chooseInTray(shipped(nameKey)); }

// Chooses an item of the status icon's menu until the menu shows it chosen. The program builds the
// menu anew at each change of what it shows, with new item numbers, so a click read off the build
// before reaches nothing: a new build that still shows the item unchosen is clicked again, never
// the same build twice.

bool WholeClientTest::chooseInTray(const QString& name) {
    std::optional<int> clicked;
    return testbed_desktop::waitForUi(
        [&] {
            const auto menu = trayMenu();
            const TrayEntry* item = menu ? choiceItem(*menu, name) : nullptr;
            if (!item) return false;
            if (item->checked) return true;
            if (clicked != item->id && clickTray(item->id)) clicked = item->id;
            return false;
        },
        kTunnelWait);
}

// From WireGuard, each other protocol chosen in the status icon's menu while connected: the
// program reconnects on it and a page comes through it to the client's namespace.
void WholeClientTest::connectWithEveryProtocol() {
    auto* screen = shownWidget<facetta::ApplicationScreenWidget>();
    ASSERT_NE(screen, nullptr);
    const std::string farPage = "http://" + std::string(testbed::ProxyFarEnd::kServerAddress) + ":" +
                                std::to_string(testbed::ProxyFarEnd::kPagePort) + "/index.html";
    const auto noTunnel = [&] {
        return !linkExists(link_) && !linkExists(kOpenVPNLink) &&
               clientAddresses().find(" 10.205.0.") == std::string::npos;
    };
    const struct {
        const char* nameKey;
        std::function<bool()> up;  // the protocol's own tunnel (or the proxy's port) is in place
        bool proxy;
    } steps[] = {
        {"protocol.tcp.name", [&] { return clientAddresses().find(" 10.203.0.") != std::string::npos; },
         false},
        {"protocol.shadowsocks.name",
         [&] { return noTunnel() && fetch(farPage, true, 2) == testbed::ProxyFarEnd::kPage; }, true},
        {"protocol.ikev2.name", [&] { return clientAddresses().find(" 10.205.0.") != std::string::npos; },
         false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.nameKey);
        ASSERT_TRUE(chooseProtocol(step.nameKey)) << trayLabels();
        ASSERT_TRUE(testbed_desktop::waitForUi(
            [&] {
                return step.up() &&
                       trayMenu().value_or(TrayEntry{}).find(shipped("status_item.vpn_status.connected"));
            },
            kTunnelWait))
            << screenText() << "\n"
            << clientAddresses() << bed_->run(bed_->client(), {"ss", "-ltn"}).value_or("")
            << responder_->log();
        if (step.proxy) {
            EXPECT_EQ(fetch(farPage, true), testbed::ProxyFarEnd::kPage);
            // The far end carries it on to the internet, which sees the far end's address.
            EXPECT_EQ(fetch(whoAmIUrl(), true), testbed::ProxyFarEnd::kServerAddress);
        } else {
            // The tunnel's address may be in place a moment before its routes: the page has to come
            // through it, and the leak tests check what passes meanwhile.
            EXPECT_TRUE(testbed_desktop::waitForUi(
                [&] { return fetch(whoAmIUrl(), false, 2) == NetworkBed::kServerAddress; }, kTunnelWait))
                << "the page came past the tunnel: " << fetch(whoAmIUrl());
        }
    }
}

// The kill switch turned on in the privacy tab reaches the helper program; while it stands, none
// of the bed's probes leaves the client outside the tunnel, also across a change of location and
// back.
void WholeClientTest::turnTheKillSwitchOnFromThePrivacyTab() {
    auto* pane = openTab<facetta::PrivacyPreferencesWidget>(facetta::DrawerItemIdentifier::privacy);
    ASSERT_NE(pane, nullptr) << "no privacy tab: " << shownWindows();
    using Control = facetta::PrivacyPreferencesView::Control;
    ASSERT_FALSE(pane->isOn(Control::killSwitch));
    QTest::mouseClick(&pane->control(Control::killSwitch), Qt::LeftButton);
    ASSERT_TRUE(testbed_desktop::waitForUi([&] {
        return pane->isOn(Control::killSwitch) && killSwitchIsOn();
    })) << helper_->nft({"list", "tables"});
    const auto capture = bed_->captureProbes();
    ASSERT_TRUE(capture.has_value()) << capture.error();
    expectNothingOutside(*capture);
    EXPECT_NO_FATAL_FAILURE(changeTheLocationThereAndBackWithoutALeak());
    // Off again: the proxy that comes later is no VPN the block could follow. The switch takes
    // clicks again once the LAN row's animation has ended, as a person sees it enabled.
    ASSERT_TRUE(testbed_desktop::waitForUi([&] { return pane->control(Control::killSwitch).isEnabled(); }));
    QTest::mouseClick(&pane->control(Control::killSwitch), Qt::LeftButton);
    ASSERT_TRUE(testbed_desktop::waitForUi([&] {
        return !pane->isOn(Control::killSwitch) && !killSwitchIsOn();
    })) << helper_->nft({"list", "tables"});
}

// Another location from the status icon's menu, then the one before: probes sent all along, from
// each choice until the tunnel is up on it, none leaves the client outside a tunnel, and "Your IP"
// shows the new tunnel's address.
void WholeClientTest::changeTheLocationThereAndBackWithoutALeak() {
    auto* screen = shownWidget<facetta::ApplicationScreenWidget>();
    ASSERT_NE(screen, nullptr);
    const auto tunnelsUp = [] {
        const auto log = programLog();
        std::size_t count = 0;
        const std::string up = "[VPNRunner]: vpnStatusDidChange(status:), connected";
        for (auto at = log.find(up); at != std::string::npos; at = log.find(up, at + 1)) ++count;
        return count;
    };
    for (const char* location : {"Netherlands - Amsterdam", "Germany - Frankfurt"}) {
        SCOPED_TRACE(location);
        const auto before = tunnelsUp();
        ASSERT_TRUE(bed_->startCapture().has_value());
        {
            testbed::ProbeStream probes(nullptr, [] { return true; });
            ASSERT_TRUE(chooseInTray(QString::fromUtf8(location))) << trayLabels();
            ASSERT_TRUE(testbed_desktop::waitForUi([&] { return tunnelsUp() > before && linkExists(link_); },
                                                   kTunnelWait))
                << screenText();
        }
        const auto across = bed_->stopCapture();
        ASSERT_TRUE(across.has_value()) << across.error();
        expectNothingOutside(*across);
        EXPECT_TRUE(testbed_desktop::waitForUi([&] {
            return screen->infoView().ipTextField().text() == QString::fromUtf8(NetworkBed::kServerAddress);
        })) << screenText();
    }
}

// The capture holds no probe, nor anything else the client sent, outside a tunnel.
void WholeClientTest::expectNothingOutside(const NetworkBed::Capture& capture) {
    for (const auto kind : testbed::kAllProbes) {
        EXPECT_EQ(capture.counts.perProbe.at(kind), 0) << testbed::probeName(kind) << " leaked\n" << capture.text;
    }
    EXPECT_EQ(capture.counts.outsideTunnel, 0) << capture.text;
}

// From a connection over `from` whose address is the server's, the bed refuses WireGuard's
// session: the reconnect onto WireGuard (from WireGuard itself, onto another location) fails, the
// desktop is told so, and the address shown is the client's own again, whatever the old tunnel was.
void WholeClientTest::aRefusedProtocolShowsItsFailure(const char* from) {
    SCOPED_TRACE(std::string("after ") + from);
    auto* screen = shownWidget<facetta::ApplicationScreenWidget>();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(chooseProtocol(from)) << trayLabels();
    if (trayMenu().value_or(TrayEntry{}).find(shipped("status_item.vpn_status.disconnected"))) {
        QTest::mouseClick(&screen->connectButton(), Qt::LeftButton);
    }
    ASSERT_TRUE(testbed_desktop::waitForUi(
        [&] {
            return trayMenu().value_or(TrayEntry{}).find(shipped("status_item.vpn_status.connected")) &&
                   screen->infoView().ipTextField().text() == QString::fromUtf8(NetworkBed::kServerAddress);
        },
        kTunnelWait))
        << screenText();
    const std::size_t offBefore = notificationCount(shipped("status_item.vpn_status.disconnected"));
    sessionServer_.on("POST", "/start/",
                      [](const testbed::RecordedRequest&) { return testbed::TestResponse{.status = 400}; });
    if (std::string_view(from) == "protocol.wireguard.name") {
        ASSERT_TRUE(chooseInTray(QStringLiteral("Netherlands - Amsterdam"))) << trayLabels();
    } else {
        ASSERT_TRUE(chooseProtocol("protocol.wireguard.name")) << trayLabels();
    }
    ASSERT_TRUE(testbed_desktop::waitForUi(
        [&] { return trayMenu().value_or(TrayEntry{}).find(shipped("status_item.vpn_status.disconnected")); },
        kTunnelWait))
        << screenText();
    EXPECT_TRUE(waitForNotice(shipped("status_item.vpn_status.disconnected"), offBefore))
        << "the failed attempt was not announced: "
        << notificationsText();
    EXPECT_TRUE(testbed_desktop::waitForUi([&] {
        return screen->infoView().ipTextField().text() == QString::fromUtf8(NetworkBed::kClientAddress);
    })) << screenText();
    answerWithTheBed();
}

// Signing out from the account details leads back to the sign-in form, which holds no password.
void WholeClientTest::signOut() {
    auto* screen = shownWidget<facetta::ApplicationScreenWidget>();
    ASSERT_NE(screen, nullptr);
    QTest::mouseClick(&screen->accountButton(), Qt::LeftButton);
    facetta::AccountDetailsWidget* details = nullptr;
    ASSERT_TRUE(testbed_desktop::waitForUi([&] {
        return (details = shownWidget<facetta::AccountDetailsWidget>()) != nullptr;
    })) << shownWindows();
    QTest::mouseClick(details->signOutButton, Qt::LeftButton);
    facetta::SignInWidget* form = nullptr;
    ASSERT_TRUE(testbed_desktop::waitForUi([&] {
        return (form = shownWidget<facetta::SignInWidget>()) != nullptr;
    })) << shownWindows();
    EXPECT_TRUE(form->passwordView->textField->text().isEmpty()) << "the password stayed after signing out";
    EXPECT_TRUE(testbed_desktop::waitForUi([&] {
        const auto menu = trayMenu();
        return menu && menu->find(shipped("status_item.log_in.title")) &&
               menu->find(shipped("status_item.quit.title"));
    })) << "the status icon's menu is not the signed-out one: "
        << trayLabels();
}

// The walk: signing in after a refusal, every tab and menu item, every protocol with a page
// through it, the kill switch, a refused protocol, signing out and in again, and quitting while
// connected.
void WholeClientTest::story() {
    ASSERT_NO_FATAL_FAILURE(findTrayMenu());
    ASSERT_NO_FATAL_FAILURE(signInAfterARefusal());
    ASSERT_NO_FATAL_FAILURE(checkTheTrayMenu());
    ASSERT_NO_FATAL_FAILURE(openEveryTab());
    ASSERT_NO_FATAL_FAILURE(turnNotificationsOn());
    ASSERT_NO_FATAL_FAILURE(checkTheLocations());
    const std::string before = lastSeenAddress();
    EXPECT_EQ(before, NetworkBed::kClientAddress) << "the internet host sees the client before the tunnel";
    // The positive control of the leak check: unprotected, the capture sees every probe.
    const auto control = bed_->captureProbes();
    ASSERT_TRUE(control.has_value()) << control.error();
    for (const auto kind : testbed::kAllProbes) {
        ASSERT_GT(control->counts.perProbe.at(kind), 0)
            << "the control capture does not see " << testbed::probeName(kind) << "\n"
            << control->text;
    }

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
    EXPECT_EQ(fetch(whoAmIUrl()), NetworkBed::kServerAddress) << "the page came past the tunnel";
    // The location chosen in the list is the one connected to.
    EXPECT_NE(programLog().find("Loaded for de-fra "), std::string::npos) << screenText();
    EXPECT_EQ(screen->infoView().cityLabel().text().toStdString(), "Frankfurt") << screenText();
    std::optional<TrayEntry> menu;
    EXPECT_TRUE(testbed_desktop::waitForUi([&] {
        menu = trayMenu();
        return menu && menu->find(QStringLiteral("VPN is on")) && menu->find(QStringLiteral("Disconnect"));
    })) << "the status icon's menu does not say connected";
    EXPECT_TRUE(waitForNotice(QStringLiteral("VPN is on")))
        << "no notification reached the desktop: " << notificationsText();
    // Without the privacy tab the walk goes on; its own expectations failed already.
    if (shownWidget<facetta::ApplicationScreenWidget>()
            ->drawer()
            ->tab(facetta::DrawerItemIdentifier::privacy)
            .isVisible()) {
        EXPECT_NO_FATAL_FAILURE(turnTheKillSwitchOnFromThePrivacyTab());
    }

    // Another protocol from the status icon's menu while connected: one reconnect, onto OpenVPN.
    auto monitor = bed_->startLinkMonitor(bed_->client(), "links");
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
    EXPECT_EQ(fetch(whoAmIUrl()), NetworkBed::kServerAddress) << "the page came past the tunnel";

    // The other protocols the menu offers, each carrying a page; then one the bed refuses.
    ASSERT_NO_FATAL_FAILURE(connectWithEveryProtocol());
    for (const char* from : {"protocol.ikev2.name", "protocol.udp.name", "protocol.wireguard.name"}) {
        ASSERT_NO_FATAL_FAILURE(aRefusedProtocolShowsItsFailure(from));
    }

    // Back on OpenVPN and connected: pressed again, disconnected, nothing of the tunnel left.
    ASSERT_TRUE(chooseProtocol("protocol.udp.name")) << trayLabels();
    QTest::mouseClick(&screen->connectButton(), Qt::LeftButton);
    ASSERT_TRUE(testbed_desktop::waitForUi(
        [&] {
            return linkExists(kOpenVPNLink) &&
                   trayMenu().value_or(TrayEntry{}).find(QStringLiteral("VPN is on"));
        },
        kTunnelWait))
        << screenText();
    QTest::mouseClick(&screen->connectButton(), Qt::LeftButton);
    EXPECT_TRUE(testbed_desktop::waitForUi(
        [&] {
            return !linkExists(kOpenVPNLink) &&
                   trayMenu().value_or(TrayEntry{}).find(QStringLiteral("VPN is off"));
        },
        kTunnelWait))
        << screenText();
    EXPECT_TRUE(nftablesEmpty()) << helper_->nft({"list", "tables"});

    // Signed out and in again.
    ASSERT_NO_FATAL_FAILURE(signOut());
    ASSERT_NO_FATAL_FAILURE(signIn());
    screen = shownWidget<facetta::ApplicationScreenWidget>();
    ASSERT_NE(screen, nullptr);

    // Connected once more, then quit with the window's key: the tunnel goes before the program ends.
    ASSERT_TRUE(chooseProtocol("protocol.udp.name")) << trayLabels();
    QTest::mouseClick(&screen->connectButton(), Qt::LeftButton);
    ASSERT_TRUE(testbed_desktop::waitForUi([&] { return linkExists(kOpenVPNLink); }, kTunnelWait))
        << screenText();
    ASSERT_TRUE(testbed_desktop::waitForUi(
        [&] { return trayMenu().value_or(TrayEntry{}).find(QStringLiteral("VPN is on")) != nullptr; },
        kTunnelWait));
    QWidget* window = screen->window();
    window->activateWindow();
    ASSERT_TRUE(testbed_desktop::waitForUi([&] { return window->isActiveWindow(); }));
    quitPressed_ = true;
    QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
}

TEST_F(WholeClientTest, WalksThroughTheProgramAsAPersonDoesAndQuitsAfterDisconnecting) {
    bool quitAtTheBound = false;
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
        QTimer::singleShot(std::chrono::minutes(6), [] {
            ADD_FAILURE() << "the story did not end";
            QCoreApplication::exit(3);
        });
        const int result = tavrin::runClientWith(start, bedSurroundings());
        quitAtTheBound = programLog().find("The connection did not end in time") != std::string::npos;
        linkGoneAtExit = !linkExists(kOpenVPNLink);
        testbed_desktop::drainUi();
        watcher_.reset();
        notifications_.reset();
        return result;
    });
    EXPECT_EQ(status, 0);
    ASSERT_TRUE(quitPressed_);
    EXPECT_FALSE(quitAtTheBound) << "the program quit without waiting for its connection's end";
    EXPECT_TRUE(linkGoneAtExit) << "the program ended before its tunnel";
    EXPECT_TRUE(nftablesEmpty()) << helper_->nft({"list", "tables"});
}

}  // namespace

// Qt's D-Bus code keeps no frame pointers: leak reports of allocations inside it need full
// unwinding for the suppressions of testbed/desktop/lsan-suppressions.txt to recognise them.
// Eight frames reach the suppressed functions; the default thirty doubled the walk's processor
// time and, under load, held the program's main thread seconds behind its tunnels.
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0:malloc_context_size=8"; }

// The environment of every X test; the bed, the X server and the bus come with the suite, and
// the program's own start makes the application object inside the test.
int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    ::unsetenv("WAYLAND_DISPLAY");
    // The client namespace has no name server: the machine's, named in /etc/resolv.conf, is out of
    // its reach, and each look-up of a deployment host would wait out the resolver's 5 s twice.
    ::setenv("RES_OPTIONS", "timeout:1 attempts:1", 1);
    ::testing::InitGoogleMock(&argc, argv);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    mainArgc = argc;
    mainArgv = argv;
    return RUN_ALL_TESTS();
}
