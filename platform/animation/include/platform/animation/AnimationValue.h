#pragma once

#include <QColor>
#include <QMatrix4x4>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QTransform>
#include <variant>
#include <vector>

namespace platform {

// A layer's transform as the parts it is kept in, applied about the anchor point as
// translate · rotate (about z) · scale. The rotation is never normalised: 2π is a full turn.
struct TransformParts {
    double translationX = 0;
    double translationY = 0;
    double rotation = 0;  // radians
    double scaleX = 1;
    double scaleY = 1;

    QTransform toTransform() const;
    bool operator==(const TransformParts&) const = default;

    // The parts of a matrix; a shear or a perspective is a fatal stop, a z translation is ignored.
    static TransformParts decompose(const QMatrix4x4& matrix);
};

// A value a key path takes. A QMatrix4x4 stands for a whole "transform" and is kept as its parts.
using AnimationValue = std::variant<double, bool, QPointF, QSizeF, QRectF, QColor, QPainterPath, std::vector<QColor>,
                                    std::vector<double>, TransformParts, QMatrix4x4>;

// Linear between equal kinds: numbers, points, sizes, rectangles, RGBA colours, transform parts;
// paths element by element when their elements' kinds match, lists when their lengths do.
// Anything else gives `to` from the start.
AnimationValue interpolate(const AnimationValue& from, const AnimationValue& to, double fraction);

// A QMatrix4x4 becomes its parts; anything else is returned as it is.
AnimationValue normalized(AnimationValue value);

}  // namespace platform
