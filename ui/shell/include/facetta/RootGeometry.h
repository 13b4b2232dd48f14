#pragma once

#include <QRectF>
#include <QSizeF>

namespace facetta {

// The window's frame (y up) for a new content size: the top edge stays put and the window stays
// centred across, as far as the screen's available area allows (none when it is empty).
QRectF rootTargetFrame(const QRectF& frame, const QSizeF& size, const QRectF& available);

// How long the window takes to change size: 0.2 s per 150 points of the larger change, none
// without a change.
double rootResizeDuration(const QSizeF& from, const QSizeF& to);

}  // namespace facetta
