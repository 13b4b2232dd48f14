#pragma once

#include <QMatrix4x4>
#include <QRectF>
#include <array>

namespace facetta {

// The floating title's three transforms, y up: just above its resting place (T1), larger and
// half-way (T2), risen above the field (T3). Right to left, T2 moves left by 0.2 × the field's
// width + 14, so the larger title keeps to the right edge; T1 and T3 stay.
std::array<QMatrix4x4, 3> floatingTitleTransforms(qreal fieldWidth, bool rightToLeft);

// A text rectangle of a cell's height centred vertically in the title rectangle.
QRectF verticallyCenteredRect(const QRectF& titleRect, qreal cellHeight);

}  // namespace facetta
