#pragma once

#include <QRectF>
#include <QSizeF>

namespace facetta {

// The window's frame (y up) for a new content size: the top edge stays put and the window stays
// centred across.
QRectF rootTargetFrame(const QRectF& frame, const QSizeF& size);

// How long the window takes to change size: 0.2 s per 150 points of the larger change, none
// without a change.
double rootResizeDuration(const QSizeF& from, const QSizeF& to);

}  // namespace facetta
