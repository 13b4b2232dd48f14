/*
 * Works out what a round connect button shows: its rotation phase, colours, press values and shape
 * paths. The functions store nothing between calls, so the caller keeps the last state and
 * rotation and passes them in. Shapes are given in y-up coordinates, each path relative to its own
 * frame.
 */
#include "facetta/ConnectButtonModel.h"

#include <numbers>

#include "facetta/Palette.h"
#include "pantrel/Geometry.h"
#include "platform/desktop/Appearance.h"

namespace facetta {
namespace {

constexpr double kPressLevel = 0.1;

// A circle from `start` to `end` (radians, counter-clockwise in y-up coordinates).
QPainterPath circleArc(QPointF centre, double radius, double start, double end) {
    const QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    const double toDegrees = 180 / std::numbers::pi;
    // Qt's angles turn the other way in y-up coordinates, so both are negated.
    QPainterPath path;
    // Moves the pen to the start of the arc; without this, arcTo would first draw a line from the
    // path's origin. For an arc from pi/2 to 5 pi/2 the start becomes -90 degrees and the sweep
    // -360.
    path.arcMoveTo(box, -start * toDegrees);
    path.arcTo(box, -start * toDegrees, -(end - start) * toDegrees);
    return path;
}

}  // namespace

RotationAnimationState ConnectButtonModel::rotationAfterAnimatedChange(RotationAnimationState rotation,
                                                                       ScreenState state) {
    // A transitional state starts the rotation or keeps it going. On a settled state a running
    // rotation goes to disabling, not straight to off, while off and disabling stay as they are.
    // Moving from disabling to off is therefore left to the caller.
    if (isTransitional(state)) return RotationAnimationState::on;
    return rotation == RotationAnimationState::on ? RotationAnimationState::disabling : rotation;
}

bool ConnectButtonModel::isBusy(ScreenState lastState, RotationAnimationState rotation) {
    // A settled state alone does not end the busy time: with the state on and the rotation still
    // disabling, the button stays busy until the rotation is off.
    return isTransitional(lastState) || rotation != RotationAnimationState::off;
}

QColor ConnectButtonModel::symbolColor(ScreenState state) {
    switch (state) {
        case ScreenState::on: return Palette::powerEnabledColor();
        case ScreenState::off: return Palette::powerDisabledColor();
        case ScreenState::enabling: return Palette::powerConnectingColor();
        case ScreenState::disabling: return Palette::powerDisconnectingColor();
    }
    // Reached only by a value that none of the cases lists.
    return Palette::powerDisabledColor();
}

ConnectButtonModel::Appearance ConnectButtonModel::appearance(ScreenState state, bool dark) {
    const QColor symbol = symbolColor(state);
    const double opacity = state == ScreenState::on ? 1.0 : state == ScreenState::off ? 0.2 : 0.5;
    // In dark the lines are white and the state's colour moves into the glow, with no stroke on
    // the big circle. In light the state's colour draws the strokes and there is no glow.
    if (dark) return {.strokeColor = Qt::white, .glow = symbol, .bigCircleStroke = std::nullopt, .bigCircleOpacity = opacity};
    return {.strokeColor = symbol, .glow = std::nullopt, .bigCircleStroke = symbol, .bigCircleOpacity = opacity};
}

std::vector<QColor> ConnectButtonModel::backgroundColors(ScreenState state, bool highlighted, bool dark) {
    // In dark the face takes its colours' dark variants, so the white symbol stays readable on it.
    const auto scheme = dark ? platform::ColorScheme::dark : platform::ColorScheme::light;
    // The on state gives three colours and the other states two, so callers must go by the size of
    // the result.
    std::vector<QColor> colors;
    if (state == ScreenState::on) {
        colors = {Palette::vpnButtonEnabledBackgroundStartColor(scheme),
                  Palette::vpnButtonEnabledBackgroundCenterColor(scheme),
                  Palette::vpnButtonEnabledBackgroundEndColor(scheme)};
    } else {
        colors = {Palette::vpnButtonBackgroundStartColor(scheme),
                  Palette::vpnButtonBackgroundEndColor(scheme)};
    }
    if (!highlighted) return colors;
    // Blending toward white or black always gives a variant, so no position is left without one.
    for (std::size_t index = 0; index < colors.size(); ++index) {
        // A press lightens the first colour and darkens the rest, which widens the contrast across
        // the face instead of shifting it all one way.
        colors[index] = index == 0 ? pantrel::highlight(colors[index], kPressLevel) : pantrel::shadow(colors[index], kPressLevel);
    }
    return colors;
}

std::pair<QColor, QColor> ConnectButtonModel::pulseColors(ScreenState state) {
    if (state == ScreenState::on) return {Palette::pulseEnabledStartColor(), Palette::pulseEnabledEndColor()};
    return {Palette::pulseStartColor(), Palette::pulseEndColor()};
}

ConnectButtonModel::PressValues ConnectButtonModel::pressValues(bool highlighted) {
    // The ring is trimmed equally at both ends: it runs from 0.1 to 0.9 at rest and from 0.15 to
    // 0.85 when pressed.
    const double ringStart = highlighted ? 0.15 : 0.1;
    return {.barStrokeStart = highlighted ? 0.2 : 0.0,
            .ringStrokeStart = ringStart,
            .ringStrokeEnd = 1 - ringStart,
            .discFactor = highlighted ? 0.98 : 1.0};
}

ConnectButtonModel::Geometry ConnectButtonModel::geometry(const QRectF& bounds) {
    Geometry g;
    // Bounds of 200 by 200 leave a symbol of 120 by 120. The bounds must be more than 80 each way,
    // or the symbol has no size.
    g.symbolRect = bounds.adjusted(40, 40, -40, -40);
    const QRectF local(0, 0, g.symbolRect.width(), g.symbolRect.height());
    const double height = local.height();
    const double drop = 0.0418 * height;
    // y points up, so subtracting the drop lowers the circle. For a symbol 120 high the drop is
    // 5.016, the centre lies at y 54.984 and the radius is 45.
    const QPointF centre(local.center().x(), local.center().y() - drop);
    const double radius = 0.5 * height - 0.125 * height;
    const double pi = std::numbers::pi;

    g.line.frame = g.symbolRect;
    g.line.path.moveTo(local.center());
    // The bar runs from the middle almost to the top: for a height of 120, from y 60 to y 110.016.
    g.line.path.lineTo(local.center().x(), height - 0.0832 * height);

    g.ring.frame = g.symbolRect;
    // The circle starts and ends at the top, so trimming both ends equally, as pressValues does,
    // opens a gap around the bar.
    g.ring.path = circleArc(centre, radius, pi / 2, 5 * pi / 2);

    g.rotation.frame = QRectF(g.symbolRect.x() + drop / 2, g.symbolRect.y(), g.symbolRect.width() - drop,
                              g.symbolRect.height() - drop);
    // This circle starts at the bottom, opposite the start of the ring.
    g.rotation.path = circleArc(centre, radius, -pi / 2, 3 * pi / 2);

    g.bigCircle.frame = bounds;
    const QRectF inner = bounds.adjusted(0.125 * bounds.width(), 0.125 * bounds.height(), -0.125 * bounds.width(),
                                         -0.125 * bounds.height());
    // The shift makes the path relative to its frame: bounds 200 wide give an ellipse 150 wide
    // starting at x 25, wherever the bounds lie.
    g.bigCircle.path.addEllipse(inner.translated(-bounds.topLeft()));
    return g;
}

}  // namespace facetta
