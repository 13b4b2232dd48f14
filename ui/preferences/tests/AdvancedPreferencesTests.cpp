/*
 * Exercises the advanced preferences pane through its widget, controller and network store
 * together. The behaviour cases set up networks or settings, load the pane, work its controls and
 * compare the settings, recorded events, store and shown rows. Store changes reach the table
 * through the main queue, so the cases drain the UI before they expect new rows. Other cases paint
 * into images to measure colours and text baselines, and two suites outside the fixture check the
 * row selection and the network signs alone.
 */
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QItemSelectionModel>
#include <QPainter>
#include <QScrollBar>
#include <QTableView>
#include <thread>

#include "PaneControls.h"
#include "PanesFixture.h"
#include "WLANStorageTestSupport.h"
#include "facetta/AdvancedPreferencesViewController.h"
#include "facetta/AdvancedPreferencesWidget.h"
#include "facetta/AppearancePalette.h"
#include "facetta/CustomPopUpButton.h"
#include "facetta/Images.h"
#include "facetta/KnownNetworkDelegate.h"
#include "facetta/KnownNetworksModel.h"
#include "facetta/Palette.h"
#include "facetta/ThinScrollBar.h"
#include "facetta/WiFiRuleTitles.h"
#include "facetta_testing/GalleryPictures.h"
#include "platform/desktop/Appearance.h"
#include "skyvet/WiFiRecord.h"
#include "testbed/ScopedHome.h"
#include "testbed_desktop/PixelProbe.h"
#include "testbed_desktop/ScopedLayoutDirection.h"
#include "testbed_desktop/WaitForUi.h"

namespace {

using namespace facetta;
using namespace panes_test;
using skyvet::WiFiRule;
using RulePopUp = AdvancedPreferencesView::RulePopUp;
using Names = std::vector<std::string>;

// Adds this pane's helpers to the shared fixture. storedNames reads the store and shownNames reads
// the table's model, so a case can tell a change that was made from one that is already displayed.
class AdvancedPaneTest : public PanesTest {
protected:
    std::shared_ptr<AdvancedPreferencesViewController> load(bool withViewModel = true) {
        return loadPane<AdvancedPreferencesViewController>(withViewModel);
    }
    AdvancedPreferencesWidget& pane() const { return shown<AdvancedPreferencesWidget>(); }
    void selectRows(std::initializer_list<int> rows) {
        auto& table = pane().table();
        // Clearing first makes the given rows the whole selection, since the Select flag only adds
        // to what is there.
        table.clearSelection();
        for (const int row : rows) {
            table.selectionModel()->select(pane().model().index(row, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }
    Names storedNames() const {
        Names names;
        for (const auto& record : storage->records()) names.push_back(record->name());
        return names;
    }
    Names shownNames() const {
        Names names;
        auto& model = pane().model();
        for (int row = 0; row < model.rowCount(); ++row) names.push_back(model.record(row)->name());
        return names;
    }
};

TEST_F(AdvancedPaneTest, ProtectionOffDisablesTheRulesTheTableAndRemovalAndClearsTheSelection) {
    addNetwork("home", true, WiFiRule::connect);
    addNetwork("cafe", false, WiFiRule::ask);
    load();
    ASSERT_TRUE(isOn(pane().protectionSwitch()));
    ASSERT_EQ(pane().model().rowCount(), 2);
    ASSERT_TRUE(pane().rowPopUp(1));
    EXPECT_EQ(pane().rowPopUp(0)->currentText(), title(WiFiRule::connect));
    EXPECT_EQ(pane().rowPopUp(1)->currentText(), title(WiFiRule::ask));
    // Gives the later check for an empty selection something to lose.
    selectRows({1});

    click(pane().protectionSwitch());
    EXPECT_FALSE(settora->isWLANProtectionEnabled());
    EXPECT_EQ(recorder->events(), std::vector{CoreEvent::toggleWiFiPtotection(false)});
    EXPECT_FALSE(pane().rulePopUp(RulePopUp::secured).isEnabled());
    EXPECT_FALSE(pane().rulePopUp(RulePopUp::unsecured).isEnabled());
    EXPECT_FALSE(pane().table().isEnabled());
    EXPECT_FALSE(pane().removeButton().isEnabled());
    // The row keeps its pop-up while protection is off; only its enabled state changes. The
    // assertion stops the case before a null pop-up is followed.
    ASSERT_TRUE(pane().rowPopUp(0));
    EXPECT_FALSE(pane().rowPopUp(0)->isEnabled());
    EXPECT_TRUE(pane().table().selectionModel()->selectedRows().isEmpty());
    // The switch has to stay usable, or protection could not be turned on again.
    EXPECT_TRUE(pane().protectionSwitch().isEnabled());

    click(pane().protectionSwitch());
    EXPECT_TRUE(pane().table().isEnabled());
    EXPECT_TRUE(pane().rowPopUp(0)->isEnabled());
}

TEST_F(AdvancedPaneTest, DefaultRulesAreStoredWithTheirEventEvenWhenUnchanged) {
    settora->update([](settora::Settora& s) {
        s.setSecuredWiFiRuleString("connect");
        // No rule has this raw value, so the unsecured pop-up must fall back to ask.
        s.setUnsecuredWiFiRuleString("teleport");
    });
    load();
    EXPECT_EQ(pane().rulePopUp(RulePopUp::secured).currentText(), title(WiFiRule::connect));
    EXPECT_EQ(pane().rulePopUp(RulePopUp::unsecured).currentText(), title(WiFiRule::ask));
    // The four are connect, disconnect, skip and ask; unlike the new network prompt, this list has
    // no heading item.
    EXPECT_EQ(pane().rulePopUp(RulePopUp::secured).count(), 4);

    // Picks the item already shown. A handler tied to index changes would stay silent here, and
    // the first expected event would be missing.
    choose(pane().rulePopUp(RulePopUp::secured), title(WiFiRule::connect));
    choose(pane().rulePopUp(RulePopUp::unsecured), title(WiFiRule::disconnect));
    EXPECT_EQ(recorder->events(), (std::vector{CoreEvent::secureRuleChange("connect"),
                                               CoreEvent::unsecureRuleChange("disconnect")}));
    EXPECT_EQ(settora->unsecuredWiFiRuleString(), std::optional<std::string>("disconnect"));
}

TEST_F(AdvancedPaneTest, ARowsPopUpChangesTheRuleOfThatRowsNetwork) {
    addNetwork("home", true, WiFiRule::connect);
    addNetwork("cafe", false, WiFiRule::ask);
    load();
    choose(*pane().rowPopUp(1), title(WiFiRule::disconnect));
    EXPECT_EQ(storage->records()[1]->rule(), WiFiRule::disconnect);
    EXPECT_EQ(storage->records()[0]->rule(), WiFiRule::connect);
    // The core events cover the default rules; a change to one network's own rule sends none.
    EXPECT_TRUE(recorder->events().empty());
    // The store has the new rule at once, while the model and the pop-up are checked after the
    // main queue has run.
    testbed_desktop::drainUi();
    EXPECT_EQ(pane().model().index(1, KnownNetworksModel::action).data().toString(),
              title(WiFiRule::disconnect));
    EXPECT_EQ(pane().rowPopUp(1)->currentText(), title(WiFiRule::disconnect));
}

TEST_F(AdvancedPaneTest, RemovingForgetsTheSelectedRowsNetworksInOneChangeEvenAfterTheStoreMovedOn) {
    for (const char* name : {"home", "cafe", "office", "airport", "library"})
        addNetwork(name, true, WiFiRule::skip);
    load();
    // Rows 0, 2 and 4 are home, office and library.
    selectRows({0, 2, 4});
    // Observing starts after the networks are added, so the notices hold only the two deletions
    // that follow.
    auto notices = std::make_shared<skyvet_test::RecordingStorageObserver>();
    storage->addObserver(notices);
    // A network is forgotten elsewhere; the table has not heard of it yet.
    storage->deleteRecord(*storage->records()[1]);
    // The table still shows five rows, so office is row 2 on screen but index 1 in the store.
    // Removing by row number would forget airport in its place.
    QTest::mouseClick(&pane().removeButton(), Qt::LeftButton);
    // One notice for the deletion made elsewhere and one for the button, though the button removes
    // three networks.
    ASSERT_EQ(notices->notices().size(), 2u);
    // Home, office and library, where the store has them now.
    EXPECT_EQ(notices->notices()[1].removals, (std::vector{0, 1, 3}));
    EXPECT_EQ(storedNames(), Names{"airport"});
    testbed_desktop::drainUi();
    EXPECT_EQ(shownNames(), Names{"airport"});
}

TEST_F(AdvancedPaneTest, AWorkerThreadNoticeReachesTheTableOnlyOnTheGuiThreadAndOnlyOnceLoaded) {
    addNetwork("home", true, WiFiRule::skip);
    auto controller = provide<AdvancedPreferencesViewController>(Storyboard::preferences);
    controller->setViewModel(makeViewModel());
    // Joining before going on means the store already holds the change, so what remains open is
    // when the table hears of it.
    std::thread([&] { addNetwork("cafe", false, WiFiRule::ask); }).join();
    testbed_desktop::drainUi();  // not loaded: nothing to show, nothing fails

    widget = loadView(controller);
    // Loading reads the store as it stands, so cafe is shown although its notice came before there
    // was a table.
    EXPECT_EQ(shownNames(), (Names{"home", "cafe"}));
    std::thread([&] { addNetwork("office", true, WiFiRule::skip); }).join();
    EXPECT_EQ(shownNames(), (Names{"home", "cafe"})) << "no change before the main queue runs";
    testbed_desktop::drainUi();
    EXPECT_EQ(shownNames(), (Names{"home", "cafe", "office"}));
    EXPECT_TRUE(pane().rowPopUp(2));

    // Two changes before the table hears of the first: a network joins, another is forgotten.
    QAbstractItemModelTester tester(&pane().model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The table shows home, cafe and office. The store gains library and then loses home at index
    // 0 before the queue runs, so the model catches up with both at once. The model tester aborts
    // on inconsistent row signals along the way.
    std::thread([&] {
        addNetwork("library", false, WiFiRule::ask);
        storage->deleteRecord(*storage->records()[0]);
    }).join();
    testbed_desktop::drainUi();
    EXPECT_EQ(shownNames(), (Names{"cafe", "office", "library"}));
    EXPECT_EQ(pane().rowPopUp(2)->currentText(), title(WiFiRule::ask));
}

TEST_F(AdvancedPaneTest, WithoutAViewModelTheControlsAreDisabled) {
    const auto controller = load(false);
    EXPECT_FALSE(pane().protectionSwitch().isEnabled());
    EXPECT_FALSE(pane().table().isEnabled());
    EXPECT_FALSE(pane().removeButton().isEnabled());
    // Called directly, because disabled controls would not pass a click on. Both calls must do
    // nothing without a view model.
    controller->toggleEnabled();
    controller->removeSelected();
    EXPECT_TRUE(recorder->take().empty());
}

// In light the style's scroll bar is near white: over the table it must keep to the table's blue.
TEST_F(AdvancedPaneTest, TheTablesScrollBarKeepsToItsBlueInLight) {
    const QPalette original = QApplication::palette();
    // Only the scheme changes: the highlight colour is carried over from the palette in use.
    QApplication::setPalette(
        applicationPalette(platform::ColorScheme::light, original.color(QPalette::Highlight)));
    load();
    // This case adds no networks, so the bar has to be forced on for there to be something to
    // grab.
    pane().table().setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    testbed_desktop::drainUi();
    const QImage picture = pane().table().verticalScrollBar()->grab().toImage();
    // The palette belongs to the whole application. It is put back before the first assertion,
    // which could leave the case early and pass the light palette on to later ones.
    QApplication::setPalette(original);
    ASSERT_FALSE(picture.isNull());
    // Averages each channel over the whole bar, so the track and the handle count by the area they
    // cover.
    double red = 0, green = 0, blue = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QColor pixel = picture.pixelColor(x, y);
            red += pixel.redF();
            green += pixel.greenF();
            blue += pixel.blueF();
        }
    }
    // Not zero, as a null picture has been ruled out above.
    const double count = picture.width() * picture.height();
    const QColor mean = QColor::fromRgbF(red / count, green / count, blue / count);
    // The style's own bar, a near-white strip, stands at 4.2 from the table's blue; its blues below 3.
    EXPECT_LT(testbed_desktop::contrast(mean, Palette::wlanTableBackgroundColor()), 3.0)
        << testbed_desktop::rgbaText(mean);
}

// The names keep what the longest rule leaves them, and a few rows show no scroll bar; the bar
// that shows for many rows is the kit's slim one.
TEST_F(AdvancedPaneTest, NamesTakeTheRoomTheRulesLeaveAndTheBarShowsOnlyWhenNeeded) {
    addNetwork("Café Überall guest network 5 GHz", false, WiFiRule::ask);
    addNetwork("home", true, WiFiRule::connect);
    addNetwork("office", true, WiFiRule::disconnect);
    load();
    auto& table = pane().table();
    EXPECT_EQ(table.columnWidth(KnownNetworksModel::action), KnownNetworkDelegate::ruleColumnWidth());
    // The pane's 248 points less the longest rule: some 110 for the names, where a fixed rule column
    // and a stock bar beside three rows left them 93 (five or six letters).
    EXPECT_GE(table.columnWidth(KnownNetworksModel::networkName), 104);
    // Together the two columns fill the viewport to within one point, so no idle strip is left
    // beside the rules.
    EXPECT_GE(table.columnWidth(KnownNetworksModel::networkName) + KnownNetworkDelegate::ruleColumnWidth(),
              table.viewport()->width() - 1);
    EXPECT_FALSE(table.verticalScrollBar()->isVisible());
    // Thirty more networks make 33 rows. The wait ends as soon as the model holds more than 30,
    // and the drain after it lets the remaining rows and the layout settle.
    for (int row = 0; row < 30; ++row) addNetwork("network " + std::to_string(row), true, WiFiRule::ask);
    testbed_desktop::waitForUi([&] { return pane().model().rowCount() > 30; });
    testbed_desktop::drainUi();
    EXPECT_TRUE(table.verticalScrollBar()->isVisible());
    EXPECT_LE(table.verticalScrollBar()->width(), kThinScrollBarWidth);
}

// Each rule's title fits its row's pop-up whole, and the network's name stands on the baseline of
// the rule beside it, in either direction. Neither text has descenders, so its ink ends on its baseline.
TEST_F(AdvancedPaneTest, RulesFitTheirPopUpsAndNamesShareTheirBaseline) {
    testbed::ScopedHome home;
    facetta_testing::ScopedInterfaceFont font;
    addNetwork("HOME", true, WiFiRule::disconnect);
    for (const auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(direction == Qt::RightToLeft ? "right to left" : "left to right");
        const testbed_desktop::ScopedLayoutDirection scoped(direction);
        // Loaded once the direction is set, so the pane is built in that direction. The network
        // was added before the loop and is there for both passes.
        load();
        CustomPopUpButton* popUp = pane().rowPopUp(0);
        ASSERT_TRUE(popUp);
        // The room the cell gives its title, against which every rule is measured, not only the
        // one shown.
        const QRectF titleRect = popUp->cell().titleRect(QRectF(popUp->rect()));
        const QFontMetricsF metrics(popUp->font());
        for (const auto& rule : wifiRuleTitles())
            EXPECT_GE(titleRect.width(), metrics.horizontalAdvance(rule)) << rule.toStdString();

        auto& table = pane().table();
        const QImage picture = facetta_testing::pictureAt2x(*widget);
        // Maps a rectangle from a child widget to the pane, as the picture shows the whole pane.
        // Name and rule then share one coordinate system and their heights can be compared.
        const auto inPicture = [&](const QWidget& from, const QRectF& rect) {
            return QRectF(from.mapTo(widget.get(), rect.topLeft().toPoint()), rect.size());
        };
        // The picture has two pixels to a point. The far corner is one less because QRect includes
        // its last pixel: 10 to 20 points becomes pixels 20 to 39.
        const auto pixels = [](const QRectF& rect) {
            return QRect(QPoint(qRound(rect.left() * 2), qRound(rect.top() * 2)),
                         QPoint(qRound(rect.right() * 2) - 1, qRound(rect.bottom() * 2) - 1));
        };
        // The name's cell without its sign; the rule's title within the pop-up's fill.
        const QRectF nameCell = inPicture(*table.viewport(), table.visualRect(pane().model().index(0, 0)));
        // The sign takes 32 points at the leading edge, which is the right one in right to left. A
        // cell 120 points wide leaves 88 for the name.
        const QRectF nameArea =
            direction == Qt::RightToLeft ? nameCell.adjusted(0, 0, -32, 0) : nameCell.adjusted(32, 0, 0, 0);
        // One point is cut from the pop-up's top and bottom so that its edge is not taken for ink.
        const QRectF ruleArea =
            inPicture(*popUp, titleRect).intersected(inPicture(*popUp, popUp->rect().adjusted(0, 1, 0, -1)));
        // The ground is sampled near the top of each area, away from the baseline. Name and rule
        // need one each, as the name stands on the table's row and the rule on the pop-up's fill.
        const QColor nameGround =
            testbed_desktop::pixelAt(picture, pixels(nameArea).left() + 1, pixels(nameArea).top() + 2);
        const QColor ruleGround =
            testbed_desktop::pixelAt(picture, pixels(ruleArea).center().x(), pixels(ruleArea).top() + 1);
        const auto name = testbed_desktop::lowestInk(picture, pixels(nameArea), nameGround);
        const auto rule = testbed_desktop::lowestInk(picture, pixels(ruleArea), ruleGround);
        // An area without ink gives no value, and comparing would then follow an empty optional.
        ASSERT_TRUE(name && rule);
        // The tolerance is one pixel of the doubled picture, half a point.
        EXPECT_NEAR(*name, *rule, 1);
        // Drops the pane while its layout direction is still in force; the next pass loads a new
        // one.
        widget.reset();
    }
}

TEST(KnownNetworkSelection, AnInsetRoundedRectanglePalerWhileTheWindowIsInactive) {
    // The inset is 2 points at the sides and 1 at top and bottom: 200 - 4 = 196 wide and 26 - 2 =
    // 24 high, starting at (2, 27).
    EXPECT_EQ(knownNetworkSelectionRect(QRectF(0, 26, 200, 26)), QRectF(2, 27, 196, 24));
    const QColor active = knownNetworkSelectionColor(true);
    const QColor inactive = knownNetworkSelectionColor(false);
    EXPECT_NEAR(active.alphaF(), 1.0, 1e-3);
    EXPECT_NEAR(inactive.alphaF(), 0.5, 1e-3);
    // rgb() reports a colour as opaque, so this compares the hue alone and leaves out the
    // differing alphas.
    EXPECT_EQ(active.rgb(), inactive.rgb());

    // The probe: the inset leaves the row's edge unpainted, the middle takes the colour.
    KnownNetworkDelegate delegate({});
    KnownNetworksModel model;
    auto record = skyvet::WiFiRecord::create("home");
    record->setName("home");
    model.reset({record});
    QImage picture(200, 26, QImage::Format_ARGB32_Premultiplied);
    for (const bool windowActive : {true, false}) {
        // Black adds nothing to a blend, so the half-transparent selection must come out at half
        // of each active channel.
        picture.fill(Qt::black);
        QPainter painter(&picture);
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 200, 26);
        option.state = QStyle::State_Selected | QStyle::State_Enabled;
        if (windowActive) option.state |= QStyle::State_Active;
        delegate.paint(&painter, option, model.index(0, KnownNetworksModel::action));
        // Ended by hand because the pixels are read while the painter is still in scope.
        painter.end();
        // x = 0 lies within the 2 point side inset and, on the next line, y = 0 within the 1 point
        // top inset, so both keep the black ground. The point (100, 13) is well inside the fill,
        // clear of the rounded corners.
        EXPECT_EQ(picture.pixelColor(0, 13), QColor(Qt::black));
        EXPECT_EQ(picture.pixelColor(100, 0), QColor(Qt::black));
        const QColor middle = picture.pixelColor(100, 13);
        const QColor expected =
            windowActive ? active
                         : QColor::fromRgbF(active.redF() * 0.5, active.greenF() * 0.5, active.blueF() * 0.5);
        // The tolerance of 2 allows for rounding when the premultiplied image blends the colour.
        EXPECT_NEAR(middle.red(), expected.red(), 2) << windowActive;
        EXPECT_NEAR(middle.blue(), expected.blue(), 2) << windowActive;
    }
}

}  // namespace

namespace {

TEST(KnownNetworkSigns, BothShipWithTheInterface) {
    for (const char* sign : {"secureNetwork", "unsecureNetwork"}) {
        const auto image = facetta::Images::named(sign);
        ASSERT_TRUE(image) << sign;
        // Dividing by the pixel ratio gives the size in points, so a 32 pixel picture at ratio 2
        // passes as well as a 16 pixel one at ratio 1.
        EXPECT_EQ(image->size() / image->devicePixelRatio(), QSize(16, 16)) << sign;
    }
}

}  // namespace
