#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLabel>
#include <chrono>

#include "PaneControls.h"
#include "PanesFixture.h"
#include "facetta/Configuration.h"
#include "facetta/PrivacyPreferencesViewController.h"
#include "facetta/PrivacyPreferencesWidget.h"
#include "facetta_testing/GalleryPictures.h"
#include "platform/dispatch/ScopedVirtualClock.h"
#include "settora/AdblockStatus.h"
#include "testbed/ScopedHome.h"
#include "testbed_desktop/PixelProbe.h"
#include "testbed_desktop/ScopedLayoutDirection.h"

namespace {

using namespace facetta;
using namespace panes_test;
using namespace std::chrono_literals;
using Control = PrivacyPreferencesView::Control;
using Feature = Configuration::Features;
using Lines = std::vector<std::string>;

constexpr Control kAllControls[] = {Control::blockAds, Control::blockMaliciousWebsites,
                                    Control::blockTracking, Control::killSwitch, Control::passLAN};
constexpr Control kBlockingBoxes[] = {Control::blockAds, Control::blockMaliciousWebsites,
                                      Control::blockTracking};

class PrivacyPaneTest : public PanesTest {
protected:
    PrivacyPaneTest() { Configuration::setup({Feature::killswitch, Feature::antitracking}); }
    ~PrivacyPaneTest() override { Configuration::setup({}); }

    std::shared_ptr<PrivacyPreferencesViewController> load(bool withViewModel = true) {
        return loadPane<PrivacyPreferencesViewController>(withViewModel);
    }
    PrivacyPreferencesWidget& pane() const { return shown<PrivacyPreferencesWidget>(); }
    Checkbox& box(Control control) const { return pane().control(control); }
    bool rowShown(Control control) const { return !pane().row(control).isHidden(); }
    void setKillSwitch(bool enabled, bool passLAN) {
        settora->update([&](settora::Settora& s) {
            s.setAutoenableKillSwitch(enabled);
            s.setShouldPassLAN(passLAN);
        });
    }
};

TEST_F(PrivacyPaneTest, TheFeaturesDecideTheControlsTheNoteAndWhatTheAdsBoxWrites) {
    struct Case {
        const char* name;
        std::vector<Feature> features;
        std::vector<Control> shownRows;
        bool note;
        // After a click on the ads box with every flag stored off: (ads, malicious, tracking).
        std::optional<std::array<bool, 3>> written;
    };
    const Case cases[] = {
        {"none", {}, {}, false, std::nullopt},
        {"kill switch", {Feature::killswitch}, {Control::killSwitch}, false, std::nullopt},
        {"tracking",
         {Feature::antitracking},
         {Control::blockAds, Control::blockMaliciousWebsites, Control::blockTracking},
         false,
         std::array{true, false, false}},
        {"pure web", {Feature::openVPNPureWeb}, {Control::blockAds}, true, std::array{true, true, true}},
        {"both",
         {Feature::antitracking, Feature::openVPNPureWeb},
         {Control::blockAds, Control::blockMaliciousWebsites, Control::blockTracking},
         true,
         std::array{true, true, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Configuration::setup(c.features);
        settora->setAdblockStatus({});
        setKillSwitch(false, false);
        load();
        for (const Control control : kAllControls) {
            // The LAN row shows only under a kill switch that is on.
            const bool expected = std::ranges::find(c.shownRows, control) != c.shownRows.end();
            EXPECT_EQ(rowShown(control), expected) << static_cast<int>(control);
        }
        EXPECT_EQ(!pane().restrictionNote().isHidden(), c.note);
        if (!c.written) continue;
        click(box(Control::blockAds));
        const auto status = settora->adblockStatus();
        EXPECT_EQ((std::array{status.isAdblockEnabled, status.isMaliciousWebsitesBlockEnabled,
                              status.isTrackingBlockEnabled}),
                  *c.written);
        EXPECT_EQ(recorder->events(),
                  std::vector{CoreEvent::toggleAdblock((*c.written)[1], (*c.written)[2], (*c.written)[0])});
        widget.reset();
        viewModel.reset();
    }
}

// The LAN switch is indented under the kill switch from the reading side: the left left to right,
// the right right to left.
TEST_F(PrivacyPaneTest, TheLANRowIsIndentedFromTheLeadingEdge) {
    setKillSwitch(true, false);
    for (const auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        QGuiApplication::setLayoutDirection(direction);
        load();
        ASSERT_TRUE(rowShown(Control::passLAN));
        const QRect killSwitch(box(Control::killSwitch).mapTo(&pane(), QPoint()),
                               box(Control::killSwitch).size());
        const QRect lan(box(Control::passLAN).mapTo(&pane(), QPoint()), box(Control::passLAN).size());
        if (direction == Qt::LeftToRight) {
            EXPECT_EQ(lan.left() - killSwitch.left(), 24);
            EXPECT_EQ(lan.right(), killSwitch.right());
        } else {
            EXPECT_EQ(killSwitch.right() - lan.right(), 24);
            EXPECT_EQ(lan.left(), killSwitch.left());
        }
        widget.reset();
        viewModel.reset();
    }
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}

// Right to left, the pane's Latin texts (title and descriptions) keep to the right, beside the
// boxes they belong to, rather than to their own left.
TEST_F(PrivacyPaneTest, RightToLeftTheTextsKeepToTheReadingSide) {
    testbed::ScopedHome home;
    facetta_testing::ScopedInterfaceFont font;
    setKillSwitch(true, false);
    const testbed_desktop::ScopedLayoutDirection rightToLeft(Qt::RightToLeft);
    load();
    const QImage picture = facetta_testing::pictureAt2x(pane());
    const QColor ground = testbed_desktop::pixelAt(picture, 4, 4);
    const auto labels = pane().findChildren<QLabel*>();
    EXPECT_GE(labels.size(), 6);
    for (const QLabel* label : labels) {
        if (!label->isVisible() || label->text().isEmpty() ||
            label->parentWidget() == &pane().restrictionNote())
            continue;
        SCOPED_TRACE(label->text().toStdString());
        const QRect area(label->mapTo(&pane(), QPoint()) * 2, label->size() * 2);
        const auto rightmost = testbed_desktop::rightmostInk(picture, area, ground);
        ASSERT_TRUE(rightmost);
        EXPECT_GE(*rightmost, area.right() - 6);
    }
}

TEST_F(PrivacyPaneTest, TheLANSwitchAloneIsWrittenWithoutAnEvent) {
    setKillSwitch(true, false);
    load();
    ASSERT_TRUE(rowShown(Control::passLAN));
    click(box(Control::passLAN));
    EXPECT_EQ(recorder->take(), (Lines{"write shouldPassLAN"}));
    EXPECT_TRUE(settora->shouldPassLAN());
    EXPECT_TRUE(settora->autoenableKillSwitch());
}

TEST_F(PrivacyPaneTest, TurningTheKillSwitchOffHidesTheLANRowInOneWriteWithTheSwitchHeldMeanwhile) {
    setKillSwitch(true, true);
    load();
    platform::ScopedVirtualClock clock;
    click(box(Control::killSwitch));
    EXPECT_EQ(recorder->take(),
              (Lines{eventLine(CoreEvent::toggleKillSwitch(false, CoreEvent::Source::window)),
                     "write autoenableKillSwitch"}));
    EXPECT_FALSE(settora->autoenableKillSwitch());
    EXPECT_TRUE(settora->shouldPassLAN());
    testbed_desktop::drainUi();
    EXPECT_FALSE(box(Control::killSwitch).isEnabled());
    ASSERT_TRUE(pane().lanRowSnapshot());
    EXPECT_TRUE(rowShown(Control::passLAN)) << "the row keeps its place while it shrinks";
    clock.advance(150ms);
    testbed_desktop::drainUi();
    EXPECT_FALSE(box(Control::killSwitch).isEnabled());
    EXPECT_LT(pane().lanRowSnapshot()->presentation().transform.scaleX, 1.0);
    clock.advance(60ms);
    testbed_desktop::drainUi();
    EXPECT_TRUE(box(Control::killSwitch).isEnabled());
    EXPECT_FALSE(rowShown(Control::passLAN));
    EXPECT_FALSE(pane().lanRowSnapshot());
    EXPECT_EQ(recorder->events(), std::vector<CoreEvent>{});

    // And back on: the row grows in again.
    click(box(Control::killSwitch));
    EXPECT_EQ(recorder->events(), std::vector{CoreEvent::toggleKillSwitch(true, CoreEvent::Source::window)});
    EXPECT_TRUE(rowShown(Control::passLAN));
    clock.advance(210ms);
    testbed_desktop::drainUi();
    EXPECT_TRUE(rowShown(Control::passLAN));
    EXPECT_TRUE(box(Control::killSwitch).isEnabled());
}

TEST_F(PrivacyPaneTest, TheProxyDisablesEverySwitchAnotherProtocolEnablesThemEvenWhileBusy) {
    setKillSwitch(true, false);
    const auto controller = load();
    const auto enabled = [&](Control control) { return box(control).isEnabled(); };
    viewModel->setConnectionProtocol(tessary::ConnectionProtocol::sws);
    testbed_desktop::drainUi();
    ASSERT_TRUE(controller->isProxySelected());
    for (const Control control : kAllControls) EXPECT_FALSE(enabled(control)) << static_cast<int>(control);

    controller->setProcessing(true);
    viewModel->setConnectionProtocol(tessary::ConnectionProtocol::wg);
    testbed_desktop::drainUi();
    for (const Control control : kAllControls) EXPECT_TRUE(enabled(control)) << static_cast<int>(control);

    controller->setProcessing(true);
    for (const Control control : kBlockingBoxes) EXPECT_FALSE(enabled(control)) << static_cast<int>(control);
    EXPECT_TRUE(enabled(Control::killSwitch));
    EXPECT_TRUE(enabled(Control::passLAN));
    controller->setProcessing(false);
    for (const Control control : kAllControls) EXPECT_TRUE(enabled(control)) << static_cast<int>(control);
}

// A disabled box dims its title; its description dims with it, so that the row reads as one.
TEST_F(PrivacyPaneTest, WithTheProxyChosenEachDescriptionDimsWithItsTitle) {
    testbed::ScopedHome home;
    facetta_testing::ScopedInterfaceFont font;
    setKillSwitch(true, false);
    load();
    // The strongest contrast of the row's title and of its description with the pane's ground.
    const auto contrasts = [&](Control control) {
        const QImage picture = facetta_testing::pictureAt2x(pane());
        const QColor ground = testbed_desktop::pixelAt(picture, 4, 4);
        const auto area = [&](const QWidget& part, const QRect& rect) {
            return QRect(part.mapTo(&pane(), rect.topLeft()) * 2, rect.size() * 2);
        };
        const Checkbox& check = box(control);
        const QRect titleRect = check.cell().titleRect(QRectF(check.rect())).toAlignedRect();
        const auto* description = pane().row(control).findChild<QLabel*>();
        return std::pair{
            testbed_desktop::strongestContrast(picture, area(check, titleRect), ground),
            testbed_desktop::strongestContrast(picture, area(*description, description->rect()), ground)};
    };
    const auto [title, description] = contrasts(Control::killSwitch);
    viewModel->setConnectionProtocol(tessary::ConnectionProtocol::sws);
    testbed_desktop::drainUi();
    for (const Control control : kAllControls) {
        SCOPED_TRACE(static_cast<int>(control));
        const auto [dimmedTitle, dimmedDescription] = contrasts(control);
        EXPECT_LT(dimmedTitle, title * 0.75);
        EXPECT_LT(dimmedDescription, description * 0.75);
        EXPECT_LE(dimmedDescription, dimmedTitle);
    }
}

TEST_F(PrivacyPaneTest, TheProxyChosenWhileTheLANRowMovesKeepsTheKillSwitchDisabled) {
    setKillSwitch(true, false);
    const auto controller = load();
    platform::ScopedVirtualClock clock;
    click(box(Control::killSwitch));
    clock.advance(100ms);
    viewModel->setConnectionProtocol(tessary::ConnectionProtocol::sws);
    testbed_desktop::drainUi();
    clock.advance(150ms);
    testbed_desktop::drainUi();
    EXPECT_FALSE(pane().lanRowSnapshot());
    EXPECT_FALSE(box(Control::killSwitch).isEnabled());
}

TEST_F(PrivacyPaneTest, StatesEqualToTheStoredOnesAreWrittenWithoutAnEvent) {
    settora->setAdblockStatus({.isAdblockEnabled = true});
    setKillSwitch(true, false);
    const auto controller = load();
    controller->adBlockStatusAction();
    controller->killSwitchStatusAction();
    const Lines lines = recorder->take();
    for (const auto& line : lines) EXPECT_EQ(line.rfind("event", 0), std::string::npos) << line;
    EXPECT_EQ(settora->adblockStatus().isAdblockEnabled, true);
}

TEST_F(PrivacyPaneTest, WithoutAViewModelEverySwitchIsDisabled) {
    const auto controller = load(false);
    for (const Control control : kAllControls)
        EXPECT_FALSE(box(control).isEnabled()) << static_cast<int>(control);
    controller->setIsProxySelected(false);
    controller->setProcessing(false);
    for (const Control control : kAllControls)
        EXPECT_FALSE(box(control).isEnabled()) << static_cast<int>(control);
    controller->adBlockStatusAction();
    controller->killSwitchStatusAction();
    EXPECT_TRUE(recorder->take().empty());
}

}  // namespace
