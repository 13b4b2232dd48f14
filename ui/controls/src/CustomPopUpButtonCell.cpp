/*
 * Draws a pop-up button by hand: a rounded fill, one or two arrows at the trailing edge and a
 * title that keeps clear of them. colorize sets the colours and both arrows together, and drawing
 * chooses among them by the enabled and highlighted flags. In right-to-left layouts the arrows
 * move to the left and the title's margins swap sides.
 */
#include "facetta/CustomPopUpButtonCell.h"

#include <QPainter>
#include <QPainterPath>

#include "facetta/Palette.h"
#include "pantrel/Geometry.h"
#include "pantrel/ImageOperations.h"
#include "pantrel/LocalizationAdapter.h"

namespace facetta {
namespace {

constexpr qreal kArrowWidth = 10;
constexpr qreal kArrowMargin = 10;
constexpr qreal kBezelRadius = 3;
// The title keeps clear of the leading margin and of the arrows with their margins.
constexpr qreal kTitleLeading = 10;
// Comes to 30: the arrow's width with a margin of 10 on either side.
constexpr qreal kTitleTrailing = kArrowMargin + kArrowWidth + kArrowMargin;

}  // namespace

PopUpArrowRects popUpArrowRects(const QRectF& frame, const QSizeF& arrowSize, bool pullsDown,
                                bool rightToLeft) {
    const qreal width = arrowSize.width();
    const qreal height = arrowSize.height();
    // In a frame from 0 to 200 an arrow 10 wide starts at x 180, or at x 10 when mirrored.
    const qreal x = rightToLeft ? frame.left() + kArrowMargin : frame.right() - kArrowMargin - width;
    const qreal middle = frame.center().y();
    if (pullsDown) return {.bottom = QRectF(x, middle - height / 2, width, height), .top = std::nullopt};
    // The two arrows meet at the middle line: in a frame 24 high, with arrows 6 high, the top one
    // covers y 6 to 12 and the bottom one y 12 to 18.
    return {.bottom = QRectF(x, middle, width, height), .top = QRectF(x, middle - height, width, height)};
}

CustomPopUpButtonCell::CustomPopUpButtonCell() { alignment = Qt::AlignLeft; }

QColor CustomPopUpButtonCell::fillColor() const {
    // Tested first, so a highlighted cell shows the highlight colour even when it is disabled.
    if (isHighlighted) return highlightColor;
    if (isEnabled) return enabledColor;
    QColor faded = enabledColor;
    // Halves the colour's own alpha, so a fill at 0.8 fades to 0.4 and a translucent colour does
    // not become more solid.
    faded.setAlphaF(enabledColor.alphaF() * 0.5f);
    return faded;
}

TextAttributes CustomPopUpButtonCell::drawnAttributes(const TextAttributes& titleAttributes) const {
    TextAttributes attributes = titleAttributes;
    QColor color = textColor;
    // Unlike the fill, disabled text gets an alpha of exactly 0.5, whatever its own alpha was.
    if (!isEnabled) color.setAlphaF(0.5f);
    attributes.foregroundColor = color;
    return attributes;
}

std::optional<QImage> CustomPopUpButtonCell::drawnArrow() const {
    return pantrel::resizedProportionally(bottomArrow, kArrowWidth);
}

void CustomPopUpButtonCell::defaultColorize() {
    colorize(Palette::popUpButtonColor(), ImageName::regularPopUpUp, ImageName::regularPopUpDown);
}

void CustomPopUpButtonCell::wlanTableColorize() {
    colorize(Palette::wlanTableControlColor(), ImageName::wlanPopUpUp, ImageName::wlanPopUpDown);
}

void CustomPopUpButtonCell::colorize(const QColor& color, ImageName top, ImageName bottom) {
    enabledColor = color;
    highlightColor = pantrel::highlight(color, 0.1);
    textColor = Palette::regularTextColor();
    topArrow = Images::named(top);
    bottomArrow = Images::named(bottom);
    if (auto* view = controlView()) view->setNeedsDisplay();
}

QRectF CustomPopUpButtonCell::titleRect(const QRectF& bounds) const {
    const bool rightToLeft = pantrel::LocalizationAdapter::isRightToLeftAdaptNeeded();
    const qreal left = rightToLeft ? kTitleTrailing : kTitleLeading;
    const qreal right = rightToLeft ? kTitleLeading : kTitleTrailing;
    // The vertical inset is added to top and bottom alike, so it shifts the title without changing
    // its height. Bounds 200 wide leave x 10 to 170, or 30 to 190 when mirrored.
    return bounds.adjusted(left, titleYInset, -right, titleYInset);
}

void CustomPopUpButtonCell::drawBezel(QPainter& painter, const QRectF& frame) {
    // With a control view the fill covers the whole control from its origin, while the arrows
    // below are placed by the frame passed in.
    const QSizeF size = controlView() ? controlView()->frameSize() : frame.size();
    QPainterPath bezel;
    bezel.addRoundedRect(QRectF(QPointF(0, 0), size), kBezelRadius, kBezelRadius);
    painter.fillPath(bezel, fillColor());

    const QImage arrow = drawnArrow().value_or(QImage());
    const QSizeF arrowSize = arrow.isNull() ? QSizeF(0, 0) : arrow.deviceIndependentSize();
    const auto rects = popUpArrowRects(frame, arrowSize, pullsDown,
                                       pantrel::LocalizationAdapter::isRightToLeftAdaptNeeded());
    if (!arrow.isNull()) painter.drawImage(rects.bottom, arrow);
    // The rectangle is measured from the bottom arrow, and the top one is scaled into it so that
    // the pair match in size.
    if (rects.top && !topArrow.isNull()) painter.drawImage(*rects.top, topArrow);
}

QRectF CustomPopUpButtonCell::drawTitle(QPainter& painter, const QString& title,
                                        const TextAttributes& attributes, const QRectF& frame) {
    return ButtonCell::drawTitle(painter, title, drawnAttributes(attributes), frame);
}

}  // namespace facetta
