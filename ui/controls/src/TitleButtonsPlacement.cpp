/*
 * Records where a window's title buttons stand, then works out their places for a new width,
 * margin and reading direction. Measuring keeps offsets from the first button, so placing can move
 * the row as a block.
 */
#include "facetta/TitleButtonsPlacement.h"

namespace facetta {

TitleButtonsMeasure measureTitleButtons(std::span<const QRectF> frames, qreal windowWidth) {
    TitleButtonsMeasure measure;
    if (!frames.empty()) {
        // Frames are expected from left to right. At x 8, 28 and 48 with width 14, the start is 8,
        // the end 62 and the offsets 0, 20 and 40.
        measure.startPoint = frames.front().x();
        measure.endPoint = frames.back().x() + frames.back().width();
    }
    measure.rtlShift = windowWidth - measure.startPoint;
    for (const QRectF& frame : frames) measure.buttonLeadingOffsets.push_back(frame.x() - measure.startPoint);
    return measure;
}

std::vector<QPointF> placeTitleButtons(const TitleButtonsMeasure& measure, std::span<const QRectF> frames,
                                       qreal windowWidth, bool barRightToLeft, bool interfaceRightToLeft,
                                       qreal leadingMargin) {
    const auto& offsets = measure.buttonLeadingOffsets;
    const bool trade = offsets.size() == 3;
    std::vector<QPointF> origins;
    // Buttons without a measured offset get no place, so the result can be shorter than the
    // frames.
    for (std::size_t i = 0; i < frames.size() && i < offsets.size(); ++i) {
        const qreal y = (kTitleButtonsBandHeight - frames[i].height()) * 0.5;
        qreal x = 0;
        if (barRightToLeft) {
            // The shift is the start's distance from the right edge, which is kept when the window
            // changes width.
            x = windowWidth - measure.rtlShift - leadingMargin + offsets[i];
        } else if (interfaceRightToLeft) {
            // Three buttons trade their outer places: with the offsets above, width 800 and margin
            // 12, they land at 766, 746 and 726. Other counts keep their order.
            const std::size_t j = !trade ? i : i == 0 ? 2 : i == 2 ? 0 : i;
            x = windowWidth - measure.endPoint - leadingMargin + offsets[j];
        } else {
            x = leadingMargin + offsets[i];
        }
        origins.emplace_back(x, y);
    }
    return origins;
}

}  // namespace facetta
