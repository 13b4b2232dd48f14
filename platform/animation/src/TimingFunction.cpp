/*
 * Eases progress along a cubic Bezier curve from (0, 0) to (1, 1), clamping the input to 0..1 and
 * skipping the curve when linear.
 */
#include "platform/animation/TimingFunction.h"

#include <QEasingCurve>
#include <algorithm>

namespace platform {

double TimingFunction::valueForProgress(double t) const {
    if (*this == linear()) return std::clamp(t, 0.0, 1.0);
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(controlPoint1(), controlPoint2(), QPointF(1, 1));
    return curve.valueForProgress(std::clamp(t, 0.0, 1.0));
}

}  // namespace platform
