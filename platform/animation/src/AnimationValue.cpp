/*
 * Blends two animation values of the same kind and converts transforms between matrices and parts.
 * interpolate first passes both ends through normalized, so a matrix can be blended with parts,
 * then picks a mix by the kind held. Pairs that have no in-between give the end value, while a
 * matrix that parts cannot express stops the program.
 */
#include "platform/animation/AnimationValue.h"

#include <cmath>

#include "platform/error/Fatal.h"

namespace platform {
namespace {

// QMatrix4x4 stores floats, so a plain rotation carries rounding errors that exact comparisons
// would reject.
constexpr double kTolerance = 1e-6;

// The fraction is not clamped: 1.5 between 0 and 10 gives 15.
double mix(double a, double b, double f) { return a + (b - a) * f; }

QPointF mix(QPointF a, QPointF b, double f) { return {mix(a.x(), b.x(), f), mix(a.y(), b.y(), f)}; }

QColor mix(const QColor& a, const QColor& b, double f) {
    const QColor ra = a.toRgb();
    const QColor rb = b.toRgb();
    return QColor::fromRgbF(static_cast<float>(mix(ra.redF(), rb.redF(), f)), static_cast<float>(mix(ra.greenF(), rb.greenF(), f)),
                            static_cast<float>(mix(ra.blueF(), rb.blueF(), f)), static_cast<float>(mix(ra.alphaF(), rb.alphaF(), f)));
}

// Only positions move; element types and the fill rule come from the first path. The count is
// compared first so that every index is valid in both.
std::optional<QPainterPath> mix(const QPainterPath& a, const QPainterPath& b, double f) {
    if (a.elementCount() != b.elementCount()) return std::nullopt;
    QPainterPath result = a;
    for (int i = 0; i < a.elementCount(); ++i) {
        const auto ea = a.elementAt(i);
        const auto eb = b.elementAt(i);
        if (ea.type != eb.type) return std::nullopt;
        result.setElementPositionAt(i, mix(ea.x, eb.x, f), mix(ea.y, eb.y, f));
    }
    return result;
}

}  // namespace

// Qt applies the last call to a point first. With translationX 10, a quarter turn and scales of 2,
// (1, 0) goes to (2, 0), (0, 2), then (10, 2).
QTransform TransformParts::toTransform() const {
    QTransform transform;
    transform.translate(translationX, translationY);
    transform.rotateRadians(rotation);
    transform.scale(scaleX, scaleY);
    return transform;
}

TransformParts TransformParts::decompose(const QMatrix4x4& m) {
    if (std::abs(m(3, 0)) > kTolerance || std::abs(m(3, 1)) > kTolerance || std::abs(m(3, 2)) > kTolerance ||
        std::abs(m(3, 3) - 1) > kTolerance) {
        fatal("Layer transform: a perspective cannot be kept as parts");
    }
    const double a = m(0, 0);
    const double b = m(1, 0);
    const double c = m(0, 1);
    const double d = m(1, 1);
    TransformParts parts;
    parts.translationX = m(0, 3);
    parts.translationY = m(1, 3);
    // The first column is where the x axis lands: its length is scaleX, never negative, and its
    // angle the rotation, within -π to π, so a full turn in a matrix is lost.
    parts.scaleX = std::hypot(a, b);
    parts.rotation = std::atan2(b, a);
    // The determinant carries the sign, so a mirror ends up in scaleY: flipping x gives scaleX 1,
    // rotation π, scaleY -1. A scaleX near zero cannot be divided by, so the second column's
    // length is used.
    parts.scaleY = parts.scaleX > kTolerance ? (a * d - b * c) / parts.scaleX : std::hypot(c, d);
    // The columns' dot product is zero while the axes stay perpendicular. The limit grows with the
    // scales, as the rounding error does.
    if (std::abs(a * c + b * d) > kTolerance * std::max(1.0, parts.scaleX * std::abs(parts.scaleY))) {
        fatal("Layer transform: a shear cannot be kept as parts");
    }
    return parts;
}

AnimationValue normalized(AnimationValue value) {
    if (const auto* matrix = std::get_if<QMatrix4x4>(&value)) return TransformParts::decompose(*matrix);
    return value;
}

AnimationValue interpolate(const AnimationValue& fromValue, const AnimationValue& toValue, double f) {
    const AnimationValue from = normalized(fromValue);
    const AnimationValue to = normalized(toValue);
    // The std::get below relies on both holding the same kind.
    if (from.index() != to.index()) return to;
    return std::visit(
        [&](const auto& a) -> AnimationValue {
            using T = std::decay_t<decltype(a)>;
            const T& b = std::get<T>(to);
            if constexpr (std::is_same_v<T, double>) {
                return mix(a, b, f);
            } else if constexpr (std::is_same_v<T, QPointF>) {
                return mix(a, b, f);
            } else if constexpr (std::is_same_v<T, QSizeF>) {
                return QSizeF(mix(a.width(), b.width(), f), mix(a.height(), b.height(), f));
            } else if constexpr (std::is_same_v<T, QRectF>) {
                return QRectF(mix(a.topLeft(), b.topLeft(), f), QSizeF(mix(a.width(), b.width(), f), mix(a.height(), b.height(), f)));
            } else if constexpr (std::is_same_v<T, QColor>) {
                return mix(a, b, f);
            } else if constexpr (std::is_same_v<T, QPainterPath>) {
                auto path = mix(a, b, f);
                return path ? AnimationValue(*path) : to;
            } else if constexpr (std::is_same_v<T, std::vector<QColor>> || std::is_same_v<T, std::vector<double>>) {
                if (a.size() != b.size()) return to;
                T result = a;
                for (std::size_t i = 0; i < a.size(); ++i) result[i] = mix(a[i], b[i], f);
                return result;
            } else if constexpr (std::is_same_v<T, TransformParts>) {
                // Rotation is mixed as a plain number, with no shortest way round: 0 to 2π passes
                // π halfway.
                return TransformParts{mix(a.translationX, b.translationX, f), mix(a.translationY, b.translationY, f),
                                      mix(a.rotation, b.rotation, f), mix(a.scaleX, b.scaleX, f), mix(a.scaleY, b.scaleY, f)};
            } else {
                return to;  // bool: no in-between
            }
        },
        from);
}

}  // namespace platform
