/*
 * Checks StatusItemController, which turns connection state, locations, protocols and features
 * into three menus and an icon, and turns a chosen entry back into an action. A recording view
 * stands in for the real tray: the controller pushes whole menus into it, the tests read them
 * there and hand entries back through didChoose. Effects are then looked for in the settings, the
 * delegate, the analytics events and the log. Changes in the view models reach the controller as
 * notices through the event loop, so the tests drain it before they read a menu again.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "acctora/DeviceInformationService.h"
#include "facetta/Configuration.h"
#include "facetta/CoreEvent.h"
#include "facetta/Images.h"
#include "facetta/LocationRowItem.h"
#include "facetta/LocationsViewModel.h"
#include "facetta/Palette.h"
#include "facetta/PreferencesViewModel.h"
#include "facetta/StatusItemController.h"
#include "facetta_testing/LocationFixtures.h"
#include "facetta_testing/LocationModules.h"
#include "facetta_testing/RecordingAnalytics.h"
#include "parlon/AliveConfirming.h"
#include "placora/Placora.h"
#include "placora_testing/InMemoryFavorites.h"
#include "placora_testing/PlacoraFakes.h"
#include "platform/dispatch/MainLoop.h"
#include "settora/Settora.h"
#include "tessary/ProtocolsAvailabilityService.h"
#include "testbed/LogCapture.h"
#include "testbed/WaitFor.h"
#include "testbed_desktop/PixelProbe.h"
#include "testbed_desktop/WaitForUi.h"

namespace {

using namespace facetta;
using tessary::ConnectionProtocol;
using Fixtures = facetta_testing::LocationFixtures;
using Menu = StatusItemMenu;
using Strings = std::vector<std::string>;

// Keeps the latest entries of each menu and the order of the other calls. Setting entries is
// deliberately absent from that list, so a test of the order sees only showing, closing and image
// changes.
class RecordingStatusView : public StatusItemView {
public:
    void setEntries(Menu menu, const std::vector<MenuEntry>& entries) override { menus[menu] = entries; }
    void showMenu(Menu menu) override { calls.push_back("show " + std::string(rawValue(menu))); }
    void closeMenu() override { calls.push_back("close"); }
    void setImage(const QImage& shown) override {
        image = shown;
        calls.push_back("image");
    }
    std::map<Menu, std::vector<MenuEntry>> menus;
    Strings calls;
    QImage image;
};

// Notes the items in the order in which the controller reports them, so a test can compare both
// order and number.
class StatusItemRecordingDelegate : public StatusItemControllerDelegate {
public:
    void statusItemController(StatusItemController&, Item item) override { items.push_back(item); }
    std::vector<Item> items;
};

// Counts the alive reports and never answers them; cancelling has nothing to undo.
class CountingAlive : public parlon::AliveConfirming {
public:
    void alive() override { ++count; }
    void cancel(parlon::RequestId) override {}
    int count = 0;
};

// Flattens a menu into strings that a test can write out: a separator becomes "---", a header "#
// VPN", a checked entry "WireGuard *". A separator wins over the other marks and its title is
// ignored, while an entry without a title gives an empty string.
Strings titles(const std::vector<MenuEntry>& entries) {
    Strings texts;
    for (const auto& entry : entries) {
        texts.push_back(entry.separator ? "---"
                                        : (entry.header ? "# " : "") + entry.title.toStdString() +
                                              (entry.checked ? " *" : ""));
    }
    return texts;
}

// The pointer form of any_cast gives null instead of throwing when the payload is of another type
// or empty. The result points into the entry and is valid only as long as the entry is.
const StatusItemAction* actionOf(const MenuEntry& entry) {
    return std::any_cast<StatusItemAction>(&entry.payload);
}

// The main menu's entries by role; the kill switch's two entries sit between protocol and window.
struct MainMenu {
    // Entries are found by position. With the kill switch the order is status 0, action 1,
    // separator 2, location 3, protocol 4, separator 5, kill switch 6, then open and quit at 7 and
    // 8.
    explicit MainMenu(std::vector<MenuEntry> all) : entries(std::move(all)) {}
    const MenuEntry& status() const { return entries.at(0); }
    const MenuEntry& vpnAction() const { return entries.at(1); }
    const MenuEntry& location() const { return entries.at(3); }
    const MenuEntry& protocol() const { return entries.at(4); }
    // Holds only while the kill switch feature is on; without it, index 6 of the seven entries is
    // the quit entry.
    const MenuEntry& killSwitch() const { return entries.at(6); }
    // Counted from the end so that it fits with and without the kill switch: 9 - 2 = 7 or 7 - 2 =
    // 5. Once an update check is set, that entry takes this place instead.
    const MenuEntry& openClose() const { return entries.at(entries.size() - 2); }
    const MenuEntry& quit() const { return entries.back(); }
    std::vector<MenuEntry> entries;
};

class StatusItemControllerTest : public ::testing::Test, protected facetta_testing::LocationModules {
protected:
    // Runs before a test builds its controller, so the main menu has its kill switch entries from
    // the start.
    StatusItemControllerTest() { Configuration::setup({Configuration::Features::killswitch}); }
    ~StatusItemControllerTest() override {
        Configuration::setup(savedFeatures);
        // The excluded protocols are static and would carry over into the next test. The
        // controller is released before the view models it was configured with.
        tessary::ProtocolsAvailabilityService::setExcludedProtocols({});
        controller.reset();
        preferences.reset();
        locations.reset();
    }

    std::shared_ptr<StatusItemController> make() {
        // Each call replaces the controller but keeps the view, so a test with several rounds sees
        // the new controller's menus over those of the old one.
        controller = StatusItemController::create(view);
        controller->setDelegate(delegate);
        return controller;
    }
    // A signed-in user's menus, the main one shown, notices delivered.
    std::shared_ptr<StatusItemController> configured(bool withSink = true) {
        make();
        locations = LocationsViewModel::create(placora, settora, analytics);
        preferences = PreferencesViewModel::create(settora, locations, {}, analytics);
        // The locations submenu is built from the regions, so the controller is configured only
        // after they have arrived.
        testbed_desktop::waitForUi([&] { return !locations->allRegions().empty(); });
        // Only the controller loses its sink here, while both view models keep theirs. That lets a
        // test tell which of them reports an event.
        controller->configure(locations, preferences, settora,
                              withSink ? std::weak_ptr<UIAnalitycsManagement>(analytics)
                                       : std::weak_ptr<UIAnalitycsManagement>());
        controller->selectMenu(Menu::main);
        // Notices from the setup are delivered first and the calls cleared afterwards, so a test
        // sees only what it causes itself.
        testbed_desktop::drainUi();
        view->calls.clear();
        return controller;
    }
    // Returns a copy, a snapshot that later changes do not touch. Its accessors return references
    // into it, so a caller that keeps one must first hold the menu in a variable.
    MainMenu mainMenu() const { return MainMenu(view->menus.at(Menu::main)); }
    // The entry of the locations submenu, searched through its countries.
    MenuEntry locationEntry(std::string_view identifier) const {
        const auto menu = mainMenu();
        for (const auto& entry : menu.location().submenu.value()) {
            // A country with a submenu is replaced by its cities, so the country entry itself is
            // never returned. An entry without one, such as the optimal location, is its own
            // candidate.
            std::vector<MenuEntry> candidates{entry};
            if (entry.submenu) candidates = *entry.submenu;
            for (const auto& candidate : candidates) {
                const auto* item = std::any_cast<std::shared_ptr<LocationRowItem>>(&candidate.payload);
                // Payloads of another type give null and are passed over, so separators and the
                // like do no harm to the search.
                if (item != nullptr && (*item)->identifier() == identifier) return candidate;
            }
        }
        ADD_FAILURE() << "no entry " << identifier;
        return {};
    }
    MenuEntry protocolEntry(ConnectionProtocol protocol) const {
        const auto menu = mainMenu();
        for (const auto& entry : menu.protocol().submenu.value()) {
            const auto* action = actionOf(entry);
            // Two steps are needed: the payload must be an action at all, and that action must be
            // a protocol choice. Headers and separators drop out at one of them.
            const auto* select = action ? std::get_if<status_item_action::SelectProtocol>(action) : nullptr;
            if (select != nullptr && select->protocol == protocol) return entry;
        }
        ADD_FAILURE() << "no entry " << tessary::rawValue(protocol);
        return {};
    }
    MenuEntry mainAction(std::size_t index) const { return view->menus.at(Menu::main).at(index); }
    Strings protocolChanges() const {
        Strings found;
        for (const auto& event : analytics->events()) {
            // A sample event is built only for its name, so the event name is not spelled out here
            // a second time.
            if (event.name() == CoreEvent::clickProtocolChange("", CoreEvent::Source::menu).name()) {
                const auto payload = event.payload().value();
                // Joins the first two payload values in their stored order, protocol and then
                // source, as in "WireGuard/menu". The event must carry at least two values.
                found.push_back(payload.begin()->second + "/" + std::next(payload.begin())->second);
            }
        }
        return found;
    }

    // Initialised before the constructor's body changes the features, so it holds the earlier set
    // that the destructor puts back.
    const std::vector<Configuration::Features> savedFeatures = Configuration::features();
    // Catches log lines from the moment the fixture exists, which includes those a controller
    // writes while it is being created.
    testbed::LogCapture logs;
    std::shared_ptr<facetta_testing::RecordingAnalytics> analytics =
        std::make_shared<facetta_testing::RecordingAnalytics>();
    std::shared_ptr<RecordingStatusView> view = std::make_shared<RecordingStatusView>();
    std::shared_ptr<StatusItemRecordingDelegate> delegate = std::make_shared<StatusItemRecordingDelegate>();
    std::shared_ptr<LocationsViewModel> locations;
    std::shared_ptr<PreferencesViewModel> preferences;
    std::shared_ptr<StatusItemController> controller;
};

// --- states

TEST_F(StatusItemControllerTest, EachStateSetsItsTitlesImageAndEnabledItemsAndASheetDisablesThemAll) {
    make();
    // Creation alone sets the image and shows the loading menu; nobody has selected one yet.
    EXPECT_EQ(view->calls, (Strings{"image", "show loading"}));
    EXPECT_EQ(logs.lines("Setup VPN State: ").size(), 1u);
    view->calls.clear();
    controller->setCurrentState(ScreenState::off);
    EXPECT_TRUE(view->calls.empty()) << "off is the state it starts in";
    EXPECT_EQ(logs.lines("Setup VPN State: ").size(), 1u);

    struct Case {
        ScreenState state;
        std::string action;
        ImageName image;
        bool actionEnabled;
        bool choicesEnabled;
        std::string status;
    };
    // The controller starts off, so the list begins with another state and returns to off at the
    // end. Each step is thus a real change that sets the image and logs.
    const Case cases[] = {
        {ScreenState::enabling, "Cancel Connecting", ImageName::statusItemConnecting, true, false,
         "VPN is connecting…"},
        {ScreenState::on, "Disconnect", ImageName::statusItemEnabled, true, true, "VPN is on"},
        {ScreenState::disabling, "Disconnecting…", ImageName::statusItemConnecting, false, false,
         "VPN is disconnecting…"},
        {ScreenState::off, "Connect", ImageName::statusItemDisconnected, true, true, "VPN is off"},
    };
    controller->setupApplicationActionTitle("Open Tavrin");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        // Compared with a count taken just before, since "VPN is off" was already logged on
        // creation: the last case goes from 1 to 2.
        const auto logged = logs.lines("Setup VPN State: " + c.status).size();
        controller->setCurrentState(c.state);
        const auto menu = mainMenu();
        EXPECT_EQ(menu.vpnAction().title.toStdString(), c.action);
        EXPECT_EQ(menu.status().title.toStdString(), c.status);
        EXPECT_FALSE(menu.status().enabled);
        EXPECT_EQ(view->image, Images::named(c.image));
        EXPECT_EQ(menu.vpnAction().enabled, c.actionEnabled);
        EXPECT_EQ(menu.protocol().enabled, c.choicesEnabled);
        EXPECT_EQ(menu.location().enabled, c.choicesEnabled);
        EXPECT_EQ(logs.lines("Setup VPN State: " + c.status).size(), logged + 1);

        // The sheet overrides what the state allows, including opening the application and
        // quitting.
        controller->setIsSheetPresented(true);
        const auto underSheet = mainMenu();
        for (const auto* entry : {&underSheet.vpnAction(), &underSheet.protocol(), &underSheet.location(),
                                  &underSheet.openClose(), &underSheet.quit()}) {
            EXPECT_FALSE(entry->enabled) << entry->title.toStdString();
        }
        controller->setIsSheetPresented(false);
        const auto after = mainMenu();
        // Lifting the sheet must restore what the state allows, not enable everything: while
        // connecting, the action comes back but the protocol choice stays disabled.
        EXPECT_EQ(after.vpnAction().enabled, c.actionEnabled);
        EXPECT_EQ(after.protocol().enabled, c.choicesEnabled);
        EXPECT_TRUE(after.openClose().enabled);
        EXPECT_TRUE(after.quit().enabled);
        EXPECT_EQ(after.openClose().title, "Open Tavrin");
    }
}

// Plain text goes over D-Bus, so the status line's colour is a dot beside it.
TEST_F(StatusItemControllerTest, TheStatusDotIsGreenOnTheWayUpAndRedOnTheWayDown) {
    make();
    for (const auto& [state, colour] : {std::pair{ScreenState::enabling, Palette::systemGreenColor()},
                                        std::pair{ScreenState::disabling, Palette::systemRedColor()}}) {
        controller->setCurrentState(state);
        // Copied out of the temporary menu, which is gone after this statement.
        const auto icon = mainMenu().status().icon;
        ASSERT_TRUE(icon.has_value());
        EXPECT_TRUE(mainMenu().status().iconKeepsColour) << "the line is disabled, its dot must not grey";
        // The logical size is ten whatever the pixel ratio. The probe below works in device
        // pixels, so it takes half of width() and height(), at ratio 2 the point 10, 10 of a 20 by
        // 20 image.
        EXPECT_DOUBLE_EQ(icon->deviceIndependentSize().width(), 10);
        const QColor middle = testbed_desktop::pixelAt(*icon, icon->width() / 2, icon->height() / 2);
        EXPECT_TRUE(testbed_desktop::nearColor(middle, colour)) << testbed_desktop::rgbaText(middle);
    }
}

// --- menus

TEST_F(StatusItemControllerTest, TheThreeMenusAndTheMainOrderWithAndWithoutTheKillSwitch) {
    make();
    // Nothing is configured at this point: the loading and unauthorized menus need no view models.
    EXPECT_EQ(titles(view->menus.at(Menu::loading)), (Strings{"Loading…", "Quit Tavrin"}));
    EXPECT_FALSE(view->menus.at(Menu::loading)[0].enabled);
    EXPECT_EQ(titles(view->menus.at(Menu::unauthorized)), (Strings{"Log In…", "Quit Tavrin"}));
    controller->setupApplicationActionTitle("Open Tavrin");
    // The two empty strings are the location and the protocol. Their titles come from the view
    // models, which this test never sets.
    EXPECT_EQ(titles(view->menus.at(Menu::main)),
              (Strings{"VPN is off", "Connect", "---", "", "", "---", "Kill Switch: Off", "Open Tavrin",
                       "Quit Tavrin"}));

    Configuration::setup({});
    // Built on the same view, so its entries replace those of the first controller in the recorded
    // menus.
    const auto plain = StatusItemController::create(view);
    plain->setupApplicationActionTitle("Open Tavrin");
    EXPECT_EQ(titles(view->menus.at(Menu::main)),
              (Strings{"VPN is off", "Connect", "---", "", "", "Open Tavrin", "Quit Tavrin"}));
    // Without the feature the toggle entry does not exist; its action does nothing.
    plain->didChoose([] {
        // Built by hand, because the menu no longer offers such an entry to choose.
        MenuEntry entry;
        entry.payload = StatusItemAction(status_item_action::ToggleKillSwitch{});
        return entry;
    }());
    EXPECT_TRUE(logs.lines("Make Kill Switch").empty());

    // The program learns its features after it built the status item: the entry comes with them.
    Configuration::setup({Configuration::Features::killswitch});
    // No controller was called in between: changing the features is enough to have the main menu
    // set again with the separator and the toggle.
    EXPECT_EQ(titles(view->menus.at(Menu::main)),
              (Strings{"VPN is off", "Connect", "---", "", "", "---", "Kill Switch: Off", "Open Tavrin",
                       "Quit Tavrin"}));
}

TEST_F(StatusItemControllerTest, EveryMenuOffersTheUpdateCheckAboveQuittingOnceThereIsOne) {
    int checks = 0;
    // The action arrives after the controller has set its menus, so all three have to be set again
    // with the new entry.
    make()->setCheckForUpdatesAction([&checks] { ++checks; });
    EXPECT_EQ(titles(view->menus.at(Menu::loading)), (Strings{"Loading…", "Check for Updates…", "Quit Tavrin"}));
    EXPECT_EQ(titles(view->menus.at(Menu::unauthorized)),
              (Strings{"Log In…", "Check for Updates…", "Quit Tavrin"}));
    const auto& main = view->menus.at(Menu::main);
    ASSERT_GE(main.size(), 2u);
    EXPECT_EQ(main[main.size() - 2].title, "Check for Updates…");
    // Choosing the entry must run the given function itself; the delegate has no part in this
    // test.
    controller->didChoose(main[main.size() - 2]);
    EXPECT_EQ(checks, 1);
}

TEST_F(StatusItemControllerTest, TheProtocolSubmenuFollowsTheAvailableProtocolsAndTheStoredOne) {
    using tessary::ProtocolsAvailabilityService;
    struct Case {
        std::string name;
        std::vector<ConnectionProtocol> excluded;
        std::optional<std::string> stored;
        Strings submenu;
        std::string title;
    };
    // The stored text is matched with its case, so "WG" is unknown and IKEv2 is checked instead.
    // With all VPN protocols excluded their header goes but the separator stays first. With none
    // left the submenu is still there, only empty, and the title is empty too.
    const Case cases[] = {
        {"both",
         {},
         "wg",
         {"# VPN", "OpenVPN (UDP)", "OpenVPN (TCP)", "IKEv2", "WireGuard *", "---", "# Proxy", "Shadowsocks"},
         "WireGuard"},
        {"an unknown text checks IKEv2",
         {},
         "WG",
         {"# VPN", "OpenVPN (UDP)", "OpenVPN (TCP)", "IKEv2 *", "WireGuard", "---", "# Proxy", "Shadowsocks"},
         "IKEv2"},
        {"proxy only",
         {ConnectionProtocol::udp, ConnectionProtocol::tcp, ConnectionProtocol::ipsec,
          ConnectionProtocol::wg},
         "sws",
         {"---", "# Proxy", "Shadowsocks *"},
         "Shadowsocks"},
        {"none",
         {ConnectionProtocol::udp, ConnectionProtocol::tcp, ConnectionProtocol::ipsec, ConnectionProtocol::wg,
          ConnectionProtocol::sws},
         std::nullopt,
         {},
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both settings are made before configured() builds new view models and a new controller,
        // so each round starts from its own protocols.
        ProtocolsAvailabilityService::setExcludedProtocols(c.excluded);
        settora->setConnectionProtocolString(c.stored);
        configured();
        EXPECT_EQ(titles(*mainMenu().protocol().submenu), c.submenu);
        EXPECT_EQ(mainMenu().protocol().title.toStdString(), c.title);
        // Held in a variable because the loop below walks a submenu inside it; a temporary would
        // be destroyed before the first pass.
        const auto menu = mainMenu();
        for (const auto& entry : *menu.protocol().submenu) {
            if (entry.header) {
                EXPECT_FALSE(entry.enabled) << "a header is a title, not a choice";
            }
        }
    }
}

// --- handlers

TEST_F(StatusItemControllerTest, AProtocolChosenInTheMenuIsStoredAndReportedOnce) {
    struct Case {
        ConnectionProtocol protocol;
        std::string name;
        bool killSwitchEnabled;
    };
    for (const auto& c : {Case{ConnectionProtocol::sws, "Shadowsocks", false},
                          Case{ConnectionProtocol::wg, "WireGuard", true}}) {
        SCOPED_TRACE(c.name);
        // Starts from a protocol that neither case picks, so each choice is a real change.
        settora->setConnectionProtocolString("udp");
        // A new recorder for each round, set before configured() passes it on, so events of the
        // previous round do not count.
        analytics = std::make_shared<facetta_testing::RecordingAnalytics>();
        configured();
        const auto before = logs.lines("Select Protocol: " + c.name).size();

        controller->didChoose(protocolEntry(c.protocol));
        testbed_desktop::drainUi();
        EXPECT_EQ(settora->connectionProtocolString(), std::string(tessary::rawValue(c.protocol)));
        // Exactly one event, although the view model's notice comes back to the controller after
        // the choice.
        EXPECT_EQ(protocolChanges(), Strings{c.name + "/menu"});
        // The kill switch entry depends on the protocol: it is disabled for Shadowsocks and
        // enabled again for WireGuard.
        EXPECT_EQ(mainMenu().killSwitch().enabled, c.killSwitchEnabled);
        EXPECT_EQ(mainMenu().protocol().title.toStdString(), c.name);
        EXPECT_EQ(logs.lines("Select Protocol: " + c.name).size(), before + 1)
            << "the view model's own notice checks nothing again";
    }
}

TEST_F(StatusItemControllerTest, ALocationChoiceConnectsOnlyWhileOffAndTheOptimalOneOnlySetsItsFlag) {
    struct Case {
        std::string name;
        ScreenState state;
        bool withSink;
        std::string_view chosen;
        std::vector<StatusItemControllerDelegate::Item> told;
        std::size_t events;
    };
    using Item = StatusItemControllerDelegate::Item;
    // The third case takes only the controller's sink away and expects no event, which shows that
    // the controller reports the change and the view models do not report it a second time.
    const Case cases[] = {
        {"region while off", ScreenState::off, true, Fixtures::berlin, {Item::toggleVPN}, 1},
        {"region while on", ScreenState::on, true, Fixtures::berlin, {}, 1},
        {"region without sink", ScreenState::on, false, Fixtures::berlin, {}, 0},
        {"optimal while off", ScreenState::off, true, "optimalLocation", {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts back the same starting point each round, a fixed city with the optimal location
        // off, because the settings outlive the rounds.
        settora->update([](settora::Settora& s) {
            s.setShouldUseOptimalLocation(false);
            s.setCurrentLocation(std::string(Fixtures::paris));
        });
        analytics = std::make_shared<facetta_testing::RecordingAnalytics>();
        delegate->items.clear();
        configured(c.withSink);
        // Each round has a new controller that starts off, so only the connected cases change
        // anything here.
        controller->setCurrentState(c.state);
        EXPECT_EQ(mainMenu().location().title, "France - Paris");

        controller->didChoose(locationEntry(c.chosen));
        testbed_desktop::drainUi();
        EXPECT_EQ(delegate->items, c.told);
        EXPECT_EQ(analytics->events().size(), c.events);
        if (c.events == 1) {
            EXPECT_EQ(analytics->events()[0], CoreEvent::locationChanged(CoreEvent::Source::menu, "de-ber"));
        }
        const bool optimal = c.chosen == "optimalLocation";
        EXPECT_EQ(settora->shouldUseOptimalLocation(), optimal);
        // The optimal choice leaves the stored city alone: Paris stays in the settings while the
        // menu reads "Optimal Location".
        EXPECT_EQ(settora->currentLocation(), optimal ? std::string(Fixtures::paris) : std::string(c.chosen));
        EXPECT_EQ(mainMenu().location().title, optimal ? "Optimal Location" : "Germany - Berlin");
    }
}

TEST_F(StatusItemControllerTest, TheKillSwitchToggleKeepsTheLanChoiceAndRetitlesItsEntry) {
    // Set before the toggle so that a toggle which wrote both kill switch settings at once would
    // be caught clearing it.
    settora->setShouldPassLAN(true);
    configured();
    EXPECT_EQ(mainMenu().killSwitch().title, "Kill Switch: Off");
    controller->didChoose(mainMenu().killSwitch());
    // The setting is written at once, without draining the events first.
    EXPECT_TRUE(settora->autoenableKillSwitch());
    EXPECT_TRUE(settora->shouldPassLAN());
    EXPECT_EQ(analytics->events(), std::vector{CoreEvent::toggleKillSwitch(true, CoreEvent::Source::menu)});
    EXPECT_EQ(logs.lines("Make Kill Switch: true").size(), 1u);
    EXPECT_EQ(mainMenu().killSwitch().title, "Kill Switch: On");
    // The entry carries a dot as the status line does, and it turns green when the kill switch is
    // on.
    const auto dot = mainMenu().killSwitch().icon.value();
    EXPECT_TRUE(testbed_desktop::nearColor(testbed_desktop::pixelAt(dot, dot.width() / 2, dot.height() / 2),
                                           Palette::systemGreenColor()));

    // Changed elsewhere: the entry follows the view model's notice.
    settora->setAutoenableKillSwitch(false);
    // The change was made directly in the settings, so it reaches the entry only as a notice
    // through the event loop.
    testbed_desktop::drainUi();
    EXPECT_EQ(mainMenu().killSwitch().title, "Kill Switch: Off");
}

TEST_F(StatusItemControllerTest, OpeningTheMainMenuReportsTheDeviceAliveOnlyInASteadyState) {
    for (const auto& [state, reports] :
         {std::pair{ScreenState::off, 1}, std::pair{ScreenState::on, 1}, std::pair{ScreenState::enabling, 0},
          std::pair{ScreenState::disabling, 0}}) {
        SCOPED_TRACE(static_cast<int>(state));
        // A new controller and a new counter for each state, so the expected number is 0 or 1 and
        // never a running total.
        make();
        const auto alive = std::make_shared<CountingAlive>();
        controller->setDeviceInformationService(
            std::make_shared<acctora::DeviceInformationService>(alive, nullptr));
        controller->setCurrentState(state);
        // The loading menu is opened first, in the same state, so that a report not tied to the
        // main menu shows up before the main one opens.
        controller->menuWillOpen(Menu::loading);
        EXPECT_EQ(alive->count, 0) << "only the main menu counts";
        controller->menuWillOpen(Menu::main);
        EXPECT_EQ(alive->count, reports);
    }
}

TEST_F(StatusItemControllerTest, SelectingAMenuClosesTheOpenOneFirstAndTheActionsReachTheirReceivers) {
    make();
    int quits = 0;
    controller->setQuitAction([&quits] { ++quits; });
    // Clears the calls of the creation, leaving only those of the selection to compare.
    view->calls.clear();
    controller->selectMenu(Menu::unauthorized);
    // The order matters: the open menu is closed before the other one is shown in its place.
    EXPECT_EQ(view->calls, (Strings{"close", "show unauthorized"}));
    EXPECT_EQ(logs.lines("Select Menu: unauthorized").size(), 1u);

    const auto unauthorized = view->menus.at(Menu::unauthorized);
    controller->didChoose(unauthorized[0]);
    controller->didChoose(unauthorized[1]);
    // Index 1 is the VPN action. It reaches the delegate as toggleVPN even though no view models
    // are configured.
    controller->didChoose(mainAction(1));
    controller->didChoose(MainMenu(view->menus.at(Menu::main)).openClose());
    controller->didChoose(view->menus.at(Menu::loading)[1]);
    using Item = StatusItemControllerDelegate::Item;
    // Quitting does not go through the delegate: five entries are chosen, three reach it in order,
    // and the quit entries of the unauthorized and loading menus account for the two calls counted
    // below.
    EXPECT_EQ(delegate->items, (std::vector{Item::logIn, Item::toggleVPN, Item::openApplication}));
    EXPECT_EQ(quits, 2);
}

}  // namespace
