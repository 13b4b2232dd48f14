/*
 * Reads and clicks the tray icon's exported menu over D-Bus as a host would, and compares the
 * result with the widget's own actions. The fixture puts a mock watcher on the session bus and
 * then creates the widget; a test takes the item's bus name from the recorded registration, the
 * menu path from the item's properties and the entries from the menu's layout. The widget answers
 * from this same process, so calls go out asynchronously while the UI loop runs. Clicks come back
 * through the recording delegate and the quit counter, which the tests wait on separately from the
 * D-Bus reply.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QMenu>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "acctora/DeviceInformationService.h"
#include "facetta/LocationsViewModel.h"
#include "facetta/PreferencesViewModel.h"
#include "facetta/StatusItemWidget.h"
#include "facetta_testing/LocationModules.h"
#include "parlon/AliveConfirming.h"
#include "testbed_desktop/DBusMenuLayout.h"
#include "testbed_desktop/QtDBusMock.h"
#include "testbed_desktop/WaitForUi.h"

namespace {

using facetta::ScreenState;
using facetta::StatusItemControllerDelegate;
using facetta::StatusItemMenu;

const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString kMenuInterface = QStringLiteral("com.canonical.dbusmenu");

class TrayRecordingDelegate : public StatusItemControllerDelegate {
public:
    // Keeps order and repeats, so a click delivered twice shows up as two items.
    void statusItemController(facetta::StatusItemController&, Item item) override { items.push_back(item); }
    std::vector<Item> items;
};

class TrayCountingAlive : public parlon::AliveConfirming {
public:
    void alive() override { ++count; }
    // Cancellations leave the count alone: it is the number of alive() calls, not of requests
    // still open.
    void cancel(parlon::RequestId) override {}
    int count = 0;
};

using ExportedEntry = testbed_desktop::DBusMenuEntry;

// The tray icon on a real X server, exported as a status-notifier item because the watcher on the
// private session bus reports a host; the test reads and clicks its menu as a host would, from a
// connection of its own.
class TrayX11Test : public ::testing::Test {
protected:
    // The watcher must be on the bus before the widget is made, since the widget looks for it to
    // register. A failed assertion here skips the test body, but TearDown still runs, with
    // whichever pointers are still null.
    void SetUp() override {
        const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        ASSERT_NE(address, nullptr);
        auto started = testbed_desktop::QtDBusMock::start(address, "status_notifier_watcher", "{}", kWatcher);
        ASSERT_TRUE(started) << started.error();
        watcher = std::move(*started);
        widget = std::make_unique<facetta::StatusItemWidget>();
        const auto& controller = widget->controller();
        controller->setDelegate(delegate);
        // Captures the fixture, which outlives the widget because TearDown destroys the widget
        // first.
        controller->setQuitAction([this] { ++quits; });
        controller->setDeviceInformationService(
            std::make_shared<acctora::DeviceInformationService>(alive, nullptr));
        controller->selectMenu(StatusItemMenu::main);
    }

    // The widget goes first, while the watcher it registered with is still on the bus.
    void TearDown() override {
        widget.reset();
        watcher.reset();
    }

    // The item's bus name, once it has registered with the watcher.
    std::optional<QString> registeredItem() {
        std::vector<QVariantList> calls;
        testbed_desktop::waitForUi([&] {
            calls = watcher->methodCalls(kWatcherPath, QStringLiteral("RegisterStatusNotifierItem"));
            return !calls.empty();
        });
        // The wait ends at the first poll that sees a call, or when it runs out. No call, several
        // calls already recorded by then, or a call without exactly one argument all give nullopt.
        if (calls.size() != 1 || calls.front().size() != 1) return std::nullopt;
        return calls.front().front().toString();
    }

    // A call answered by this process's own GUI thread, so the loop runs while it waits.
    std::optional<QDBusMessage> ask(const QString& service, const QString& path, const QString& interface,
                                    const QString& method, const QVariantList& arguments) {
        auto message = QDBusMessage::createMethodCall(service, path, interface, method);
        message.setArguments(arguments);
        // A blocking call would stall the very thread that has to answer it. The call itself gives
        // up after 5000 ms.
        QDBusPendingCall pending = watcher->bus().asyncCall(message, 5000);
        if (!testbed_desktop::waitForUi([&] { return pending.isFinished(); })) return std::nullopt;
        const QDBusMessage reply = pending.reply();
        // An error or a timeout also finishes the pending call, so being finished is not enough:
        // only a real reply counts as an answer.
        if (reply.type() != QDBusMessage::ReplyMessage) return std::nullopt;
        return reply;
    }

    // The path of the item's exported menu (its "Menu" property); empty when it cannot be read.
    QString exportedMenuPath(const QString& item) {
        const auto property = ask(item, QStringLiteral("/StatusNotifierItem"),
                                  QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                                  {QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Menu")});
        if (!property || property->arguments().isEmpty()) return {};
        // Get answers with one variant, so the value is unwrapped twice: first the QDBusVariant,
        // then the object path inside it. A value of another type casts to a default path, which
        // is empty.
        return qvariant_cast<QDBusObjectPath>(
                   qvariant_cast<QDBusVariant>(property->arguments().front()).variant())
            .path();
    }

    // Asks for the tree from the root (id 0), at unlimited depth (-1), with no filter on
    // properties (the empty list). GetLayout answers with a revision and the tree, hence the two
    // arguments and the read of the second.
    std::optional<ExportedEntry> layout(const QString& item, const QString& menuPath) {
        const auto reply =
            ask(item, menuPath, kMenuInterface, QStringLiteral("GetLayout"), {0, -1, QStringList()});
        if (!reply || reply->arguments().size() != 2) return std::nullopt;
        return testbed_desktop::readDBusMenuLayout(qvariant_cast<QDBusArgument>(reply->arguments().at(1)));
    }

    // True means only that the event call was answered, not that the action has run, so callers
    // wait for the effect as well. The argument types matter: the method takes an int, a string, a
    // variant and an unsigned timestamp, which is why the data is wrapped and the zero is 0u.
    bool click(const QString& item, const QString& menuPath, int id) {
        return ask(item, menuPath, kMenuInterface, QStringLiteral("Event"),
                   {id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(QString())), 0u})
            .has_value();
    }

    std::unique_ptr<testbed_desktop::QtDBusMock> watcher;
    std::unique_ptr<facetta::StatusItemWidget> widget;
    std::shared_ptr<TrayRecordingDelegate> delegate = std::make_shared<TrayRecordingDelegate>();
    std::shared_ptr<TrayCountingAlive> alive = std::make_shared<TrayCountingAlive>();
    int quits = 0;
};

TEST_F(TrayX11Test, AHostReadsThePlainMenuAndItsClicksReachTheController) {
    const auto item = registeredItem();
    ASSERT_TRUE(item) << "the icon registers itself with the watcher once";
    const QString menuPath = exportedMenuPath(*item);
    ASSERT_FALSE(menuPath.isEmpty());

    // The host asks before it shows the menu: the device is reported alive while disconnected.
    ASSERT_TRUE(ask(*item, menuPath, kMenuInterface, QStringLiteral("AboutToShow"), {0}));
    // One AboutToShow gives one report. The same 1 is expected at the end of the test, after the
    // state change, the layout read and two clicks.
    EXPECT_EQ(alive->count, 1);

    // Set before the layout is read, so the entries and the widget's actions below both describe
    // the connecting state.
    widget->controller()->setCurrentState(ScreenState::enabling);
    const auto root = layout(*item, menuPath);
    ASSERT_TRUE(root);
    const auto actions = widget->menu(StatusItemMenu::main).actions();
    // Fatal, because the loop below uses one index for both lists.
    ASSERT_EQ(root->children.size(), static_cast<std::size_t>(actions.size()));
    std::optional<int> vpnAction;
    for (std::size_t index = 0; index < root->children.size(); ++index) {
        const ExportedEntry& entry = root->children[index];
        const QAction& action = *actions[static_cast<qsizetype>(index)];
        SCOPED_TRACE(action.text().toStdString());
        EXPECT_EQ(entry.separator, action.isSeparator());
        EXPECT_EQ(entry.label, action.text()) << "plain text, as the controller made it";
        EXPECT_EQ(entry.enabled, action.isEnabled());
        // A host addresses an entry by the id it was sent, so the id is picked up here by label
        // for the click further down.
        if (entry.label == QStringLiteral("Cancel Connecting")) vpnAction = entry.id;
    }
    ASSERT_TRUE(vpnAction) << "the VPN action reads as the connecting state's";
    // The VPN action was found among the children, so the list has a last entry.
    const int quit = root->children.back().id;
    EXPECT_EQ(root->children.back().label, QStringLiteral("Quit Tavrin"));
    std::vector<QString> disabled;
    for (const auto& entry : root->children) {
        // Separators are left out, so the count covers only entries that carry a label.
        if (!entry.separator && !entry.enabled) disabled.push_back(entry.label);
    }
    EXPECT_GE(disabled.size(), 3u) << "status line, location and protocol are off while connecting";

    ASSERT_TRUE(click(*item, menuPath, *vpnAction));
    ASSERT_TRUE(testbed_desktop::waitForUi([&] { return !delegate->items.empty(); }));
    // The wait stops at the first item; draining lets a second delivery of the same click arrive,
    // which the comparison with exactly one item would then catch.
    testbed_desktop::drainUi();
    EXPECT_EQ(delegate->items, std::vector{StatusItemControllerDelegate::Item::toggleVPN});

    ASSERT_TRUE(click(*item, menuPath, quit));
    ASSERT_TRUE(testbed_desktop::waitForUi([&] { return quits > 0; }));
    // As above: waiting for more than zero and then draining is what gives the check for exactly
    // one its meaning.
    testbed_desktop::drainUi();
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(alive->count, 1) << "no report while connecting";
}

// Signing in goes from the loading menu to the signed-out one and back to loading: a host still
// reads the menu the icon returns to.
TEST_F(TrayX11Test, AHostReadsAMenuTheIconReturnsTo) {
    const auto item = registeredItem();
    ASSERT_TRUE(item);
    for (const auto menu : {StatusItemMenu::loading, StatusItemMenu::unauthorized, StatusItemMenu::loading,
                            StatusItemMenu::main}) {
        widget->controller()->selectMenu(menu);
        // Each switch is processed before the next one, so the menus are really shown in turn
        // instead of only the last taking effect.
        testbed_desktop::drainUi();
    }
    // Read after the switches, so it is the path the item names for its final menu.
    const QString menuPath = exportedMenuPath(*item);
    ASSERT_FALSE(menuPath.isEmpty());
    const auto root = layout(*item, menuPath);
    ASSERT_TRUE(root);
    ASSERT_FALSE(root->children.empty());
    EXPECT_EQ(root->children.back().label, QStringLiteral("Quit Tavrin"));
    // The last entry alone could belong to another menu; the count ties the layout to the main
    // one.
    EXPECT_EQ(root->children.size(),
              static_cast<std::size_t>(widget->menu(StatusItemMenu::main).actions().size()));
}

// A signed-in user's tray: its menus built from the view models over the user's modules, which
// outlive everything built over them.
class SignedInTrayX11Test : protected facetta_testing::LocationModules, public TrayX11Test {
protected:
    void SetUp() override {
        // A fatal assertion in the base SetUp returns only from that function. Without this
        // wrapper the code below would go on and use a widget that was never made.
        ASSERT_NO_FATAL_FAILURE(TrayX11Test::SetUp());
        locations = facetta::LocationsViewModel::create(placora, settora, {});
        preferences = facetta::PreferencesViewModel::create(settora, locations, {}, {});
        // The regions arrive through the UI loop, so the menus are configured only once the view
        // model has some.
        ASSERT_TRUE(testbed_desktop::waitForUi([&] { return !locations->allRegions().empty(); }));
        widget->controller()->configure(locations, preferences, settora, {});
        testbed_desktop::drainUi();
    }

    // Users go before what they use: the widget, then the preferences, then the locations they
    // were created with. The modules follow in the base destructor, which waits for the settings
    // object to be released.
    void TearDown() override {
        TrayX11Test::TearDown();
        preferences.reset();
        locations.reset();
    }

    std::shared_ptr<facetta::LocationsViewModel> locations;
    std::shared_ptr<facetta::PreferencesViewModel> preferences;
};

// The protocol submenu's headers reach a host as disabled entries with their titles, each above
// the choices it heads; a menu section would reach it as a bare separator.
TEST_F(SignedInTrayX11Test, AHostReadsTheProtocolSubmenuWithItsHeaders) {
    const auto item = registeredItem();
    ASSERT_TRUE(item);
    const QString menuPath = exportedMenuPath(*item);
    ASSERT_FALSE(menuPath.isEmpty());
    const auto root = layout(*item, menuPath);
    ASSERT_TRUE(root);

    const QString vpn = QStringLiteral("VPN");
    const QString proxy = QStringLiteral("Proxy");
    const ExportedEntry* protocols = nullptr;
    for (const auto& entry : root->children) {
        // The submenu is recognised by its first entry, not by its own title. The pointer refers
        // into root, which lives to the end of the test.
        if (!entry.children.empty() && entry.children.front().label == vpn) protocols = &entry;
    }
    ASSERT_NE(protocols, nullptr) << "no submenu headed \"VPN\"";
    const auto& entries = protocols->children;
    std::string shown;
    // Joins the submenu into one line for failure messages, with "---" for a separator.
    for (const auto& entry : entries) shown += (entry.separator ? "---" : entry.label.toStdString()) + "; ";
    SCOPED_TRACE(shown);
    std::size_t proxyAt = 0;
    while (proxyAt < entries.size() && entries[proxyAt].label != proxy) ++proxyAt;
    ASSERT_LT(proxyAt, entries.size()) << "no \"Proxy\" header";
    // The earliest possible place is 3: the "VPN" header at 0, one choice at 1 and the separator
    // at 2. This also keeps proxyAt - 1 in range, as the next check does for proxyAt + 1.
    ASSERT_GE(proxyAt, 3u);
    ASSERT_LT(proxyAt + 1, entries.size());
    EXPECT_TRUE(entries[proxyAt - 1].separator) << "the proxy group stands apart";
    // Both headers get the same checks: the first entry and the one found by the search.
    for (const std::size_t header : {std::size_t{0}, proxyAt}) {
        EXPECT_FALSE(entries[header].separator);
        EXPECT_FALSE(entries[header].enabled) << entries[header].label.toStdString() << " is no choice";
        const auto& first = entries[header + 1];
        EXPECT_TRUE(!first.separator && first.enabled && !first.label.isEmpty())
            << "a choice under " << entries[header].label.toStdString();
    }
}

}  // namespace
