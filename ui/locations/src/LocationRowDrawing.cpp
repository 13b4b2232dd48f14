/*
 * Supplies the geometry and painting steps that the location rows share. The rectangle functions
 * use only the row's size and assume left-to-right layout; placed then adds the row's origin and
 * mirrors if needed. A caller therefore passes their results through placed exactly once before
 * painting or hit testing.
 */
#include "LocationRowDrawing.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <map>

#include "facetta/LinearGradient.h"
#include "facetta/Palette.h"
#include "pantrel/FontService.h"
#include "platform/desktop/Appearance.h"

namespace facetta::location_rows {

QRectF placed(const QRectF& row, const QRectF& leftToRight, bool rightToLeft) {
    QRectF rect = leftToRight.translated(row.topLeft());
    // In a row from 0 to 300, an arrow at 268 to 284 gets its right edge at 0 + 300 - 268 = 32 and
    // so covers 16 to 32.
    if (rightToLeft) rect.moveRight(row.left() + row.right() - rect.left());
    return rect;
}

QRectF arrowRect(const QRectF& row) {
    return {row.width() - kLeadingInset - kArrowSide, (row.height() - kArrowSide) / 2, kArrowSide,
            kArrowSide};
}

QRectF starRect(const QRectF& row) {
    // The trailing parts chain from the arrow: in a row 300 wide it starts at 268, the star covers
    // 240 to 256 and the quality indicator 208 to 228. Moving the arrow moves all three.
    return {arrowRect(row).left() - 12 - kStarSide, (row.height() - kStarSide) / 2, kStarSide, kStarSide};
}

QRectF qualityRect(const QRectF& row, bool) {
    return {starRect(row).left() - 12 - kQualityWidth, (row.height() - kQualityHeight) / 2, kQualityWidth,
            kQualityHeight};
}

void paintBackground(QPainter& painter, const QRectF& row, RowBackground background) {
    QPainterPath path;
    path.addRect(row);
    switch (background) {
        case RowBackground::regular:
            // Nothing is painted, so whatever lies behind the row stays visible.
            return;
        case RowBackground::hovered:
            LinearGradient::with({Palette::locationsHoverColor(), Palette::regularBlockColor()})
                .mirrorIfNeeded()
                .drawInCurrentContex(painter, path);
            return;
        case RowBackground::selected: {
            auto gradient = LinearGradient::with(
                {Palette::locationsSelectStartColor(), Palette::locationsSelectEndColor()});
            // The appearance is read at each paint, so a repaint is enough to follow a change of
            // scheme.
            if (platform::Appearance::shared().scheme() == platform::ColorScheme::dark)
                gradient.direction = LinearGradient::Direction::vertical;
            gradient.drawInCurrentContex(painter, path);
            return;
        }
    }
}

void paintSeparator(QPainter& painter, const QRectF& row, bool plain) {
    QPainterPath line;
    line.addRect(QRectF(row.left(), row.top(), row.width(), 1));
    // With plain set both ends have the same colour, which gives an even line.
    const QColor end = plain ? Palette::locationBorderColor() : Palette::regularBlockColor();
    LinearGradient::with({Palette::locationBorderColor(), end})
        .mirrorIfNeeded()
        .drawInCurrentContex(painter, line);
}

void paintImage(QPainter& painter, const QImage& image, const QRectF& rect) {
    if (image.isNull()) return;
    // An image of 40 by 20 in a 16 by 16 rectangle becomes 16 by 8, with 4 points free above and
    // below. The device independent size keeps high-resolution images from counting as larger.
    const QSizeF size = image.deviceIndependentSize().scaled(rect.size(), Qt::KeepAspectRatio);
    QRectF target(QPointF(0, 0), size);
    target.moveCenter(rect.center());
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image);
    painter.restore();
}

void paintText(QPainter& painter, const QString& text, const QRectF& rect, const QColor& color,
               double pixelSize, bool semibold, bool rightToLeft) {
    using pantrel::FontService;
    const QFont font =
        FontService::font(FontService::Family::primary(),
                          semibold ? FontService::Style::semibold : FontService::Style::regular, pixelSize);
    // Measured with the same font that draws the text, otherwise the shortened string might not
    // fit.
    const QString shown = QFontMetricsF(font).elidedText(text, Qt::ElideRight, rect.width());
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(rect, Qt::AlignVCenter | (rightToLeft ? Qt::AlignRight : Qt::AlignLeft), shown);
    painter.restore();
}

const QImage& rowImage(ImageName name) {
    static std::map<ImageName, QImage> images;
    auto found = images.find(name);
    // Adding to a std::map does not move its elements, so references returned earlier stay valid.
    // A null image is cached too and is not looked up again.
    if (found == images.end()) found = images.emplace(name, Images::named(name)).first;
    return found->second;
}

}  // namespace facetta::location_rows
