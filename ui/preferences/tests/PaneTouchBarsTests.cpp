/*
 * Checks that the touch bars of the general, privacy and advanced panes stay in step with the
 * window controls and the settings. A test loads a pane, asks its controller for the current bar,
 * taps an item and then looks at the widget, the store and the recorded lines; some tests go the
 * other way and change the window or the view model first. Much of the work is queued, so
 * drainUi() usually stands between an action and its checks. A bar may be replaced when the pane's
 * state changes, so tests ask the controller again whenever they need the current one.
 */
#include <gtest/gtest.h>

#include "PaneControls.h"
#include "PanesFixture.h"
#include "facetta/AdvancedPreferencesViewController.h"
#include "facetta/AdvancedPreferencesWidget.h"
#include "facetta/CheckboxTouchBarItem.h"
#include "facetta/Configuration.h"
#include "facetta/ConnectionProtocolName.h"
#include "facetta/CustomPopUpButton.h"
#include "facetta/GeneralPreferencesViewController.h"
#include "facetta/GeneralPreferencesWidget.h"
#include "facetta/PrivacyPreferencesViewController.h"
#include "facetta/PrivacyPreferencesWidget.h"
#include "facetta/ProtocolPopoverItem.h"
#include "facetta/ProtocolSelectionItem.h"
#include "facetta/WiFiRuleTitles.h"
#include "facetta/WiFiRuleTouchBarItems.h"
#include "facetta/touchbar/Controls.h"
#include "facetta/touchbar/ScrollViewTouchBarItem.h"
#include "platform/dispatch/ScopedVirtualClock.h"

namespace {

using namespace facetta;
using namespace panes_test;
using touchbar::TouchBar;
using Lines = std::vector<std::string>;
using Identifiers = std::vector<std::string>;

// The identifiers of the items a bar makes, in order.
Identifiers madeItems(TouchBar& bar) {
    // items() gives what the bar really made, which can be fewer than defaultItemIdentifiers():
    // with protection off the advanced bar lists three identifiers and makes one item.
    Identifiers identifiers;
    for (const auto& item : bar.items()) identifiers.push_back(item->identifier());
    return identifiers;
}

class GeneralTouchBarTest : public PanesTest {
protected:
    using Check = GeneralPreferencesView::Check;
    std::shared_ptr<GeneralPreferencesViewController> load() {
        return loadPane<GeneralPreferencesViewController>();
    }
    GeneralPreferencesWidget& pane() const { return shown<GeneralPreferencesWidget>(); }
};

TEST_F(GeneralTouchBarTest, TheProtocolPickerLeavesWhileProcessingAndComesBackInANewBar) {
    const auto controller = load();
    const Identifiers all{"startupCheckItem", "notificationsCheckItem", "autoconnectCheckItem",
                          "connectionProtocolItemIdentifier"};
    const auto first = controller->touchBar();
    EXPECT_EQ(first->defaultItemIdentifiers(), all);
    EXPECT_EQ(madeItems(*first), all);
    // Pointers are compared here: an unchanged pane must return the same bar, while a change of
    // the processing state gives another.
    EXPECT_EQ(controller->touchBar(), first) << "kept while nothing changes";

    controller->setProcessing(true);
    const auto busy = controller->touchBar();
    EXPECT_NE(busy, first);
    // The protocol picker is last in the list, so dropping the end leaves the three check items.
    EXPECT_EQ(madeItems(*busy), (Identifiers(all.begin(), all.end() - 1)));
    controller->setProcessing(false);
    EXPECT_EQ(madeItems(*controller->touchBar()), all);
    // The bar is new but its picker is the one from the first bar, so state held by an item
    // survives the change of bars.
    EXPECT_EQ(controller->touchBar()->item("connectionProtocolItemIdentifier"),
              first->item("connectionProtocolItemIdentifier"))
        << "the items are made once";
}

TEST_F(GeneralTouchBarTest, ACheckItemTapTakesTheWindowBoxPath) {
    struct Case {
        Check check;
        const char* identifier;
        std::string event;
        std::string key;
    };
    const Case cases[] = {
        {Check::startup, "startupCheckItem", eventLine(CoreEvent::toggleLaunchAtStart(true)),
         "shouldLaunchOnStartup"},
        {Check::notifications, "notificationsCheckItem", eventLine(CoreEvent::toggleNotifications(true)),
         "shouldShowNotifications"},
        {Check::autoconnect, "autoconnectCheckItem", eventLine(CoreEvent::toggleAutoconnect(true)),
         "isAutoconnectEnabled"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.identifier);
        // All three flags are off before the load, so each tap is a change to on and must send its
        // event.
        settora->update([](settora::Settora& s) {
            s.setShouldLaunchOnStartup(false);
            s.setShouldShowNotifications(false);
            s.setIsAutoconnectEnabled(false);
        });
        const auto controller = load();
        const auto item =
            std::dynamic_pointer_cast<CheckboxTouchBarItem>(controller->touchBar()->item(c.identifier));
        ASSERT_TRUE(item);
        EXPECT_FALSE(item->isOn());
        EXPECT_EQ(item->button()->title, pane().check(c.check).text()) << "the window box's title";

        item->button()->tap();
        testbed_desktop::drainUi();
        EXPECT_TRUE(isOn(pane().check(c.check))) << "the window box shows it first";
        // At least two lines are asked for, not exactly two, because turning autoconnect on may
        // write further settings. The event still comes first and the write of the flag second.
        const auto lines = recorder->take();
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[0], c.event);
        EXPECT_EQ(lines[1].rfind("write", 0), 0u) << lines[1];
        EXPECT_NE(lines[1].find(c.key), std::string::npos) << lines[1];
        EXPECT_TRUE(item->isOn());

        // A change in the window reaches the item.
        click(pane().check(c.check));
        // Read without draining: the item must follow the window box within the click itself.
        EXPECT_FALSE(item->isOn());
        // Drops the lines of the window click so that the next case does not find them.
        recorder->take();
    }
}

TEST_F(GeneralTouchBarTest, AProtocolPickIsWrittenOnTheMainQueueBeforeItsEvent) {
    const auto controller = load();
    const auto popover = std::dynamic_pointer_cast<ProtocolPopoverItem>(
        controller->touchBar()->item("connectionProtocolItemIdentifier"));
    ASSERT_TRUE(popover);
    EXPECT_EQ(popover->collapsedRepresentationLabel(), name(tessary::ConnectionProtocol::udp));
    // The popover is opened first, so that the check below can show the tap closes it.
    popover->showPopover();
    const QString chosen = name(tessary::ConnectionProtocol::tcp);
    // Buttons are found by title. If none matched, nothing would be tapped and the label check
    // below would fail.
    for (const auto& button : popover->protocolItem()->buttons()) {
        if (button->title == chosen) button->tap();
    }
    EXPECT_FALSE(popover->isPopoverShown());
    EXPECT_EQ(popover->collapsedRepresentationLabel(), chosen);
    // The tap only closes the popover and changes its label. The store still holds udp until the
    // queue is drained.
    EXPECT_EQ(settora->connectionProtocolString(), "udp") << "nothing written inside the tap";
    testbed_desktop::drainUi();
    EXPECT_EQ(settora->connectionProtocolString(), "tcp");
    // The order is the reverse of the window pop-up's: here the write comes first and the event
    // after it, with the touch bar as its source.
    EXPECT_EQ(recorder->take(),
              (Lines{"write vpnProtocol", eventLine(CoreEvent::clickProtocolChange(
                                                     chosen.toStdString(), CoreEvent::Source::touchBar))}));
    EXPECT_EQ(pane().popUp(GeneralPreferencesView::PopUp::protocol).currentText(), chosen);

    // A change elsewhere moves the picker.
    viewModel->setConnectionProtocol(tessary::ConnectionProtocol::ipsec);
    testbed_desktop::drainUi();
    EXPECT_EQ(popover->protocolItem()->selectedProtocol(), tessary::ConnectionProtocol::ipsec);
    EXPECT_EQ(popover->collapsedRepresentationLabel(), name(tessary::ConnectionProtocol::ipsec));
}

class PrivacyTouchBarTest : public PanesTest {
protected:
    using Control = PrivacyPreferencesView::Control;
    using Feature = Configuration::Features;
    // The features are set before any load, because they decide which buttons the row gets. The
    // destructor sets an empty list so that later tests do not inherit them.
    PrivacyTouchBarTest() { Configuration::setup({Feature::killswitch, Feature::antitracking}); }
    ~PrivacyTouchBarTest() override { Configuration::setup({}); }
    std::shared_ptr<PrivacyPreferencesViewController> load() {
        return loadPane<PrivacyPreferencesViewController>();
    }
    PrivacyPreferencesWidget& pane() const { return shown<PrivacyPreferencesWidget>(); }
    // Asks the controller for its bar on each call, so the result belongs to the current bar and
    // not to one fetched earlier. Gives null if the item is of another type.
    static std::shared_ptr<touchbar::ScrollViewTouchBarItem> row(
        PrivacyPreferencesViewController& controller) {
        return std::dynamic_pointer_cast<touchbar::ScrollViewTouchBarItem>(
            controller.touchBar()->item("PrivacyControlsItemIdentifier"));
    }
};

TEST_F(PrivacyTouchBarTest, TheFeaturesDecideTheButtons) {
    struct Case {
        std::vector<Feature> features;
        std::vector<Control> buttons;
    };
    // The kill switch button depends on its own feature alone. Antitracking brings all three
    // blockers, but openVPNPureWeb cuts them down to blockAds, even when both are set, and brings
    // blockAds when it stands alone. The blockers come before the kill switch.
    const Case cases[] = {
        {{Feature::killswitch, Feature::antitracking},
         {Control::blockAds, Control::blockMaliciousWebsites, Control::blockTracking, Control::killSwitch}},
        {{Feature::killswitch, Feature::antitracking, Feature::openVPNPureWeb},
         {Control::blockAds, Control::killSwitch}},
        {{Feature::openVPNPureWeb}, {Control::blockAds}},
        {{Feature::killswitch}, {Control::killSwitch}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.buttons.size());
        // Must come before load(), or the new pane would be built with the features of the case
        // before.
        Configuration::setup(c.features);
        const auto controller = load();
        // The bar has this one identifier in each case, even with no features: only the buttons
        // inside the scroll item vary.
        EXPECT_EQ(controller->touchBar()->defaultItemIdentifiers(),
                  Identifiers{"PrivacyControlsItemIdentifier"});
        const auto item = row(*controller);
        ASSERT_TRUE(item);
        std::vector<QString> titles;
        for (const auto& button : item->controls()) titles.push_back(button->title);
        std::vector<QString> expected;
        // Expected titles come from the window controls, so the test holds in whatever language
        // the texts are in.
        for (const Control control : c.buttons) expected.push_back(pane().control(control).text());
        EXPECT_EQ(titles, expected);
    }
}

TEST_F(PrivacyTouchBarTest, AButtonTapMovesItsWindowSwitchFirstAndTheKillSwitchReportsTheTouchBar) {
    struct Case {
        Control control;
        std::size_t index;
        std::string event;
    };
    // The index is the button's place in the row with the fixture's features: blockAds 0,
    // blockMaliciousWebsites 1, blockTracking 2, killSwitch 3. Only the kill switch event names
    // the touch bar as its source.
    const Case cases[] = {
        {Control::killSwitch, 3, eventLine(CoreEvent::toggleKillSwitch(true, CoreEvent::Source::touchBar))},
        {Control::blockTracking, 2, eventLine(CoreEvent::toggleAdblock(false, true, false))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        settora->update([](settora::Settora& s) { s.setAutoenableKillSwitch(false); });
        // Created before the pane, so that delays started by the load or the tap run on virtual
        // time and the test need not wait for them.
        platform::ScopedVirtualClock clock;
        const auto controller = load();
        viewModel->setupAdblockStatus(false, false, false);
        testbed_desktop::drainUi();
        // Throws away the lines of the setup, so that the first line taken later is the event of
        // the tap.
        recorder->take();
        // Holding the old row through the tap makes the later comparison sound: a new row cannot
        // turn up at the address of a freed one.
        const auto before = row(*controller);
        auto& button = *before->controls().at(c.index);
        EXPECT_FALSE(button.isOn);
        button.tap();
        testbed_desktop::drainUi();
        // The LAN row finishes moving.
        clock.advance(std::chrono::milliseconds(250));
        // Runs work that was queued when the clock moved, before the switch is read.
        testbed_desktop::drainUi();
        EXPECT_TRUE(isOn(pane().control(c.control)));
        const auto lines = recorder->take();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front(), c.event);
        EXPECT_NE(row(*controller), before) << "the bar is made again after the action";
        // The new row must start with the button on, so it is built from the changed state and not
        // from the old one.
        EXPECT_TRUE(row(*controller)->controls().at(c.index)->isOn);
    }
}

TEST_F(PrivacyTouchBarTest, TheProxyDisablesEveryButtonAndAnotherProtocolEnablesThem) {
    const auto controller = load();
    // These buttons are kept for the whole test: a protocol change must disable and enable them in
    // place, since a row fetched later is never looked at.
    const auto buttons = row(*controller)->controls();
    ASSERT_EQ(buttons.size(), 4u);
    viewModel->setConnectionProtocol(tessary::ConnectionProtocol::sws);
    testbed_desktop::drainUi();
    for (const auto& button : buttons) EXPECT_FALSE(button->isEnabled) << button->title.toStdString();
    // The last button is the kill switch, whose tap would otherwise send an event.
    buttons.back()->tap();
    EXPECT_EQ(recorder->events(), std::vector<CoreEvent>{}) << "a disabled button does nothing";
    viewModel->setConnectionProtocol(tessary::ConnectionProtocol::udp);
    testbed_desktop::drainUi();
    for (const auto& button : buttons) EXPECT_TRUE(button->isEnabled) << button->title.toStdString();
}

class AdvancedTouchBarTest : public PanesTest {
protected:
    using RulePopUp = AdvancedPreferencesView::RulePopUp;
    std::shared_ptr<AdvancedPreferencesViewController> load() {
        return loadPane<AdvancedPreferencesViewController>();
    }
    AdvancedPreferencesWidget& pane() const { return shown<AdvancedPreferencesWidget>(); }
};

TEST_F(AdvancedTouchBarTest, WithProtectionOffOnlyTheSwitchWhoseTapBringsThePickersBack) {
    // Stored before the load, so that the first bar is already the short one.
    settora->setIsWLANProtectionEnabled(false);
    const auto controller = load();
    const auto off = controller->touchBar();
    EXPECT_EQ(off->defaultItemIdentifiers(),
              (Identifiers{"autoprotectionItem", "autoconnectCheckItem", "notificationsCheckItem"}));
    // The two rule pickers stay in the identifier list but are not made while protection is off.
    EXPECT_EQ(madeItems(*off), Identifiers{"autoprotectionItem"});
    const auto item = std::dynamic_pointer_cast<CheckboxTouchBarItem>(off->item("autoprotectionItem"));
    ASSERT_TRUE(item);
    EXPECT_FALSE(item->isOn());

    item->button()->tap();
    testbed_desktop::drainUi();
    EXPECT_TRUE(settora->isWLANProtectionEnabled());
    EXPECT_TRUE(isOn(pane().protectionSwitch()));
    EXPECT_TRUE(pane().rulePopUp(RulePopUp::secured).isEnabled());
    // The bar is fetched again, since the one held in off was made without the pickers.
    EXPECT_EQ(madeItems(*controller->touchBar()),
              (Identifiers{"autoprotectionItem", "autoconnectCheckItem", "notificationsCheckItem"}));

    // Off in the window: the item follows, the pickers leave.
    click(pane().protectionSwitch());
    // The item came from the first bar and still follows the window switch after the bars have
    // changed.
    EXPECT_FALSE(item->isOn());
    EXPECT_EQ(madeItems(*controller->touchBar()), Identifiers{"autoprotectionItem"});
}

TEST_F(AdvancedTouchBarTest, RulePickersAndPopUpsFollowEachOther) {
    struct Case {
        RulePopUp popUp;
        const char* identifier;
        skyvet::WiFiRule rule;
    };
    // The identifiers do not tell what the items do here: they are the strings the general pane
    // uses for its check boxes, but in this bar notificationsCheckItem picks the rule for secured
    // networks and autoconnectCheckItem the one for unsecured networks.
    const Case cases[] = {
        {RulePopUp::secured, "notificationsCheckItem", skyvet::WiFiRule::disconnect},
        {RulePopUp::unsecured, "autoconnectCheckItem", skyvet::WiFiRule::connect},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.identifier);
        const auto controller = load();
        const auto picker =
            std::dynamic_pointer_cast<WiFiRulePopoverItem>(controller->touchBar()->item(c.identifier));
        ASSERT_TRUE(picker);
        picker->showPopover();
        // The rule's numeric value is used as the segment index, so the segments must stand in the
        // order of the WiFiRule values. Reordering either one alone would make this tap pick
        // another rule.
        picker->wifiSelectionItem()->segmentedControl()->tap(static_cast<std::size_t>(c.rule));
        testbed_desktop::drainUi();
        EXPECT_FALSE(picker->isPopoverShown());
        // Reads the rule that belongs to the case, so a picker wired to the wrong kind of network
        // fails here.
        const auto stored =
            c.popUp == RulePopUp::secured ? viewModel->securedWiFiRule() : viewModel->unsecuredWiFiRule();
        EXPECT_EQ(stored, c.rule);
        EXPECT_EQ(pane().rulePopUp(c.popUp).currentText(), title(c.rule));

        // Ask differs from the rule tapped in either case, so the picker has to move to pass.
        choose(pane().rulePopUp(c.popUp), title(skyvet::WiFiRule::ask));
        testbed_desktop::drainUi();
        EXPECT_EQ(picker->wifiSelectionItem()->selectedRule(), skyvet::WiFiRule::ask);
    }
}

}  // namespace
