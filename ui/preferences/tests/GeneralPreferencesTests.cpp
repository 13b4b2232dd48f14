/*
 * Drives the general preferences pane through its real widgets and compares three things: what the
 * controls show, what the settings store holds, and the ordered lines of the recorder. A test
 * usually prepares the store, loads the pane, acts on a check box or pop-up, then takes the
 * recorded lines. Values meant to be there at load must be stored before load(). The order of
 * lines matters, because a change made in the window has to report its event before it writes the
 * setting.
 */
#include <gtest/gtest.h>

#include "PaneControls.h"
#include "PanesFixture.h"
#include "facetta/ConnectionProtocolName.h"
#include "facetta/CustomPopUpButton.h"
#include "facetta/GeneralPreferencesViewController.h"
#include "facetta/GeneralPreferencesWidget.h"
#include "facetta/Localized.h"

namespace {

using namespace facetta;
using namespace panes_test;
using tessary::ConnectionProtocol;
using Check = GeneralPreferencesView::Check;
using PopUp = GeneralPreferencesView::PopUp;
using Lines = std::vector<std::string>;

class GeneralPaneTest : public PanesTest {
protected:
    // Passing false loads the pane with no view model, the state in which the controls must stay
    // disabled.
    std::shared_ptr<GeneralPreferencesViewController> load(bool withViewModel = true) {
        return loadPane<GeneralPreferencesViewController>(withViewModel);
    }
    GeneralPreferencesWidget& pane() const { return shown<GeneralPreferencesWidget>(); }
    CustomPopUpButton& popUp(PopUp which) const { return pane().popUp(which); }
};

TEST_F(GeneralPaneTest, ChecksSendTheirEventOnlyOnAChangeAndBeforeTheWrite) {
    struct Case {
        Check check;
        bool stored;
        std::string event;
        std::string key;
    };
    // One box starts off and the other on, so both directions of a change are covered.
    const Case cases[] = {
        {Check::startup, false, eventLine(CoreEvent::toggleLaunchAtStart(true)),
         "write shouldLaunchOnStartup"},
        {Check::notifications, true, eventLine(CoreEvent::toggleNotifications(false)),
         "write shouldShowNotifications"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        if (c.check == Check::startup) settora->setShouldLaunchOnStartup(c.stored);
        if (c.check == Check::notifications) settora->setShouldShowNotifications(c.stored);
        load();
        auto& check = pane().check(c.check);
        ASSERT_EQ(isOn(check), c.stored);
        click(check);
        // The whole list is compared, so a second event or an additional write would fail here as
        // well as a wrong order.
        EXPECT_EQ(recorder->take(), (Lines{c.event, c.key}));
        const bool now =
            c.check == Check::startup ? settora->shouldLaunchOnStartup() : settora->shouldShowNotifications();
        EXPECT_EQ(now, !c.stored);
        // A box showing the stored state writes it again without an event.
        const auto controller =
            std::static_pointer_cast<GeneralPreferencesViewController>(pane().controller());
        if (c.check == Check::startup) controller->startupAction();
        if (c.check == Check::notifications) controller->notificationAction();
        // rfind with position 0 matches only at the start of the line, so npos means the line is
        // not an event. Write lines are allowed.
        for (const auto& line : recorder->take())
            EXPECT_EQ(line.rfind("event", 0), std::string::npos) << line;
    }
}

TEST_F(GeneralPaneTest, TurningAutoconnectOffResetsItsProtocolAndKeepsItsLocation) {
    // A location and the optimal flag are both set on purpose: the pop-up must show the stored
    // Paris, not the optimal choice.
    settora->update([](settora::Settora& s) {
        s.setIsAutoconnectEnabled(true);
        s.setAutoconnectProtocolString("sws");
        s.setAutoconnectLocation(std::string(Fixtures::paris));
        s.setAutoconnectToOptimal(true);
    });
    load();
    ASSERT_TRUE(isOn(pane().check(Check::autoconnect)));
    EXPECT_EQ(popUp(PopUp::autoconnectProtocol).currentText(), name(ConnectionProtocol::sws));
    EXPECT_EQ(popUp(PopUp::autoconnectLocation).currentText(), "France - Paris");
    EXPECT_TRUE(popUp(PopUp::autoconnectLocation).isEnabled());

    click(pane().check(Check::autoconnect));
    const Lines lines = recorder->take();
    ASSERT_FALSE(lines.empty());
    // Only the first line is fixed. Several writes follow the event, and their order is left open.
    EXPECT_EQ(lines.front(), eventLine(CoreEvent::toggleAutoconnect(false)));
    EXPECT_FALSE(settora->isAutoconnectEnabled());
    // The protocol goes from sws back to a stored ipsec; the key is not removed. The location
    // stays, so turning autoconnect on again can start from Paris.
    EXPECT_EQ(settora->autoconnectProtocolString(), std::optional<std::string>("ipsec"));
    EXPECT_FALSE(settora->autoconnectToOptimal());
    EXPECT_EQ(settora->autoconnectLocation(), std::optional<std::string>(Fixtures::paris));
    EXPECT_EQ(popUp(PopUp::autoconnectProtocol).currentText(), name(ConnectionProtocol::ipsec));
    EXPECT_EQ(popUp(PopUp::autoconnectLocation).currentText(), "France - Paris");
    EXPECT_FALSE(popUp(PopUp::autoconnectLocation).isEnabled());
    EXPECT_FALSE(popUp(PopUp::autoconnectProtocol).isEnabled());
}

TEST_F(GeneralPaneTest, TurningAutoconnectOnWithTheProxyMovesOffADoubleVPNLocation) {
    settora->update([](settora::Settora& s) {
        s.setIsAutoconnectEnabled(false);
        s.setAutoconnectProtocolString("udp");
        s.setAutoconnectLocation(std::string(Fixtures::doubleFRDE));
    });
    load();
    EXPECT_EQ(popUp(PopUp::autoconnectLocation).currentText(), "Double VPN - Double FR-DE");
    // The pop-ups are disabled while autoconnect is off: code picks the proxy, as the saved
    // selection a person made before turning it off would be.
    popUp(PopUp::autoconnectProtocol)
        .setCurrentIndex(popUp(PopUp::autoconnectProtocol).findText(name(ConnectionProtocol::sws)));
    // QComboBox keeps its activated signal for a user's choice, so the selection above did not
    // raise it. Turning the box on is expected to leave sws stored in place of udp, and Berlin in
    // place of the double location.
    click(pane().check(Check::autoconnect));

    EXPECT_TRUE(settora->isAutoconnectEnabled());
    EXPECT_EQ(settora->autoconnectProtocolString(), std::optional<std::string>("sws"));
    EXPECT_EQ(settora->autoconnectLocation(), std::optional<std::string>(Fixtures::berlin));
    EXPECT_EQ(popUp(PopUp::autoconnectLocation).currentText(), "Germany - Berlin");
    // An index of -1 means the double location has left the list, not just that it is no longer
    // selected.
    EXPECT_EQ(popUp(PopUp::autoconnectLocation).findText("Double VPN - Double FR-DE"), -1);
    // The protocol and the location change too, but the click reports a single event.
    EXPECT_EQ(recorder->events(), std::vector<CoreEvent>{CoreEvent::toggleAutoconnect(true)});
}

TEST_F(GeneralPaneTest, ChoosingTheStoredProtocolSendsNothingAnotherSendsBeforeTheWrite) {
    load();
    ASSERT_EQ(popUp(PopUp::protocol).currentText(), name(ConnectionProtocol::udp));
    // choose() emits activated itself, so the action runs even though the index does not change.
    choose(popUp(PopUp::protocol), name(ConnectionProtocol::udp));
    for (const auto& line : recorder->take()) EXPECT_EQ(line.rfind("event", 0), std::string::npos) << line;

    choose(popUp(PopUp::protocol), name(ConnectionProtocol::wg));
    EXPECT_EQ(recorder->events(),
              std::vector{CoreEvent::clickProtocolChange(name(ConnectionProtocol::wg).toStdString(),
                                                         CoreEvent::Source::window)});
    const Lines lines = recorder->take();
    ASSERT_GE(lines.size(), 2u);
    // The line form matches with an empty name, so it does not show which protocol was chosen. The
    // events() check above covers the name.
    EXPECT_EQ(lines[0], eventLine(CoreEvent::clickProtocolChange("", CoreEvent::Source::window)));
    EXPECT_EQ(lines[1].rfind("write", 0), 0u) << lines[1];
    EXPECT_EQ(settora->connectionProtocolString(), std::optional<std::string>("wg"));
    // Queued interface work runs first, to show that a later refresh does not move the pop-up off
    // the new protocol.
    testbed_desktop::drainUi();
    EXPECT_EQ(popUp(PopUp::protocol).currentText(), name(ConnectionProtocol::wg));

    // A header is no protocol: choosing it changes nothing.
    choose(popUp(PopUp::protocol), localized("protocol.vpn.title"));
    // The recorder sees writes as well as events, so an empty list means wg is still the stored
    // protocol.
    EXPECT_TRUE(recorder->take().empty());
}

TEST_F(GeneralPaneTest, ProcessingDisablesOnlyTheProtocolPopUp) {
    // With autoconnect off its two pop-ups would be disabled anyway, and the test could not tell
    // that processing leaves them alone.
    settora->setIsAutoconnectEnabled(true);
    const auto controller = load();
    controller->setProcessing(true);
    EXPECT_FALSE(popUp(PopUp::protocol).isEnabled());
    EXPECT_TRUE(popUp(PopUp::autoconnectLocation).isEnabled());
    EXPECT_TRUE(popUp(PopUp::autoconnectProtocol).isEnabled());
    for (const Check check : {Check::startup, Check::notifications, Check::autoconnect}) {
        EXPECT_TRUE(pane().check(check).isEnabled());
    }
    // A reload sets the controls up again but must not lift the processing state; only
    // setProcessing(false) does.
    controller->reload();
    EXPECT_FALSE(popUp(PopUp::protocol).isEnabled());
    controller->setProcessing(false);
    EXPECT_TRUE(popUp(PopUp::protocol).isEnabled());
}

// Nothing stored: the location pop-up is not blank but shows the optimal location it stands for.
TEST_F(GeneralPaneTest, WithoutAStoredAutoconnectLocationThePopUpShowsTheOptimalOne) {
    load();
    auto& locations = popUp(PopUp::autoconnectLocation);
    ASSERT_EQ(locations.currentIndex(), -1);
    // grab() renders the widget, so the cell title is read after a paint. The optimal title is
    // display only: no item is selected.
    locations.grab();
    EXPECT_EQ(locations.cell().title, localized("locations.optimal_location"));
    EXPECT_FALSE(settora->autoconnectLocation().has_value()) << "showing it stores nothing";
}

TEST_F(GeneralPaneTest, UnknownStoredValuesLeaveThePopUpsWithoutAChoice) {
    settora->update([](settora::Settora& s) {
        // Neither value matches an item, and the optimal flag is off so that it cannot supply a
        // location instead.
        s.setConnectionProtocolString("carrier-pigeon");
        s.setAutoconnectLocation(std::string("r.gone"));
        s.setAutoconnectToOptimal(false);
    });
    load();
    EXPECT_EQ(popUp(PopUp::protocol).currentIndex(), -1);
    EXPECT_EQ(popUp(PopUp::autoconnectLocation).currentIndex(), -1);
    // Shows the list was filled, so the missing choice comes from the unknown identifier and not
    // from an empty pop-up.
    EXPECT_GT(popUp(PopUp::autoconnectLocation).count(), 3);

    click(pane().check(Check::autoconnect));
    EXPECT_TRUE(settora->isAutoconnectEnabled());
    // An unknown location is kept as it is, unlike the double location that the proxy replaces
    // with Berlin.
    EXPECT_EQ(settora->autoconnectLocation(), std::optional<std::string>("r.gone"));
    EXPECT_EQ(popUp(PopUp::autoconnectLocation).currentIndex(), -1);
}

TEST_F(GeneralPaneTest, WithoutAViewModelTheControlsAreDisabledAndActionsIgnored) {
    const auto controller = load(false);
    for (const Check check : {Check::startup, Check::notifications, Check::autoconnect}) {
        EXPECT_FALSE(pane().check(check).isEnabled());
    }
    for (const PopUp which : {PopUp::protocol, PopUp::autoconnectLocation, PopUp::autoconnectProtocol}) {
        EXPECT_FALSE(popUp(which).isEnabled());
    }
    // With a view model this call enables the protocol pop-up; without one it must not.
    controller->setProcessing(false);
    EXPECT_FALSE(popUp(PopUp::protocol).isEnabled());
    // The actions are called directly because disabled controls take no clicks.
    controller->startupAction();
    controller->autoconnectAction();
    controller->reload();
    EXPECT_TRUE(recorder->take().empty());
}

TEST_F(GeneralPaneTest, AReloadBeforeTheViewLoadsDoesNothingAndTheLoadReloads) {
    auto controller = provide<GeneralPreferencesViewController>(Storyboard::preferences);
    controller->setViewModel(makeViewModel());
    controller->reload();
    // Stored after the early reload, so the box can be on only if loading the view reads the
    // settings again.
    settora->setShouldLaunchOnStartup(true);
    widget = loadView(controller);
    EXPECT_TRUE(isOn(shown<GeneralPreferencesWidget>().check(Check::startup)));
}

}  // namespace
