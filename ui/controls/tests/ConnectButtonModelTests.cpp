/*
 * Checks the values behind the connect button: the state of its rotating arc, its outlines, its
 * colours and its pressed shape. Each result comes from a static function and depends on the
 * arguments, so no widget, clock or event loop is needed. The expected numbers are written out in
 * tables or as small sums, mostly for a button of 200 by 200.
 */
#include <gtest/gtest.h>

#include "facetta/ConnectButtonModel.h"
#include "facetta/Palette.h"
#include "pantrel/Geometry.h"

namespace {

using facetta::ConnectButtonModel;
using facetta::Palette;
using facetta::RotationAnimationState;
using facetta::ScreenState;

// The rows follow one pattern: an enabling or disabling screen turns the rotation on whatever it
// was before. Once the screen has settled on or off, a running rotation goes to disabling, one
// already disabling stays so, and one that is off stays off.
TEST(ConnectButtonModel, RotationTable) {
    struct Case {
        RotationAnimationState from;
        ScreenState state;
        RotationAnimationState to;
    };
    using R = RotationAnimationState;
    const Case cases[] = {
        {.from = R::off, .state = ScreenState::enabling, .to = R::on},
        {.from = R::off, .state = ScreenState::disabling, .to = R::on},
        {.from = R::on, .state = ScreenState::enabling, .to = R::on},
        {.from = R::on, .state = ScreenState::on, .to = R::disabling},
        {.from = R::on, .state = ScreenState::off, .to = R::disabling},
        {.from = R::disabling, .state = ScreenState::disabling, .to = R::on},
        {.from = R::disabling, .state = ScreenState::off, .to = R::disabling},
        {.from = R::off, .state = ScreenState::on, .to = R::off},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ConnectButtonModel::rotationAfterAnimatedChange(c.from, c.state), c.to)
            << static_cast<int>(c.from) << " " << static_cast<int>(c.state);
    }
    // A button is busy while its screen is changing or while its rotation is still running out, so
    // a screen that is already off counts as busy until the rotation is off too.
    EXPECT_FALSE(ConnectButtonModel::isBusy(ScreenState::on, R::off));
    EXPECT_TRUE(ConnectButtonModel::isBusy(ScreenState::off, R::disabling));
    EXPECT_TRUE(ConnectButtonModel::isBusy(ScreenState::enabling, R::off));
}

// The paths are given in the coordinates of their own frames with y counting upwards. The symbol
// frame is 120 wide, which puts its middle at 60, 60.
TEST(ConnectButtonModel, GeometryOfA200PointButton) {
    const auto g = ConnectButtonModel::geometry(QRectF(0, 0, 200, 200));
    EXPECT_EQ(g.symbolRect, QRectF(40, 40, 120, 120));
    EXPECT_EQ(g.line.frame, g.symbolRect);
    // The bar runs from the middle up to 9.984 below the top.
    EXPECT_EQ(g.line.path.elementAt(0), QPointF(60, 60));
    // The end of the bar: 120 - 9.984 = 110.016.
    EXPECT_NEAR(g.line.path.elementAt(1).y, 120 - 9.984, 1e-9);
    // The ring: radius 45 about a centre 5.016 below the middle, open at the top.
    const QRectF ring = g.ring.path.boundingRect();
    EXPECT_NEAR(ring.width(), 90, 1e-6);
    EXPECT_NEAR(ring.center().x(), 60, 1e-6);
    EXPECT_NEAR(ring.center().y(), 60 - 5.016, 1e-6);
    // The ring's centre lies at 60 - 5.016 = 54.984, so its top is at 54.984 + 45 = 99.984.
    EXPECT_NEAR(g.ring.path.pointAtPercent(0).y(), 60 - 5.016 + 45, 1e-6) << "starts on top";
    EXPECT_LT(g.ring.path.pointAtPercent(0.25).x(), 60) << "counter-clockwise, y up";
    // The rotation frame is 120 - 5.016 = 114.984 wide and centred in the symbol frame: 40 + 5.016
    // / 2 = 42.508. Its lower edge stays on that frame's, at 40.
    EXPECT_NEAR(g.rotation.frame.x(), 42.508, 1e-9);
    EXPECT_EQ(g.rotation.frame.y(), 40);
    EXPECT_NEAR(g.rotation.frame.width(), 114.984, 1e-9);
    EXPECT_NEAR(g.rotation.frame.height(), 114.984, 1e-9);
    EXPECT_NEAR(g.rotation.path.pointAtPercent(0).y(), 60 - 5.016 - 45, 1e-6) << "the arc starts at the bottom";
    EXPECT_EQ(g.bigCircle.frame, QRectF(0, 0, 200, 200));
    // A circle of 150 centred in the 200 square leaves 25 on each side.
    EXPECT_EQ(g.bigCircle.path.boundingRect(), QRectF(25, 25, 150, 150));
}

// In the light scheme the state's colour goes to the symbol and the thin ring and there is no
// glow. In the dark the symbol is white, the colour moves to the glow and the ring has no stroke.
// The ring's opacity depends on the state alone.
TEST(ConnectButtonModel, AppearanceByStateAndScheme) {
    struct Case {
        ScreenState state;
        QColor symbol;
        double ringOpacity;
    };
    const Case cases[] = {
        {.state = ScreenState::on, .symbol = Palette::powerEnabledColor(), .ringOpacity = 1.0},
        {.state = ScreenState::off, .symbol = Palette::powerDisabledColor(), .ringOpacity = 0.2},
        {.state = ScreenState::enabling, .symbol = Palette::powerConnectingColor(), .ringOpacity = 0.5},
        {.state = ScreenState::disabling, .symbol = Palette::powerDisconnectingColor(), .ringOpacity = 0.5},
    };
    for (const auto& c : cases) {
        const auto light = ConnectButtonModel::appearance(c.state, false);
        EXPECT_EQ(light.strokeColor, c.symbol);
        EXPECT_EQ(light.bigCircleStroke, c.symbol);
        EXPECT_FALSE(light.glow);
        EXPECT_EQ(light.bigCircleOpacity, c.ringOpacity);
        const auto dark = ConnectButtonModel::appearance(c.state, true);
        EXPECT_EQ(dark.strokeColor, QColor(Qt::white));
        EXPECT_EQ(dark.glow, c.symbol);
        EXPECT_FALSE(dark.bigCircleStroke) << "no thin ring in the dark";
        EXPECT_EQ(dark.bigCircleOpacity, c.ringOpacity);
    }
}

TEST(ConnectButtonModel, BackgroundColoursPlainOnAndPressed) {
    const std::vector<QColor> plain{Palette::vpnButtonBackgroundStartColor(), Palette::vpnButtonBackgroundEndColor()};
    EXPECT_EQ(ConnectButtonModel::backgroundColors(ScreenState::off, false), plain);
    EXPECT_EQ(ConnectButtonModel::backgroundColors(ScreenState::enabling, false), plain);
    const std::vector<QColor> on{Palette::vpnButtonEnabledBackgroundStartColor(),
                                 Palette::vpnButtonEnabledBackgroundCenterColor(),
                                 Palette::vpnButtonEnabledBackgroundEndColor()};
    EXPECT_EQ(ConnectButtonModel::backgroundColors(ScreenState::on, false), on);
    // Pressing lightens the first colour and darkens the other two, each by 0.1, in the order
    // start, centre, end.
    const auto pressed = ConnectButtonModel::backgroundColors(ScreenState::on, true);
    ASSERT_EQ(pressed.size(), 3u);
    EXPECT_EQ(pressed[0], pantrel::highlight(on[0], 0.1));
    EXPECT_EQ(pressed[1], pantrel::shadow(on[1], 0.1));
    EXPECT_EQ(pressed[2], pantrel::shadow(on[2], 0.1));
    // Checks the direction independently of the helper, which the lines above use on their
    // expected side.
    EXPECT_LT(pressed[2].lightness(), on[2].lightness());
    EXPECT_EQ(ConnectButtonModel::pulseColors(ScreenState::on).first, Palette::pulseEnabledStartColor());
    EXPECT_EQ(ConnectButtonModel::pulseColors(ScreenState::disabling).second, Palette::pulseEndColor());
}

// A press shortens the bar and the ring and shrinks the disc to 98 percent. The drawn part of the
// ring goes from 0.1 to 0.9 to 0.15 to 0.85, so the gap grows by the same amount at both ends and
// stays centred at the top, where the path starts.
TEST(ConnectButtonModel, PressValues) {
    const auto pressed = ConnectButtonModel::pressValues(true);
    EXPECT_EQ(pressed.barStrokeStart, 0.2);
    EXPECT_EQ(pressed.ringStrokeStart, 0.15);
    // Compared as doubles with a tolerance of a few last digits, as a value such as 1 - 0.15
    // needn't equal the literal bit for bit.
    EXPECT_DOUBLE_EQ(pressed.ringStrokeEnd, 0.85);
    EXPECT_EQ(pressed.discFactor, 0.98);
    const auto released = ConnectButtonModel::pressValues(false);
    EXPECT_EQ(released.barStrokeStart, 0);
    EXPECT_EQ(released.ringStrokeStart, 0.1);
    EXPECT_DOUBLE_EQ(released.ringStrokeEnd, 0.9);
    EXPECT_EQ(released.discFactor, 1.0);
}

}  // namespace
