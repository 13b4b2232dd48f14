#pragma once

#include <QColor>
#include <QPainterPath>
#include <QRectF>
#include <optional>
#include <vector>

#include "facetta/ScreenState.h"

namespace facetta {

// Where the connect button's rotation stands: `on` the arc turns, `disabling` it finishes its turn
// and then the power symbol comes back, `off` the symbol shows.
enum class RotationAnimationState { off, disabling, on };

// The connect button's rules, without widgets.
struct ConnectButtonModel {
    ConnectButtonModel() = delete;

    static constexpr double kConnectingAnimationStepDuration = 1.5;  // one step of the arc
    static constexpr double kTurnDuration = 3.0;  // one whole turn: two steps
    static constexpr double kStepAnimationDuration = 0.15;
    static constexpr double kGlowRadius = 6.0;

    // What an animated change to `state` makes of the rotation; whether it asks for a start (the
    // rotation begins only from `off`, see `startsRotationFrom`).
    static RotationAnimationState rotationAfterAnimatedChange(RotationAnimationState rotation, ScreenState state);
    static bool isTransitional(ScreenState state) { return state == ScreenState::enabling || state == ScreenState::disabling; }
    // A press changes only the background while the button is busy.
    static bool isBusy(ScreenState lastState, RotationAnimationState rotation);

    struct Appearance {
        QColor strokeColor;  // bar, ring, arc and thin ring
        std::optional<QColor> glow;  // the three stroke layers' shadow
        std::optional<QColor> bigCircleStroke;  // none: the thin ring disappears
        double bigCircleOpacity = 1;
    };
    static QColor symbolColor(ScreenState state);
    static Appearance appearance(ScreenState state, bool dark);

    // Background gradient colours, bottom to top; pressed lightens the first and darkens the rest;
    // dark takes the colours' dark variants.
    static std::vector<QColor> backgroundColors(ScreenState state, bool highlighted, bool dark = false);
    // The breathing disc's colours.
    static std::pair<QColor, QColor> pulseColors(ScreenState state);

    struct PressValues {
        double barStrokeStart = 0;
        double ringStrokeStart = 0.1;
        double ringStrokeEnd = 0.9;
        double discFactor = 1;
    };
    static PressValues pressValues(bool highlighted);

    // y-up shapes in each layer's own coordinates, and each layer's frame in the button's.
    struct Shape {
        QRectF frame;
        QPainterPath path;
    };
    struct Geometry {
        QRectF symbolRect;  // the bounds inset by 40
        Shape line;
        Shape ring;
        Shape rotation;
        Shape bigCircle;
    };
    static Geometry geometry(const QRectF& bounds);
};

}  // namespace facetta
