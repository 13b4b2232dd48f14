#pragma once

#include <QPoint>
#include <QRect>

namespace facetta {

// Where something anchored at the tray icon points, in screen coordinates (y down): the icon's
// geometry when the tray reports one, else a 1 × 1 rectangle at the pointer, kept inside the
// available geometry of the pointer's screen.
QRect trayAnchor(const QRect& iconGeometry, const QPoint& pointer, const QRect& available);

}  // namespace facetta
