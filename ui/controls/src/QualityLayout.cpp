/*
 * Works out where the image, the bars and the dots go in an indicator of a given size, and which
 * bars a fill level lights. It is plain arithmetic without layers: all is placed left to right,
 * then mirrored for the other direction.
 */
#include "facetta/QualityLayout.h"

namespace facetta {
namespace {

QRectF mirroredIn(const QRectF& rect, double width) {
    return {width - rect.x() - rect.width(), rect.y(), rect.width(), rect.height()};
}

}  // namespace

QualityLayout qualityLayout(const QSizeF& size, const QSizeF& imageSize, bool rightToLeft) {
    QualityLayout layout;
    const double width = size.width();
    const double height = size.height();
    // With a width of 55 the unit is 5: an image 10 wide is followed by bars 10 wide at 15, 30 and
    // 45, the last ending exactly at 55.
    const double unit = width / 11;
    // Three bars and their gaps take nine units: the image gets the two left, else the bars would
    // run out of a narrow indicator.
    const QSizeF room(2 * unit, height);
    const bool fits = imageSize.width() <= room.width() && imageSize.height() <= room.height();
    layout.image = QRectF(QPointF(0, 0), fits ? imageSize : imageSize.scaled(room, Qt::KeepAspectRatio));
    const std::array<double, 3> heights{height / 2 - 1, height * 3 / 4 - 1, height - 1};
    // The bars follow the image's real edge, so a narrower image moves them left.
    double x = layout.image.right();
    for (std::size_t bar = 0; bar < layout.bars.size(); ++bar) {
        x += unit;
        layout.bars[bar] = QRectF(x, 1, 2 * unit, heights[bar]);
        x += 2 * unit;
    }
    const double n = QualityLayout::kDotCount;
    // Three dots have four equal gaps, counting both ends.
    const double gap = (width - QualityLayout::kDotSide * n) / (n + 1);
    for (std::size_t dot = 0; dot < layout.dots.size(); ++dot) {
        const double i = static_cast<double>(dot);
        layout.dots[dot] = QRectF((i + 1) * gap + i * QualityLayout::kDotSide, 1, QualityLayout::kDotSide,
                                  QualityLayout::kDotSide);
    }
    if (rightToLeft) {
        layout.image = mirroredIn(layout.image, width);
        for (auto& bar : layout.bars) bar = mirroredIn(bar, width);
        for (auto& dot : layout.dots) dot = mirroredIn(dot, width);
    }
    return layout;
}

std::array<bool, 3> filledBars(QualityFillLevel level) {
    switch (level) {
        case QualityFillLevel::empty: return {false, false, false};
        case QualityFillLevel::first: return {true, false, false};
        case QualityFillLevel::second: return {true, true, false};
        case QualityFillLevel::third: return {true, true, true};
    }
    // Reached only by a value outside the enumeration.
    return {false, false, false};
}

}  // namespace facetta
