/*
 * Drives the connect button through state changes, presses and appearance switches and reads back
 * what its layers show. The button animates its power symbol and a turning arc; the background
 * view, linked to it by setPulse, runs the breathing and the disc. Most tests show the window
 * once, hide it again and then move a virtual clock in small steps, which lets them look between
 * the steps of a chained animation. The appearance is shared by the whole process, so tests that
 * switch it end by setting light again.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <algorithm>
#include <chrono>
#include <memory>

#include "facetta/ConnectButtonModel.h"
#include "facetta/Palette.h"
#include "facetta/VPNButton.h"
#include "facetta/VPNButtonBackgroundView.h"
#include "platform/desktop/Appearance.h"
#include "platform/dispatch/ScopedVirtualClock.h"
#include "testbed_desktop/PixelProbe.h"
#include "testbed_desktop/WaitForUi.h"

namespace {

using namespace std::chrono_literals;
using facetta::Palette;
using facetta::RotationAnimationState;
using facetta::ScreenState;
using State = facetta::PulseLayerContainer::AnimationState;

// Reads the value as it stands at the current time, with animations applied. std::get throws when
// the key path holds another type, and that fails the test.
double number(const platform::Layer& layer, std::string_view keyPath) {
    return std::get<double>(layer.presentationValue(keyPath));
}

QColor color(const platform::Layer& layer, std::string_view keyPath) {
    return std::get<QColor>(layer.presentationValue(keyPath));
}

bool hidden(const platform::Layer& layer) { return layer.presentation().hidden; }

// Both widgets are children of the window, and the background is created first, so it lies beneath
// the button. They share a centre: 50 + 200 / 2 = 150 is also half of 300. The clock is declared
// before the widgets, so it outlives them.
class ConnectButton : public ::testing::Test {
protected:
    ConnectButton() {
        platform::Appearance::shared().set(platform::ColorScheme::light);
        window_.resize(300, 300);
        background_->setGeometry(0, 0, 300, 300);
        button_->setGeometry(50, 50, 200, 200);
        button_->setPulse(background_);
    }

    // Shown once (the layers exist from then on), then hidden, so that no step paints: the tests
    // read presentation values, and the animations end on the timer service's clock.
    void show() {
        window_.show();
        testbed_desktop::drainUi();
        window_.hide();
    }

    // Moves virtual time in small steps, running what became due at each, so chained steps keep
    // their times.
    void advance(std::chrono::milliseconds by) {
        for (auto left = by; left > 0ms; left -= 5ms) {
            clock_.advance(std::min(left, 5ms));
            testbed_desktop::drainUi();
        }
    }

    void mouse(QEvent::Type type, QPointF position, Qt::MouseButtons buttons) {
        // The position is in the button's coordinates and may lie outside its 200 × 200, since
        // sendEvent hands the event straight to the button and returns once it was handled. The
        // buttons argument is what is still held after the event: none for a release.
        QMouseEvent event(type, position, button_->mapToGlobal(position), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(button_, &event);
    }

    State breathing() { return background_->pulseContainer().state(); }

    platform::ScopedVirtualClock clock_;
    QWidget window_;
    facetta::VPNButtonBackgroundView* background_ = new facetta::VPNButtonBackgroundView(&window_);
    facetta::VPNButton* button_ = new facetta::VPNButton(&window_);
};

// Reaching on does not cut the arc off. On arrives at 1.0 s, the turn goes on past 3.2 s, the
// breathing stops between 3.300 and 3.320 s, and by 3.62 s the symbol is whole again and the
// rotation state is off.
TEST_F(ConnectButton, EnablingThenOnFinishesTheTurnThenRestoresTheSymbol) {
    show();
    button_->animateTo(ScreenState::enabling);
    EXPECT_EQ(button_->rorationAnimationState(), RotationAnimationState::on);
    EXPECT_EQ(breathing(), State::running);
    advance(1000ms);
    EXPECT_TRUE(hidden(*button_->powerLineLayer())) << "the arc turns";
    EXPECT_EQ(number(*button_->powerRotationLayer(), "opacity"), 1.0);
    button_->animateTo(ScreenState::on);
    EXPECT_EQ(button_->rorationAnimationState(), RotationAnimationState::disabling);
    EXPECT_EQ(breathing(), State::stopping);
    advance(2200ms);  // 3.2 s: the turn begun at 0.25 s still runs
    EXPECT_TRUE(hidden(*button_->powerLineLayer()));
    advance(100ms);  // 3.3 s
    EXPECT_EQ(breathing(), State::stopping);
    advance(20ms);  // past 3.315 s
    EXPECT_EQ(breathing(), State::stopped);
    advance(300ms);
    EXPECT_EQ(button_->rorationAnimationState(), RotationAnimationState::off);
    EXPECT_FALSE(hidden(*button_->powerLineLayer()));
    EXPECT_EQ(number(*button_->powerLineLayer(), "strokeStart"), 0.0);
    EXPECT_NEAR(number(*button_->powerCircleLayer(), "strokeStart"), 0.1, 1e-9);
    EXPECT_NEAR(number(*button_->powerCircleLayer(), "strokeEnd"), 0.9, 1e-9);
    EXPECT_EQ(number(*button_->powerRotationLayer(), "opacity"), 0.0);
    EXPECT_TRUE(testbed_desktop::nearColor(color(*button_->powerCircleLayer(), "strokeColor"), Palette::powerEnabledColor()));
}

// The requests at 0.5 and 1.0 s both fall within the first turn, so the off between them must
// leave no trace in the arc. The check comes at 0.5 + 0.5 + 3.0 = 4.0 s, when the arc has gone on
// into another turn.
TEST_F(ConnectButton, ChangesWithinOneTurnNeverStopTheArc) {
    show();
    button_->animateTo(ScreenState::enabling);
    advance(500ms);
    button_->animateTo(ScreenState::off);
    advance(500ms);
    button_->animateTo(ScreenState::enabling);
    advance(3000ms);
    EXPECT_EQ(button_->rorationAnimationState(), RotationAnimationState::on);
    EXPECT_TRUE(hidden(*button_->powerLineLayer()));
    EXPECT_NE(button_->powerRotationLayer()->animation("rotate"), nullptr) << "a second turn runs";
}

// The new request arrives while the symbol is being restored. The rotation state reads on at once,
// but the restore is left to finish before the symbol collapses again; at 3.35 + 0.4 = 3.75 s the
// arc turns.
TEST_F(ConnectButton, AStartDuringTheRestoreRotatesAgainAfterIt) {
    show();
    button_->animateTo(ScreenState::enabling);
    advance(1000ms);
    button_->animateTo(ScreenState::on);
    advance(2350ms);  // 3.35 s: the symbol is coming back
    EXPECT_FALSE(hidden(*button_->powerLineLayer()));
    button_->animateTo(ScreenState::disabling);
    EXPECT_EQ(button_->rorationAnimationState(), RotationAnimationState::on);
    advance(400ms);  // the restore ended at 3.6 s, the symbol collapsed again
    EXPECT_EQ(button_->rorationAnimationState(), RotationAnimationState::on);
    EXPECT_TRUE(hidden(*button_->powerLineLayer()));
    EXPECT_NE(button_->powerRotationLayer()->animation("rotate"), nullptr);
}

TEST_F(ConnectButton, TheStateShownAddsNothing) {
    show();
    button_->applyState(ScreenState::on);
    // Lets anything that applyState started run out, so that an animation found below can only
    // come from animateTo.
    advance(1000ms);
    ASSERT_FALSE(button_->canvas().root()->isAnimating());
    button_->animateTo(ScreenState::on);
    EXPECT_FALSE(button_->canvas().root()->isAnimating());
    EXPECT_EQ(breathing(), State::stopped);
}

// The first show draws the recorded state directly: the connecting colour appears, but neither the
// arc nor the breathing starts, although the state is enabling.
TEST_F(ConnectButton, BeforeTheFirstShowAStateIsOnlyRecorded) {
    button_->animateTo(ScreenState::enabling);
    EXPECT_EQ(button_->lastState(), ScreenState::enabling);
    show();
    advance(500ms);
    EXPECT_EQ(button_->rorationAnimationState(), RotationAnimationState::off);
    EXPECT_FALSE(hidden(*button_->powerLineLayer()));
    EXPECT_TRUE(testbed_desktop::nearColor(color(*button_->powerCircleLayer(), "strokeColor"), Palette::powerConnectingColor()));
    EXPECT_EQ(breathing(), State::stopped);
}

TEST_F(ConnectButton, PressShortensTheStrokesAndShrinksTheDisc) {
    show();
    advance(500ms);
    const QPointF inside(100, 100);
    mouse(QEvent::MouseButtonPress, inside, Qt::LeftButton);
    advance(200ms);
    // 200 ms after the press, compared with rest: the bar's start goes from 0 to 0.2, the ring
    // from 0.1–0.9 to 0.15–0.85, and the disc's scale from 1 to 0.98. The disc belongs to the
    // background view, so this also exercises the link made by setPulse.
    EXPECT_NEAR(number(*button_->powerLineLayer(), "strokeStart"), 0.2, 1e-9);
    EXPECT_NEAR(number(*button_->powerCircleLayer(), "strokeStart"), 0.15, 1e-9);
    EXPECT_NEAR(number(*button_->powerCircleLayer(), "strokeEnd"), 0.85, 1e-9);
    EXPECT_NEAR(number(*background_->pulseContainer().circle(), "transform.scale.xy"), 0.98, 1e-9);
    mouse(QEvent::MouseButtonRelease, inside, Qt::NoButton);
    advance(200ms);
    EXPECT_NEAR(number(*button_->powerLineLayer(), "strokeStart"), 0.2, 1e-9) << "kept until the state changes";

    mouse(QEvent::MouseButtonPress, inside, Qt::LeftButton);
    // (260, 260) is outside the 200 × 200 button. Leaving it with the mouse held brings the
    // strokes and the disc back to rest, unlike a release inside, which keeps the shortened
    // strokes.
    mouse(QEvent::MouseMove, QPointF(260, 260), Qt::LeftButton);
    advance(200ms);
    EXPECT_EQ(number(*button_->powerLineLayer(), "strokeStart"), 0.0) << "dragged out";
    EXPECT_NEAR(number(*button_->powerCircleLayer(), "strokeStart"), 0.1, 1e-9);
    EXPECT_NEAR(number(*button_->powerCircleLayer(), "strokeEnd"), 0.9, 1e-9);
    EXPECT_NEAR(number(*background_->pulseContainer().circle(), "transform.scale.xy"), 1.0, 1e-9);
    mouse(QEvent::MouseButtonRelease, QPointF(260, 260), Qt::NoButton);
}

TEST_F(ConnectButton, PressWhileConnectingChangesOnlyTheColours) {
    show();
    button_->animateTo(ScreenState::enabling);
    advance(500ms);
    mouse(QEvent::MouseButtonPress, QPointF(100, 100), Qt::LeftButton);
    // Looked up before the clock moves, while an animation just added is still listed. The face's
    // colours get one; the strokes and the disc get none, so the press does not disturb the
    // transition that is running.
    EXPECT_NE(button_->backgroundLayer()->animation("colors"), nullptr);
    EXPECT_EQ(button_->powerLineLayer()->animation("line"), nullptr);
    EXPECT_EQ(button_->powerCircleLayer()->animation("circle"), nullptr);
    EXPECT_EQ(background_->pulseContainer().circle()->animation("higlight"), nullptr);
    advance(200ms);
    const auto colors = std::get<std::vector<QColor>>(button_->backgroundLayer()->presentationValue("colors"));
    EXPECT_EQ(colors, facetta::ConnectButtonModel::backgroundColors(ScreenState::enabling, true));
    mouse(QEvent::MouseButtonRelease, QPointF(100, 100), Qt::NoButton);
}

// Counts the paints a widget receives.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        // False passes the event on to the widget, so counting does not suppress the paint.
        return false;
    }
};

// Pressing and clicking paint nothing while the events are handled (the layers have not changed
// yet, and every sibling beneath would be painted again with the button): the click goes on at
// once, and the pressed look is painted on the next pass.
TEST_F(ConnectButton, PressAndClickPaintOnTheNextPassNotWhileHandled) {
    // The fixture's show() is not used, because a hidden window receives no paint events; this one
    // stays visible until the end.
    window_.show();
    testbed_desktop::drainUi();
    PaintCounter counter;
    button_->installEventFilter(&counter);
    int clicks = 0;
    QObject::connect(button_, &QAbstractButton::clicked, [&] { ++clicks; });
    const QPointF inside(100, 100);
    const std::pair<QEvent::Type, Qt::MouseButtons> steps[] = {{QEvent::MouseButtonPress, Qt::LeftButton},
                                                               {QEvent::MouseButtonRelease, Qt::NoButton}};
    for (const auto& [type, buttons] : steps) {
        // Starts from zero at each step, so paints from the previous drain do not count against
        // this event.
        counter.paints = 0;
        mouse(type, inside, buttons);
        EXPECT_EQ(counter.paints, 0) << type;
        // Updates must not be left switched off, or the paint expected on the next pass would not
        // come.
        EXPECT_TRUE(button_->updatesEnabled()) << type;
        testbed_desktop::drainUi();
        EXPECT_GT(counter.paints, 0) << type;
    }
    EXPECT_EQ(clicks, 1);
    window_.hide();
}

TEST_F(ConnectButton, DarkGlowsWhiteWithoutTheThinRingLightTakesTheStateColour) {
    struct Case {
        platform::ColorScheme scheme;
        QColor stroke;
        double glow;
        QColor thinRing;
    };
    // In dark the state's colour moves from the stroke into the glow around a white bar, and the
    // thin ring vanishes. In light the bar and the thin ring carry the colour and there is no
    // glow.
    const Case cases[] = {
        {.scheme = platform::ColorScheme::dark, .stroke = Qt::white, .glow = 1.0, .thinRing = Qt::transparent},
        {.scheme = platform::ColorScheme::light, .stroke = Palette::powerEnabledColor(), .glow = 0.0,
         .thinRing = Palette::powerEnabledColor()},
    };
    show();
    for (const auto& c : cases) {
        platform::Appearance::shared().set(c.scheme);
        // In the second round the button already has this state; the new scheme's colours must
        // show all the same.
        button_->applyState(ScreenState::on);
        advance(500ms);
        const auto line = button_->powerLineLayer()->presentation();
        EXPECT_TRUE(testbed_desktop::nearColor(line.strokeColor, c.stroke)) << testbed_desktop::rgbaText(line.strokeColor);
        EXPECT_EQ(line.shadowOpacity, c.glow);
        // At an opacity of 0 the shadow's colour and radius have no visible effect, so light
        // leaves them unchecked.
        if (c.glow > 0) {
            EXPECT_TRUE(testbed_desktop::nearColor(line.shadowColor, Palette::powerEnabledColor()));
            EXPECT_EQ(line.shadowRadius, 6.0);
        }
        EXPECT_TRUE(testbed_desktop::nearColor(color(*button_->bigCircleLayer(), "strokeColor"), c.thinRing));
    }
    platform::Appearance::shared().set(platform::ColorScheme::light);
}

// In dark the symbol is white: the face under it must not be white too, in any state, pressed or
// not. One pixel on the bar (its middle, 25 above the button's centre) and one of the face (15
// left of the ring, inside the disc) of a 200-point button.
TEST_F(ConnectButton, DarkSymbolStandsOutOfItsFaceInEveryState) {
    platform::Appearance::shared().set(platform::ColorScheme::dark);
    show();
    for (const bool pressed : {false, true}) {
        for (const auto state :
             {ScreenState::off, ScreenState::enabling, ScreenState::on, ScreenState::disabling}) {
            button_->applyState(state);
            if (pressed) mouse(QEvent::MouseButtonPress, QPointF(100, 100), Qt::LeftButton);
            advance(500ms);
            // Only the button is rendered, not the background view, which is its sibling. Black
            // stands behind whatever the button leaves transparent, so the contrast is measured
            // over a black ground.
            QImage image(button_->size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::black);
            button_->render(&image);
            const QColor symbol = testbed_desktop::pixelAt(image, 100, 75);
            const QColor face = testbed_desktop::pixelAt(image, 40, 100);
            EXPECT_GE(testbed_desktop::contrast(symbol, face), 3.0)
                << static_cast<int>(state) << (pressed ? " pressed: " : ": ")
                << testbed_desktop::rgbaText(symbol) << " on " << testbed_desktop::rgbaText(face);
            if (pressed) {
                // Dragged out before the release, so that no click follows.
                mouse(QEvent::MouseMove, QPointF(260, 260), Qt::LeftButton);
                mouse(QEvent::MouseButtonRelease, QPointF(260, 260), Qt::NoButton);
                // Gives the pressed look time to wear off before the next state is applied.
                advance(500ms);
            }
        }
    }
    platform::Appearance::shared().set(platform::ColorScheme::light);
}

}  // namespace
