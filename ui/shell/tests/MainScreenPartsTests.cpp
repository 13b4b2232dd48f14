/*
 * Checks widgets of the main screen by state, geometry and rendered pixels, with animations driven
 * by a virtual clock. InfoViewTest holds one info view in a window and stops its endless pulses
 * before it lets the clock run out; the location button tests build their own window and clock.
 * Layers are read in two ways: model() gives the values set, and presentation() the values at the
 * present point of an animation. Layer coordinates run upwards and widget coordinates downwards,
 * so positions are converted before they are compared.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QTest>
#include <chrono>
#include <cmath>
#include <numbers>

#include "facetta/ButtonCells.h"
#include "facetta/Environment.h"
#include "facetta/GradientViews.h"
#include "facetta/HoverButton.h"
#include "facetta/InfoView.h"
#include "facetta/Localized.h"
#include "facetta/LocationButton.h"
#include "facetta/Palette.h"
#include "facetta/PulseAnimator.h"
#include "facetta/QualityView.h"
#include "facetta_testing/EnvironmentRestorer.h"
#include "facetta_testing/GalleryPictures.h"
#include "platform/animation/Layer.h"
#include "platform/dispatch/ScopedVirtualClock.h"
#include "testbed/ScopedHome.h"
#include "testbed_desktop/PixelProbe.h"
#include "testbed_desktop/WaitForUi.h"

namespace {

using namespace std::chrono_literals;
using facetta::InfoView;
using facetta::ScreenState;

// A flag of that size in points, drawn at pixel ratio 4.
QImage flagOf(int width, int height) {
    // A flag of 64 by 48 points gets 256 by 192 pixels; the ratio set next makes Qt take it as 64
    // by 48 again.
    QImage image(width * 4, height * 4, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(4);
    image.fill(Qt::red);
    return image;
}

class InfoViewTest : public ::testing::Test {
protected:
    InfoViewTest() {
        // The last argument turns support links off, which hides the details button. It is set
        // before the view is built.
        facetta::Environment::configure("tavrin.test", "", "", "", false);
        view = new InfoView(&window);
        window.resize(400, 200);
        view->resize(400, 200);
    }
    ~InfoViewTest() override {
        view->indicatorPulsator().stop();
        view->killSwitchPulsator().stop();
        window.hide();
        // Every finite animation ends while the test's clock is installed.
        clock.advance(10s);
        testbed_desktop::drainUi();
    }
    facetta_testing::EnvironmentRestorer environment;
    // Declared ahead of the window, so it is destroyed after it: the window and its view go while
    // the clock their animations run on still exists.
    platform::ScopedVirtualClock clock;
    QWidget window;
    InfoView* view = nullptr;
};

TEST_F(InfoViewTest, EachStateSetsTextPulseAndIndicator) {
    EXPECT_EQ(view->statusLabel().text(), facetta::localized("application_screen.vpn_state.off"))
        << "off before any";
    window.show();
    testbed_desktop::drainUi();
    EXPECT_TRUE(view->statusIndicator().isVertical);
    EXPECT_TRUE(view->detailsButton().isHidden()) << "details only with support links";
    for (const auto state :
         {ScreenState::on, ScreenState::off, ScreenState::enabling, ScreenState::disabling}) {
        view->apply(state);
        const auto style = facetta::infoStateStyle(state);
        EXPECT_EQ(view->statusLabel().text(), facetta::localized(style.textKey));
        // Guards against the key itself being shown in place of a translation.
        EXPECT_NE(view->statusLabel().text(),
                  QString::fromLatin1(style.textKey.data(), style.textKey.size()));
        EXPECT_EQ(view->indicatorPulsator().pulseColor, style.start);
        EXPECT_EQ(view->statusIndicator().borderColor, style.start);
        EXPECT_EQ(view->statusIndicator().theme().startColor, style.start);
        EXPECT_EQ(view->statusIndicator().theme().endColor, style.end);
        EXPECT_TRUE(view->indicatorPulsator().animationLayer()->isAnimating());
        // Vertical, y up: the start colour at the bottom, the end colour at the top.
        const QImage picture = view->statusIndicator().grab().toImage();
        const int middle = picture.width() / 2;
        // The samples lie two pixels in from the top and bottom edges, where the gradient is close
        // to its end colours but not fully there, hence the tolerance of 40.
        const QColor top = testbed_desktop::pixelAt(picture, middle, 2);
        const QColor bottom = testbed_desktop::pixelAt(picture, middle, picture.height() - 3);
        EXPECT_TRUE(testbed_desktop::nearColor(top, style.end, 40)) << testbed_desktop::rgbaText(top);
        EXPECT_TRUE(testbed_desktop::nearColor(bottom, style.start, 40)) << testbed_desktop::rgbaText(bottom);
    }
    EXPECT_NE(facetta::infoStateStyle(ScreenState::on), facetta::infoStateStyle(ScreenState::off));
    EXPECT_EQ(facetta::infoStateStyle(ScreenState::enabling).start,
              facetta::infoStateStyle(ScreenState::disabling).start);
}

TEST_F(InfoViewTest, KillSwitchCitySubtitleAndQuality) {
    window.show();
    view->setupKillSwitch(true);
    // isVisible() is true only when the window is shown too, which is why the test shows it first.
    EXPECT_TRUE(view->killSwitchStack().isVisible());
    EXPECT_TRUE(view->killSwitchPulsator().animationLayer()->isAnimating());
    view->setupKillSwitch(false);
    EXPECT_FALSE(view->killSwitchStack().isVisible());
    EXPECT_FALSE(view->killSwitchPulsator().animationLayer()->isAnimating());

    view->setupLocation("Germany", flagOf(64, 48), std::nullopt);
    EXPECT_EQ(view->countryLabel().text(), "Germany");
    EXPECT_FALSE(view->cityLabel().isVisible());
    view->setupLocation("Germany", flagOf(64, 48), QString("Berlin"));
    EXPECT_TRUE(view->cityLabel().isVisible());
    EXPECT_EQ(view->cityLabel().text(), "Berlin");

    view->setupQuality(nullptr, false);
    EXPECT_TRUE(view->qualityView().isVisible());
    view->setupQuality(nullptr, true);
    EXPECT_FALSE(view->qualityView().isVisible()) << "hiding wins";

    int locations = 0;
    int details = 0;
    view->on(InfoView::Action::location, [&] { ++locations; });
    // The weights tell the handlers apart: 10 would mean only the earlier ran, 11 both, 1 only the
    // later.
    view->on(InfoView::Action::details, [&] { details += 10; });
    view->on(InfoView::Action::details, [&] { ++details; });
    QTest::mouseClick(&view->locationButton(), Qt::LeftButton);
    // Called directly because this fixture hides the details button, so there is nothing to click.
    view->detailsClick();
    EXPECT_EQ(locations, 1);
    EXPECT_EQ(details, 1) << "the later registration replaced the earlier";
}

// The "Details" and "Change" pills hold their titles with room above and below.
TEST_F(InfoViewTest, PillsAreTallerThanTheirTitles) {
    window.show();
    testbed_desktop::drainUi();
    for (const facetta::HoverButton* pill : {&view->detailsButton(), &view->locationButton()}) {
        // A font 16 high, for example, asks for a pill of at least 24.
        EXPECT_GE(pill->height(), QFontMetrics(pill->font()).height() + 8) << pill->text().toStdString();
    }
}

// The state line's texts sit on the window's blue, light or dark: each must read at both ends of it.
// The address, which can be selected, stands on the baseline of its plain caption. Neither text
// has descenders, so its ink ends on its baseline.
TEST_F(InfoViewTest, TheAddressSharesItsCaptionsBaseline) {
    testbed::ScopedHome home;
    facetta_testing::ScopedInterfaceFont font;
    // The fixture's own view was built before this font was in place, so a second one is made.
    auto* shown = new InfoView(&window);
    shown->resize(400, 200);
    // Over the window's blue, where the white texts read.
    QPalette ground = shown->palette();
    ground.setColor(QPalette::Window, facetta::Palette::applicationBackgroundEndColor());
    shown->setPalette(ground);
    shown->setupIP("203.0.113.24");
    window.show();
    testbed_desktop::drainUi();
    QLabel* caption = nullptr;
    for (auto* label : shown->findChildren<QLabel*>()) {
        if (label->text() == facetta::localized("application_screen.ip_title")) caption = label;
    }
    ASSERT_TRUE(caption);
    const QImage picture = facetta_testing::pictureAt2x(*shown);
    const auto lowest = [&](const QLabel& label) {
        // The picture has two pixels to a point, so the label's place and size double: a label at
        // (10, 20) of 50 by 16 is searched at (20, 40) over 100 by 32.
        const QRect area(label.mapTo(shown, QPoint()) * 2, label.size() * 2);
        // The area's corner pixel serves as the background against which ink is told apart.
        return testbed_desktop::lowestInk(picture, area,
                                          testbed_desktop::pixelAt(picture, area.left(), area.top()));
    };
    const auto captionBaseline = lowest(*caption);
    const auto addressBaseline = lowest(shown->ipTextField());
    ASSERT_TRUE(captionBaseline && addressBaseline);
    // One pixel here is half a point.
    EXPECT_NEAR(*addressBaseline, *captionBaseline, 1);
    // The fixture's destructor stops only the pulses of its own view.
    shown->indicatorPulsator().stop();
    shown->killSwitchPulsator().stop();
}

TEST_F(InfoViewTest, StateLineTextsReadOnTheBlue) {
    view->setupKillSwitch(true);
    // The stack must hold exactly one label, since front() is taken as the kill switch text.
    const auto labels = view->killSwitchStack().findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 1);
    for (const QLabel* label : {labels.front(), &view->statusLabel()}) {
        const QColor text = label->palette().color(QPalette::WindowText);
        for (const QColor& ground : {facetta::Palette::applicationBackgroundStartColor(),
                                     facetta::Palette::applicationBackgroundEndColor()}) {
            // Each of the two texts is measured against both ends of the gradient, so the weakest
            // of four pairs decides.
            EXPECT_GE(testbed_desktop::contrast(text, ground), 2.5)
                << label->text().toStdString() << ": " << testbed_desktop::rgbaText(text);
        }
    }
}

// In the drawer's 40-point tab, with its arrow 2 above the bottom, the arrow keeps clear of a flag.
TEST(LocationButtonTest, TheArrowKeepsClearOfTheFlag) {
    platform::ScopedVirtualClock clock;
    QWidget window;
    auto* button = new facetta::LocationButton(&window);
    button->resize(40, 40);
    button->setMargin(2);
    button->setupLocationImage(flagOf(64, 48));
    window.show();
    testbed_desktop::drainUi();
    const QRectF flag = button->cell().imageRect(QRectF(button->rect()));
    const auto& arrow = button->arrowLayer()->model();
    // The position is the arrow's centre, measured from the bottom. With an arrow 6 high standing
    // 2 above the bottom, say, the centre is at 5 and the top lies at 40 - (5 + 3) = 32 from the
    // button's top; the flag must end there or higher.
    const double arrowTop = button->height() - (arrow.position.y() + arrow.bounds.height() / 2);  // y down
    EXPECT_LE(flag.bottom(), arrowTop) << "flag " << flag.bottom() << ", arrow " << arrowTop;
    // The same arrow would end at 32 + 6 = 38, which is 40 - 2; the 1e-9 allows for rounding.
    EXPECT_GE(arrowTop + arrow.bounds.height(), button->height() - 2 - 1e-9);
}

TEST(LocationButtonTest, ImageArrowAndTurn) {
    platform::ScopedVirtualClock clock;
    QWidget window;
    auto* button = new facetta::LocationButton(&window);
    button->resize(60, 60);
    button->setupLocationImage(flagOf(64, 48));
    // The image is fitted to a width of 23 and keeps its proportions: 23 * 48 / 64 = 17.25.
    EXPECT_EQ(button->image().deviceIndependentSize(), QSizeF(23, 17.25));
    button->setMargin(10);
    window.show();
    testbed_desktop::drainUi();
    const auto& arrow = *button->arrowLayer();
    const double arrowHeight = arrow.model().bounds.height();
    EXPECT_GT(arrowHeight, 0);
    EXPECT_DOUBLE_EQ(arrow.model().position.y() - arrowHeight / 2, 10) << "10 above the bottom (y up)";
    EXPECT_DOUBLE_EQ(arrow.model().position.x(), 30);
    // The cell carries the same margin with its sign turned: 10 becomes -10.
    EXPECT_DOUBLE_EQ(button->cellAs<facetta::InsetableButtonCell>()->imageYInset, -10);

    button->setEnabled(false);
    EXPECT_DOUBLE_EQ(button->arrowAlpha(), 0.5);
    button->setEnabled(true);
    EXPECT_DOUBLE_EQ(button->arrowAlpha(), 1.0);

    button->setExpanded(true);
    // Caught partway: the turn must be neither at its start nor at its end, so it cannot have
    // jumped.
    clock.advance(100ms);
    const double midway = arrow.presentation().transform.rotation;
    EXPECT_GT(std::abs(midway), 0.1);
    EXPECT_LT(std::abs(midway), std::numbers::pi - 0.1);
    // 100 + 150 = 250 ms, by which the half turn must be complete. The sign is left open here and
    // tested right to left below.
    clock.advance(150ms);
    testbed_desktop::drainUi();
    EXPECT_NEAR(std::abs(arrow.presentation().transform.rotation), std::numbers::pi, 1e-6);
    button->setExpanded(false);
    clock.advance(300ms);
    testbed_desktop::drainUi();
    EXPECT_NEAR(arrow.presentation().transform.rotation, 0, 1e-6);

    // Right to left the arrow turns the other way.
    qApp->setLayoutDirection(Qt::RightToLeft);
    button->setExpanded(true);
    clock.advance(100ms);
    // No std::abs here: the sign is the point.
    EXPECT_LT(arrow.presentation().transform.rotation, -0.1);
    clock.advance(150ms);
    EXPECT_NEAR(arrow.presentation().transform.rotation, -std::numbers::pi, 1e-6);
    // The direction belongs to the application, so later tests would otherwise be laid out right
    // to left.
    qApp->setLayoutDirection(Qt::LeftToRight);
}

}  // namespace
