/*
 * Tests PreferencesViewModel and the ViewModelProvider that makes it, over a real settings module
 * and a catalogue of fixture locations. A setting is written through the view model or straight
 * into the module; the module's notice then becomes observer calls on the main queue, which
 * RecordingObserver keeps as short strings. Those calls are queued, so a test has to drain the UI
 * before it reads them. make() gives a loaded model with empty records, while tests about
 * start-up, missing modules or an empty catalogue build their own. Some tests release the module
 * to check the values the model then falls back to.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "facetta/ConnectionProtocolName.h"
#include "facetta/CoreEvent.h"
#include "facetta/Localized.h"
#include "facetta/LocationRowItem.h"
#include "facetta/LocationsViewModel.h"
#include "facetta/PreferencesViewModel.h"
#include "facetta/UIAnalitycsManagement.h"
#include "facetta/ViewModelProvider.h"
#include "facetta_testing/LocationFixtures.h"
#include "facetta_testing/LocationModules.h"
#include "facetta_testing/RecordingAnalytics.h"
#include "parlon/LocationResponse.h"
#include "placora/Placora.h"
#include "placora_testing/InMemoryFavorites.h"
#include "placora_testing/PlacoraFakes.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/MainLoop.h"
#include "settora/Settora.h"
#include "tessary/ProtocolsAvailabilityService.h"
#include "testbed/LogCapture.h"
#include "testbed/ScopedHome.h"
#include "testbed/WaitFor.h"
#include "testbed_desktop/WaitForUi.h"

namespace {

using namespace facetta;
using tessary::ConnectionProtocol;
using Fixtures = facetta_testing::LocationFixtures;
using Strings = std::vector<std::string>;

// Takes part in five observer interfaces and writes them into one list, so the order between
// different kinds of call can be checked as well as their number.
class RecordingObserver : public ProtocolPreferencesObserver,
                          public PrivacyPreferencesObserver,
                          public OptimalLocationPreferencesObserver,
                          public SelectedLocationPreferencesObserver,
                          public LocationsListObserver {
public:
    void preferencesViewModel(PreferencesViewModel&, ConnectionProtocol protocol) override {
        record("protocol " + std::string(rawValue(protocol)));
    }
    void preferencesViewModelKillSwitchValueDidChange(PreferencesViewModel&) override {
        record("kill switch");
    }
    void preferencesViewModelAdblockStatusDidChange(PreferencesViewModel&) override { record("adblock"); }
    void preferencesViewModelShouldUseOptimalLocationDidChange(PreferencesViewModel&) override {
        record("optimal");
    }
    void preferencesViewModelSelectedLocationDidChange(PreferencesViewModel&) override { record("selected"); }
    void preferencesViewModelLocationsListChanged(PreferencesViewModel&) override { record("list"); }

    void record(std::string call) {
        calls.push_back(std::move(call));
        // Stays true once set; make() clears the calls but not this flag.
        if (!platform::MainLoop::isMainThread()) offMain = true;
    }
    Strings calls;
    bool offMain = false;
};

// Adopts a single interface, to show that the model passes over the kinds of change an observer
// has not signed up for.
class OnlyOptimal : public OptimalLocationPreferencesObserver {
public:
    void preferencesViewModelShouldUseOptimalLocationDidChange(PreferencesViewModel&) override { ++calls; }
    int calls = 0;
};

// Counts notices, not keys: a batch that changes three settings adds one. It listens to the module
// itself rather than through the main queue, so it can be read before the UI is drained.
class NoticeCounter : public settora::SettoraObserver {
public:
    void settora(settora::Settora&, const std::vector<settora::PreferenceKey>&) override { ++notices; }
    int notices = 0;
};

class PreferencesViewModelTest : public ::testing::Test, protected facetta_testing::LocationModules {
protected:
    // A known VPN protocol to start from, stored before a model or counter exists to hear it.
    PreferencesViewModelTest() { settora->setConnectionProtocolString("udp"); }
    ~PreferencesViewModelTest() override {
        // The excluded protocols are static state and would carry over into the next test.
        tessary::ProtocolsAvailabilityService::setExcludedProtocols({});
        viewModel.reset();
    }

    // Waits for the locations to load, drains what start-up has queued, and only then clears the
    // records, so a test sees just the effects of its own writes. The third argument, the Wi-Fi
    // storage, is left empty.
    std::shared_ptr<PreferencesViewModel> make() {
        viewModel = PreferencesViewModel::create(
            settora, LocationsViewModel::create(placora, settora, analytics), {}, analytics);
        viewModel->addObserver(observer, platform::DispatchQueue::main());
        settora->addObserver(counter);
        testbed_desktop::waitForUi([&] { return !viewModel->locationsViewModel()->allRegions().empty(); });
        testbed_desktop::drainUi();
        observer->calls.clear();
        counter->notices = 0;
        return viewModel;
    }
    // Drains first, so that no call from one step can turn up in the next, then hands over the
    // list and leaves it empty.
    Strings drainedCalls() {
        testbed_desktop::drainUi();
        return std::exchange(observer->calls, {});
    }
    // Flattens a menu for comparison: a separator becomes "---", a header gets "# " in front, and
    // other entries keep their bare title.
    static Strings titles(const std::vector<MenuEntry>& entries) {
        Strings texts;
        for (const auto& entry : entries) {
            texts.push_back(entry.separator ? "---" : (entry.header ? "# " : "") + entry.title.toStdString());
        }
        return texts;
    }
    // The payload is what the model reads from a chosen entry, so the title can stay empty.
    static MenuEntry protocolEntry(ConnectionProtocol protocol) {
        MenuEntry entry;
        entry.payload = protocol;
        return entry;
    }
    // Builds the menu anew, so the result depends on the autoconnect protocol stored at that
    // moment. A location the menu leaves out is reported as a failure, and the caller gets an
    // entry without payload.
    MenuEntry locationEntry(std::string_view identifier) {
        for (auto& entry : viewModel->prepareLocationsItems()) {
            if (std::any_cast<std::shared_ptr<LocationRowItem>>(entry.payload)->identifier() == identifier) {
                return entry;
            }
        }
        ADD_FAILURE() << "no entry " << identifier;
        return {};
    }

    std::shared_ptr<facetta_testing::RecordingAnalytics> analytics =
        std::make_shared<facetta_testing::RecordingAnalytics>();
    std::shared_ptr<RecordingObserver> observer = std::make_shared<RecordingObserver>();
    std::shared_ptr<NoticeCounter> counter = std::make_shared<NoticeCounter>();
    std::shared_ptr<PreferencesViewModel> viewModel;
};

// Going from a VPN protocol to sws may have to replace a double VPN location. The protocol, the
// optimal flag and the location must then change together, so that no observer sees the new
// protocol with the old location.
TEST_F(PreferencesViewModelTest, ChoosingTheProxyMovesOffADoubleVPNLocationInOneBatch) {
    // From udp to sws, doubleFRDE becomes berlin with the optimal flag off, and doubleX becomes
    // "optimalLocation" with the flag on. doubleE is kept. Nothing moves when sws was already
    // stored or when the new protocol is wg.
    const struct {
        const char* name;
        std::string stored;
        std::string current;
        // Set opposite to the expected result in the first two cases, so the flag really changes
        // and "optimal" is reported.
        bool optimalBefore;
        ConnectionProtocol chosen;
        std::string protocolAfter;
        bool optimalAfter;
        std::string currentAfter;
        Strings calls;
    } cases[] = {
        {"double to Berlin",
         "udp",
         std::string(Fixtures::doubleFRDE),
         true,
         ConnectionProtocol::sws,
         "sws",
         false,
         std::string(Fixtures::berlin),
         {"protocol sws", "optimal", "selected"}},
        {"double to nowhere",
         "udp",
         std::string(Fixtures::doubleX),
         false,
         ConnectionProtocol::sws,
         "sws",
         true,
         "optimalLocation",
         {"protocol sws", "optimal", "selected"}},
        {"double without target",
         "udp",
         std::string(Fixtures::doubleE),
         false,
         ConnectionProtocol::sws,
         "sws",
         false,
         std::string(Fixtures::doubleE),
         {"protocol sws"}},
        {"proxy again",
         "sws",
         std::string(Fixtures::doubleFRDE),
         false,
         ConnectionProtocol::sws,
         "sws",
         false,
         std::string(Fixtures::doubleFRDE),
         {}},
        {"a VPN protocol",
         "udp",
         std::string(Fixtures::doubleFRDE),
         false,
         ConnectionProtocol::wg,
         "wg",
         false,
         std::string(Fixtures::doubleFRDE),
         {"protocol wg"}},
    };
    make();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Written straight into the module, which skips the view model's replacement of double
        // locations. That is how sws can be stored next to doubleFRDE in the "proxy again" case.
        settora->update([&](settora::Settora& s) {
            s.setConnectionProtocolString(c.stored);
            s.setShouldUseOptimalLocation(c.optimalBefore);
            s.setCurrentLocation(c.current);
        });
        // Throws away the calls caused by the preparation, before the step under test.
        drainedCalls();
        counter->notices = 0;
        viewModel->setConnectionProtocol(c.chosen);
        EXPECT_EQ(settora->connectionProtocolString(), std::optional(c.protocolAfter));
        EXPECT_EQ(settora->shouldUseOptimalLocation(), c.optimalAfter);
        EXPECT_EQ(settora->currentLocation(), c.currentAfter);
        // One batch, one notice (an empty one when nothing changed).
        EXPECT_EQ(counter->notices, 1);
        EXPECT_EQ(drainedCalls(), c.calls);
    }
}

// The batch writes location, flag and protocol in that order, yet the calls come as protocol,
// optimal, selected: the model sets the order, not the writer.
TEST_F(PreferencesViewModelTest, PassesFollowTheFixedKeyOrderAndReachOnlyAdopters) {
    make();
    const auto onlyOptimal = std::make_shared<OnlyOptimal>();
    viewModel->addObserver(onlyOptimal, platform::DispatchQueue::main());
    settora->update([](settora::Settora& s) {
        s.setCurrentLocation("r.paris");
        s.setShouldUseOptimalLocation(true);
        s.setConnectionProtocolString("wg");
    });
    EXPECT_EQ(drainedCalls(), (Strings{"protocol wg", "optimal", "selected"}));
    EXPECT_EQ(onlyOptimal->calls, 1);

    // Gives a known starting status; its own calls are dropped. After it, changing the second
    // value alone tells nobody, while changing the first gives one "kill switch".
    viewModel->setKillSwitchStatus({true, false});
    drainedCalls();
    viewModel->setKillSwitchStatus({true, true});
    EXPECT_EQ(drainedCalls(), Strings{});
    viewModel->setKillSwitchStatus({false, true});
    EXPECT_EQ(drainedCalls(), Strings{"kill switch"});
    viewModel->setupAdblockStatus(true, false, false);
    EXPECT_EQ(drainedCalls(), Strings{"adblock"});
    // An empty batch still makes the module send a notice, but with no keys in it no observer is
    // called.
    settora->update([](settora::Settora&) {});
    EXPECT_EQ(drainedCalls(), Strings{});
    // This counter is never cleared, so it still holds the one call from the first batch: the kill
    // switch, the adblock status and the empty batch added none.
    EXPECT_EQ(onlyOptimal->calls, 1);
}

TEST_F(PreferencesViewModelTest, AWorkerThreadWriteIsHeardOnTheMainThreadAndAReleasedModelTellsNobody) {
    make();
    // The join ends the write before the wait begins, so what remains is the hop from the worker
    // to the main queue.
    std::thread([&] { settora->setConnectionProtocolString("tcp"); }).join();
    ASSERT_TRUE(testbed_desktop::waitForUi([&] { return !observer->calls.empty(); }));
    EXPECT_EQ(observer->calls, Strings{"protocol tcp"});
    EXPECT_FALSE(observer->offMain);
    observer->calls.clear();

    // The module's notice is queued, then the view model goes.
    settora->setConnectionProtocolString("wg");
    // Nothing is drained between the write and this reset, so the notice is still waiting when the
    // model goes and must then be dropped.
    viewModel.reset();
    EXPECT_EQ(drainedCalls(), Strings{});
}

// The callback says whether the location menu has to be rebuilt. The menu differs between sws and
// the VPN protocols, so udp to wg gives false, while udp to sws, sws to wg and absent to sws give
// true.
TEST_F(PreferencesViewModelTest, AutoconnectProtocolChoiceTellsWhetherTheLocationsMustBeRebuilt) {
    const struct {
        const char* name;
        std::optional<std::string> stored;
        // Double VPN locations follow the same rule as the current location: doubleFRDE turns into
        // berlin, doubleX into the optimal location, and doubleE stays.
        std::optional<std::string> location;
        MenuEntry entry;
        bool rebuild;
        std::optional<std::string> protocolAfter;
        bool optimalAfter;
        std::optional<std::string> locationAfter;
    } cases[] = {
        {"udp to sws", "udp", std::nullopt, protocolEntry(ConnectionProtocol::sws), true, "sws", false,
         std::nullopt},
        {"udp to wg", "udp", std::nullopt, protocolEntry(ConnectionProtocol::wg), false, "wg", false,
         std::nullopt},
        {"sws to wg", "sws", std::nullopt, protocolEntry(ConnectionProtocol::wg), true, "wg", false,
         std::nullopt},
        {"absent to sws", std::nullopt, std::nullopt, protocolEntry(ConnectionProtocol::sws), true, "sws",
         false, std::nullopt},
        {"not a protocol", "udp", std::nullopt, MenuEntry{}, false, "udp", false, std::nullopt},
        {"sws from double", "udp", std::string(Fixtures::doubleFRDE), protocolEntry(ConnectionProtocol::sws),
         true, "sws", false, std::string(Fixtures::berlin)},
        {"sws from double to nowhere", "udp", std::string(Fixtures::doubleX),
         protocolEntry(ConnectionProtocol::sws), true, "sws", true, "optimalLocation"},
        {"sws from double without target", "udp", std::string(Fixtures::doubleE),
         protocolEntry(ConnectionProtocol::sws), true, "sws", false, std::string(Fixtures::doubleE)},
    };
    // Holds the text "sws" rather than a ConnectionProtocol. The payload's type decides, so this
    // must change nothing and answer false.
    MenuEntry notAProtocol;
    notAProtocol.payload = std::string("sws");
    make();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settora->update([&](settora::Settora& s) {
            s.setAutoconnectProtocolString(c.stored);
            s.setAutoconnectToOptimal(false);
            s.setAutoconnectLocation(c.location);
        });
        if (!c.stored) settora->setAutoconnectProtocolString(std::nullopt);
        // Starts empty, so a callback that never runs fails against true and false alike. It is
        // read without draining, so the callback has to run within the call.
        std::optional<bool> rebuild;
        // An entry without payload in the table stands for the wrong-typed one made above.
        viewModel->changeAutoconnectProtocol(c.entry.payload.has_value() ? c.entry : notAProtocol,
                                             [&](bool flag) { rebuild = flag; });
        EXPECT_EQ(rebuild, std::optional(c.rebuild));
        EXPECT_EQ(settora->autoconnectProtocolString(), c.protocolAfter);
        EXPECT_EQ(settora->autoconnectToOptimal(), c.optimalAfter);
        EXPECT_EQ(settora->autoconnectLocation(), c.locationAfter);
    }
}

TEST_F(PreferencesViewModelTest, AutoconnectLocationEntriesAndTitles) {
    make();
    auto entries = viewModel->prepareLocationsItems();
    ASSERT_GE(entries.size(), 3u);
    EXPECT_EQ(entries[0].title, localized("locations.optimal_location"));
    for (const auto& entry : entries) {
        // Only the optimal location's image is a shape for the menu to colour; flags keep theirs.
        EXPECT_EQ(entry.templateIcon, &entry == &entries.front()) << entry.title.toStdString();
        if (!entry.icon) continue;
        // Pixels divided by the device pixel ratio give the width in the menu: 36 pixels at ratio
        // 2 make 18.
        EXPECT_EQ(entry.icon->width() / entry.icon->devicePixelRatio(), 18) << entry.title.toStdString();
    }
    const auto has = [](const std::vector<MenuEntry>& list, const char* title) {
        return std::ranges::any_of(list, [&](const MenuEntry& e) { return e.title == QString(title); });
    };
    EXPECT_TRUE(has(entries, "Double VPN - Double FR-DE"));
    EXPECT_TRUE(has(entries, "France - Paris"));

    settora->setAutoconnectProtocolString("sws");
    // The menu is a snapshot, so it has to be asked for again after the protocol changes. Under
    // sws the double locations FR-DE and X are left out, and Double E stays, just as a switch to
    // sws leaves a stored doubleE alone.
    entries = viewModel->prepareLocationsItems();
    EXPECT_EQ(entries[0].title, localized("locations.optimal_location"));
    EXPECT_FALSE(has(entries, "Double VPN - Double FR-DE"));
    EXPECT_FALSE(has(entries, "Double VPN - Double X"));
    EXPECT_TRUE(has(entries, "Double VPN - Double E"));

    // No autoconnect location has been stored yet, which gives no title rather than an empty one.
    EXPECT_EQ(viewModel->currentAutoconnectLocationTitle(), std::nullopt);
    EXPECT_TRUE(viewModel->changeAutoconnectLocation(locationEntry(Fixtures::paris)));
    EXPECT_EQ(settora->autoconnectLocation(), std::optional<std::string>(Fixtures::paris));
    EXPECT_FALSE(settora->autoconnectToOptimal());
    EXPECT_EQ(viewModel->currentAutoconnectLocationTitle(), std::optional<QString>("France - Paris"));
    // The first entry is the optimal location. Choosing it must set the flag as well as the
    // identifier, as choosing Paris stored the identifier with the flag off.
    EXPECT_TRUE(viewModel->changeAutoconnectLocation(entries[0]));
    EXPECT_EQ(settora->autoconnectLocation(), std::optional<std::string>("optimalLocation"));
    EXPECT_TRUE(settora->autoconnectToOptimal());
    EXPECT_EQ(viewModel->currentAutoconnectLocationTitle(), localized("locations.optimal_location"));
    // A payload of another type and a missing payload are both refused, and the location stored
    // before stays.
    EXPECT_FALSE(viewModel->changeAutoconnectLocation(protocolEntry(ConnectionProtocol::wg)));
    EXPECT_FALSE(viewModel->changeAutoconnectLocation(MenuEntry{}));
    EXPECT_EQ(settora->autoconnectLocation(), std::optional<std::string>("optimalLocation"));
    // An identifier that the catalogue doesn't have yields no title.
    settora->setAutoconnectLocation("r.unknown");
    EXPECT_EQ(viewModel->currentAutoconnectLocationTitle(), std::nullopt);
}

TEST_F(PreferencesViewModelTest, ProtocolEntriesFollowTheAvailableProtocols) {
    make();
    using tessary::ProtocolsAvailabilityService;
    const auto vpnTitle = "# " + localized("protocol.vpn.title").toStdString();
    const auto proxyTitle = "# " + localized("protocol.proxy.title").toStdString();
    const auto nameOf = [](ConnectionProtocol p) { return name(p).toStdString(); };
    // The VPN group comes first, then a separator, then the proxy group.
    EXPECT_EQ(titles(viewModel->prepareProtocolItems()),
              (Strings{vpnTitle, nameOf(ConnectionProtocol::udp), nameOf(ConnectionProtocol::tcp),
                       nameOf(ConnectionProtocol::ipsec), nameOf(ConnectionProtocol::wg), "---", proxyTitle,
                       nameOf(ConnectionProtocol::sws)}));
    // Without VPN protocols their header goes too, but the separator stays, so the header of the
    // proxy group is at index 1 and sws at index 2.
    ProtocolsAvailabilityService::setExcludedProtocols({ConnectionProtocol::udp, ConnectionProtocol::tcp,
                                                        ConnectionProtocol::ipsec, ConnectionProtocol::wg});
    const auto proxyOnly = viewModel->prepareProtocolItems();
    EXPECT_EQ(titles(proxyOnly), (Strings{"---", proxyTitle, nameOf(ConnectionProtocol::sws)}));
    // A header is a label and must not be selectable.
    EXPECT_FALSE(proxyOnly[1].enabled);
    EXPECT_EQ(std::any_cast<ConnectionProtocol>(proxyOnly[2].payload), ConnectionProtocol::sws);
    ProtocolsAvailabilityService::setExcludedProtocols({ConnectionProtocol::udp, ConnectionProtocol::tcp,
                                                        ConnectionProtocol::ipsec, ConnectionProtocol::wg,
                                                        ConnectionProtocol::sws});
    // With no protocol left the menu is empty, without headers or separator.
    EXPECT_TRUE(viewModel->prepareProtocolItems().empty());

    // The stored names are lower case, so "WG" matches no protocol. The current title is then
    // empty, while the autoconnect title falls back to ipsec.
    settora->setConnectionProtocolString("WG");
    settora->setAutoconnectProtocolString("WG");
    EXPECT_EQ(viewModel->currentProtocolTitle(), "");
    EXPECT_EQ(viewModel->currentAutoconnectProtocolTitle(), name(ConnectionProtocol::ipsec));
}

TEST_F(PreferencesViewModelTest, WiFiSettersSendTheirEventsAlsoUnchangedAndWithTheModuleGone) {
    make();
    viewModel->setSecuredWiFiRule(skyvet::WiFiRule::ask);
    // The same rule again: the setter sends its event whether or not the value changes.
    viewModel->setSecuredWiFiRule(skyvet::WiFiRule::ask);
    viewModel->setUnsecuredWiFiRule(skyvet::WiFiRule::skip);
    viewModel->setIsWLANProtectionEnabled(false);
    EXPECT_EQ(settora->unsecuredWiFiRuleString(), std::optional<std::string>("skip"));
    EXPECT_FALSE(viewModel->isWLANProtectionEnabled());

    // Real locations are stored before the module goes, so the missing values below show that the
    // model keeps no copy of them.
    settora->setCurrentLocation(std::string(Fixtures::paris));
    settora->setAutoconnectLocation(std::string(Fixtures::paris));
    std::weak_ptr<settora::Settora> gone = settora;
    settora.reset();
    // Gives other holders time to let go. The checks below mean something only once the module is
    // really gone.
    ASSERT_TRUE(testbed::waitFor([&] { return gone.expired(); }));
    // These are fallbacks, not remembered values: the rule was ask, protection was off and the
    // protocol was udp a moment ago.
    EXPECT_EQ(viewModel->securedWiFiRule(), skyvet::WiFiRule::skip);
    EXPECT_EQ(viewModel->unsecuredWiFiRule(), skyvet::WiFiRule::skip);
    EXPECT_TRUE(viewModel->isWLANProtectionEnabled());
    EXPECT_EQ(viewModel->connectionProtocol(), ConnectionProtocol::ipsec);
    EXPECT_EQ(viewModel->autoconnectPreferences(), PreferencesViewModel::AutoconnectPreferences{});
    EXPECT_EQ(viewModel->killSwitchStatus(), PreferencesViewModel::KillSwitchStatus{});
    EXPECT_EQ(viewModel->selectedLocationIdentifier(), std::nullopt);
    EXPECT_EQ(viewModel->currentProtocolTitle(), "");
    EXPECT_EQ(viewModel->currentAutoconnectProtocolTitle(), "");
    EXPECT_EQ(viewModel->currentAutoconnectLocationTitle(), std::nullopt);
    EXPECT_TRUE(viewModel->prepareLocationsItems().empty());
    EXPECT_FALSE(viewModel->changeAutoconnectLocation(MenuEntry{}));
    std::optional<bool> rebuild;
    viewModel->changeAutoconnectProtocol(protocolEntry(ConnectionProtocol::sws),
                                         [&](bool flag) { rebuild = flag; });
    // With the module this change, udp to sws, would answer true. Without it the callback still
    // runs, but with false, since nothing was stored.
    EXPECT_EQ(rebuild, std::optional(false));
    viewModel->setSecuredWiFiRule(skyvet::WiFiRule::connect);
    viewModel->setIsWLANProtectionEnabled(true);
    // Six events for six Wi-Fi setter calls: the repeated ask counts twice, and the last two were
    // sent after the module had gone.
    EXPECT_EQ(analytics->events(),
              (std::vector{CoreEvent::secureRuleChange("ask"), CoreEvent::secureRuleChange("ask"),
                           CoreEvent::unsecureRuleChange("skip"), CoreEvent::toggleWiFiPtotection(false),
                           CoreEvent::secureRuleChange("connect"), CoreEvent::toggleWiFiPtotection(true)}));
}

// Without an analytics sink, or with one already released, the Wi-Fi setters still store.
TEST_F(PreferencesViewModelTest, WiFiSettersStoreWithoutASinkAndWithAReleasedOne) {
    for (const bool released : {false, true}) {
        SCOPED_TRACE(released ? "released sink" : "no sink");
        auto sink = std::make_shared<facetta_testing::RecordingAnalytics>();
        viewModel = PreferencesViewModel::create(
            settora, LocationsViewModel::create(placora, settora, {}), {},
            released ? std::weak_ptr<UIAnalitycsManagement>(sink) : std::weak_ptr<UIAnalitycsManagement>());
        // The view model takes the sink as a weak pointer, so this releases it. In the first round
        // the sink was never handed over.
        sink.reset();
        // The rounds use opposite values, skip with protection off and then connect with it on, so
        // the second can't pass on what the first left stored.
        const auto secured = released ? skyvet::WiFiRule::connect : skyvet::WiFiRule::skip;
        viewModel->setSecuredWiFiRule(secured);
        viewModel->setUnsecuredWiFiRule(secured);
        viewModel->setIsWLANProtectionEnabled(released);
        EXPECT_EQ(viewModel->securedWiFiRule(), secured);
        EXPECT_EQ(viewModel->unsecuredWiFiRule(), secured);
        EXPECT_EQ(viewModel->isWLANProtectionEnabled(), released);
    }
    // The fixture's own sink was given to neither model and must have stayed empty.
    EXPECT_TRUE(analytics->events().empty());
}

// The optimal location's title needs no tree: it shows on an empty one, where a region has none.
TEST_F(PreferencesViewModelTest, TheOptimalLocationHasItsTitleOnAnEmptyTree) {
    // Has to come before the view model, whose start loads the tree. make() is no use here, as it
    // waits for regions to appear.
    provider->setCatalogue(parlon::LocationResponse::create({}, {}, {}, {}));
    viewModel =
        PreferencesViewModel::create(settora, LocationsViewModel::create(placora, settora, {}), {}, {});
    settora->update([](settora::Settora& s) {
        s.setAutoconnectToOptimal(true);
        s.setAutoconnectLocation("optimalLocation");
    });
    // Lets the load finish, so the check below finds a tree that is empty and not one still to
    // come.
    testbed_desktop::drainUi();
    ASSERT_TRUE(viewModel->locationsViewModel()->allRegions().empty());
    EXPECT_EQ(viewModel->currentAutoconnectLocationTitle(), localized("locations.optimal_location"));
    settora->setAutoconnectLocation(std::string(Fixtures::paris));
    EXPECT_EQ(viewModel->currentAutoconnectLocationTitle(), std::nullopt);
}

TEST_F(PreferencesViewModelTest, StopsOffTheMainThread) {
    // In this style the child process runs the test again from the start instead of forking amid
    // running threads. The statement's effects stay in that child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    make();
    // The worker thread makes the call, so the check must stop the process before join returns.
    // The text is a pattern matched against the child's error output.
    EXPECT_DEATH(std::thread([&] { viewModel->setConnectionProtocol(ConnectionProtocol::sws); }).join(),
                 "off the main thread: PreferencesViewModel.setConnectionProtocol");
}

}  // namespace

namespace {

TEST_F(PreferencesViewModelTest, EveryProvidedViewModelHasItsOwnLocationsAndHearsTheSharedModule) {
    // Hides the fixture's member of the same name, which supplies the catalogue.
    const auto provider = facetta::ViewModelProvider::create();
    provider->setup({}, placora, settora, analytics);
    auto first = provider->providePreferencesViewModel();
    auto second = provider->providePreferencesViewModel();
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    // Separate locations models keep one preferences model from acting on the other's tree, while
    // both listen to the same settings module.
    EXPECT_NE(first->locationsViewModel(), second->locationsViewModel());
    const auto firstObserver = std::make_shared<RecordingObserver>();
    const auto secondObserver = std::make_shared<RecordingObserver>();
    first->addObserver(firstObserver, platform::DispatchQueue::main());
    second->addObserver(secondObserver, platform::DispatchQueue::main());
    // Drained before the first write; the observers are not cleared, so nothing from start-up may
    // reach them either.
    testbed_desktop::drainUi();

    settora->setConnectionProtocolString("wg");
    testbed_desktop::drainUi();
    EXPECT_EQ(firstObserver->calls, Strings{"protocol wg"});
    EXPECT_EQ(secondObserver->calls, Strings{"protocol wg"});

    // Releasing one model must not cut off the other.
    first.reset();
    settora->setConnectionProtocolString("tcp");
    testbed_desktop::drainUi();
    // The list was not cleared, so it holds both writes in order.
    EXPECT_EQ(secondObserver->calls, (Strings{"protocol wg", "protocol tcp"}));
    EXPECT_NE(provider->provideLocationsViewModel(), nullptr);
}

TEST_F(PreferencesViewModelTest, TheProviderKeepsNoModuleAliveAndStillMakesViewModelsWithout) {
    // Has to exist before the first view model is made, or the message would be missed.
    testbed::LogCapture log;
    const auto provider = facetta::ViewModelProvider::create();
    // Made before setup: the provider still returns a model, with ipsec as protocol and an empty
    // location menu.
    const auto unset = provider->providePreferencesViewModel();
    ASSERT_NE(unset, nullptr);
    EXPECT_EQ(unset->connectionProtocol(), ConnectionProtocol::ipsec);
    EXPECT_TRUE(unset->prepareLocationsItems().empty());
    EXPECT_NE(provider->provideLocationsViewModel(), nullptr);
    // Two view models were made without modules up to here, but the message is expected once.
    EXPECT_EQ(log.lines("[ViewModelProvider]: A view model was made without the user's modules").size(), 1u);

    provider->setup({}, placora, settora, analytics);
    std::weak_ptr<settora::Settora> module = settora;
    settora.reset();
    // Expires only if the provider, set up with this module a moment ago, holds no strong
    // reference to it.
    ASSERT_TRUE(testbed::waitFor([&] { return module.expired(); }));
    EXPECT_EQ(provider->providePreferencesViewModel()->connectionProtocol(), ConnectionProtocol::ipsec);
}

TEST_F(PreferencesViewModelTest, TheProviderStopsOffTheMainThread) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto provider = facetta::ViewModelProvider::create();
    // No setup is needed: the thread check has to come before the provider looks at its modules.
    EXPECT_DEATH(std::thread([&] { provider->providePreferencesViewModel(); }).join(),
                 "off the main thread: ViewModelProvider");
}

}  // namespace

namespace {

class ReloadCounter : public facetta::LocationsViewModelReloadDataObserver {
public:
    void locationsViewModelDidReloadData(facetta::LocationsViewModel&) override { ++reloads; }
    // Changes to single rows don't count as reloads.
    void locationsViewModel(facetta::LocationsViewModel&, std::size_t,
                            const std::shared_ptr<facetta::LocationRowItem>&) override {}
    int reloads = 0;
};

TEST_F(PreferencesViewModelTest, ANewViewModelStartsItsLocationsViewModelOnce) {
    const auto locations = LocationsViewModel::create(placora, settora, analytics);
    const auto reloads = std::make_shared<ReloadCounter>();
    // Observes before the preferences model is made, so a start during its creation is counted.
    // make() would be too late for this, as it creates both models in one step.
    locations->addObserver(reloads, platform::DispatchQueue::main());
    viewModel = PreferencesViewModel::create(settora, locations, {}, analytics);
    testbed_desktop::drainUi();
    // Zero would mean the locations were never started, and two that they were loaded twice.
    EXPECT_EQ(reloads->reloads, 1);
    EXPECT_FALSE(viewModel->locationsViewModel()->allRegions().empty());
}

}  // namespace
