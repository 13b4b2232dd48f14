#pragma once

#include <QPointF>
#include <QRectF>
#include <span>
#include <vector>

namespace facetta {

// The title bar's buttons (close, minimise, zoom, those present) measured once, where the bar
// first put them; x grows to the right, frames in the bar's own coordinates.
struct TitleButtonsMeasure {
    qreal startPoint = 0;  // x of the first button
    qreal endPoint = 0;    // right edge of the last button
    qreal rtlShift = 0;    // window width minus startPoint, when measured
    std::vector<qreal> buttonLeadingOffsets;  // each button's x minus startPoint; empty: not measured

    bool operator==(const TitleButtonsMeasure&) const = default;
};

TitleButtonsMeasure measureTitleButtons(std::span<const QRectF> frames, qreal windowWidth);

inline constexpr qreal kTitlebarLeadingMargin = 20;
// The band the buttons are centred in, vertically.
inline constexpr qreal kTitleButtonsBandHeight = 13;

// The buttons' origins, y up within the band: the group sits `leadingMargin` from the leading
// edge of the bar's own direction. A left-to-right bar in a right-to-left interface moves the
// group to the right edge and trades close and zoom, so it reads mirrored; with fewer than three
// buttons nothing is traded.
std::vector<QPointF> placeTitleButtons(const TitleButtonsMeasure& measure, std::span<const QRectF> frames,
                                       qreal windowWidth, bool barRightToLeft, bool interfaceRightToLeft,
                                       qreal leadingMargin = kTitlebarLeadingMargin);

}  // namespace facetta
