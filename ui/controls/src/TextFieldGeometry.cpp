/*
 * Computes the three stages of a floating field title, from low through an enlarged middle to
 * high, and a rectangle centred on a title's height.
 */
#include "facetta/TextFieldGeometry.h"

#include "pantrel/Geometry.h"

namespace facetta {

std::array<QMatrix4x4, 3> floatingTitleTransforms(qreal fieldWidth, bool rightToLeft) {
    const QMatrix4x4 identity;
    std::array<QMatrix4x4, 3> transforms{
        pantrel::translate(identity, 0, 2, 0),
        pantrel::translate(pantrel::scale(identity, 1.2F, 1.2F, 1), 7, 12, 0),
        pantrel::translate(identity, 0, 24, 0),
    };
    if (rightToLeft) {
        const std::array<qreal, 3> scales{1.0, 1.2, 1.0};
        const std::array<qreal, 3> extra{0, 2 * 7, 0};
        for (std::size_t i = 0; i < transforms.size(); ++i) {
            // Takes back the width gained by scaling and twice the sideways 7: at width 200 the
            // middle stage shifts by 200 * -0.2 - 14 = -54, the others by 0.
            const auto shift = static_cast<float>(fieldWidth * (1 - scales[i]) - extra[i]);
            transforms[i] = pantrel::concat(transforms[i], pantrel::translate(identity, shift, 0, 0));
        }
    }
    return transforms;
}

QRectF verticallyCenteredRect(const QRectF& titleRect, qreal cellHeight) {
    // A cell 20 high in a title 30 high starts 5 lower; a taller cell starts above the title by
    // half the excess.
    return {titleRect.x(), titleRect.y() + (titleRect.height() - cellHeight) * 0.5, titleRect.width(), cellHeight};
}

}  // namespace facetta
