/*
 * Measures, lays out and draws a button's image and title, without being a widget itself. The
 * image sits on the leading edge and the title takes the remaining width, mirrored for
 * right-to-left languages; an image alone is centred. Measuring and drawing both take their font
 * from attributesOfTitle, so the size asked for matches the text drawn.
 */
#include "facetta/ButtonCell.h"

#include <QFontMetricsF>
#include <QPainter>

#include "pantrel/LocalizationAdapter.h"

namespace facetta {
namespace {

// No image takes no room: a default QSizeF is −1 × −1, which would narrow a title-only cell.
QSizeF imageSize(const QImage& image) { return image.isNull() ? QSizeF(0, 0) : image.deviceIndependentSize(); }

}  // namespace

// Fields set in over win, and fields it leaves empty keep this object's value; neither operand is
// changed.
TextAttributes TextAttributes::merged(const TextAttributes& over) const {
    TextAttributes result = *this;
    if (over.font) result.font = over.font;
    if (over.foregroundColor) result.foregroundColor = over.foregroundColor;
    if (over.underlineStyle) result.underlineStyle = over.underlineStyle;
    return result;
}

void ButtonCell::setState(ControlStateValue state) {
    // Where mixed is not allowed it becomes on. The permission is checked at this moment, so
    // allowsMixedState has to be set before a mixed state.
    state_ = state == ControlStateValue::mixed && !allowsMixedState ? ControlStateValue::on : state;
}

// The font is always set in the result, which cellSize relies on. The title's own font comes
// first, then the cell's font, with whatever that leaves open filled in from the control's font if
// there is a view.
TextAttributes ButtonCell::attributesOfTitle() const {
    TextAttributes attributes = titleAttributes;
    if (!attributes.font) attributes.font = controlView_ ? font.resolve(controlView_->controlFont()) : font;
    return attributes;
}

QSizeF ButtonCell::cellSize(const QRectF&) const {
    const QSizeF picture = imageSize(image);
    if (title.isEmpty()) return picture;
    const QFontMetricsF metrics(*attributesOfTitle().font);
    // Spacing counts only beside an image: one of 16 × 16 with spacing 4 and a title of 50 × 14
    // makes 70 × 16, while the title alone stays 50 × 14.
    const qreal spacing = picture.isEmpty() ? 0 : imageSpacing;
    return {picture.width() + spacing + metrics.horizontalAdvance(title),
            std::max(picture.height(), metrics.height())};
}

QRectF ButtonCell::imageRect(const QRectF& bounds) const {
    const QSizeF size = imageSize(image);
    const qreal y = bounds.center().y() - size.height() / 2;
    if (title.isEmpty()) return {bounds.center().x() - size.width() / 2, y, size.width(), size.height()};
    const qreal x = pantrel::LocalizationAdapter::isRightToLeftAdaptNeeded() ? bounds.right() - size.width()
                                                                             : bounds.left();
    return {x, y, size.width(), size.height()};
}

// In bounds 100 wide from 0, an image of 16 and a spacing of 4 leave the title 80, starting at 20,
// or at 0 right to left, where the image is on the right. Bounds too narrow give width 0, never a
// negative one.
QRectF ButtonCell::titleRect(const QRectF& bounds) const {
    const qreal imageWidth = imageSize(image).width();
    if (imageWidth == 0) return bounds;
    const qreal leading = imageWidth + imageSpacing;
    const qreal x =
        pantrel::LocalizationAdapter::isRightToLeftAdaptNeeded() ? bounds.left() : bounds.left() + leading;
    return {x, bounds.top(), std::max<qreal>(0, bounds.width() - leading), bounds.height()};
}

// The bezel goes first so that the interior lies over it; here drawBezel paints nothing.
void ButtonCell::draw(QPainter& painter, const QRectF& frame) {
    drawBezel(painter, frame);
    drawInterior(painter, frame);
}

void ButtonCell::drawBezel(QPainter&, const QRectF&) {}

void ButtonCell::drawInterior(QPainter& painter, const QRectF& frame) {
    if (!image.isNull()) drawImage(painter, image, imageRect(frame));
    if (!title.isEmpty()) drawTitle(painter, title, attributesOfTitle(), titleRect(frame));
}

QRectF ButtonCell::drawTitle(QPainter& painter, const QString& text, const TextAttributes& attributes,
                             const QRectF& frame) {
    return drawText(painter, text, attributes, alignment, frame);
}

void ButtonCell::drawImage(QPainter& painter, const QImage& picture, const QRectF& frame) {
    if (picture.isNull() || frame.isEmpty()) return;
    painter.drawImage(frame, picture);
}

void ButtonCell::resetCursorRect(const QRectF&, CellControlView& view) { view.resetCursorRects(); }

// Draws a single line, centred vertically, and returns the rectangle the painter reports for it.
// Empty text draws nothing and gives an empty rectangle at the frame's top left corner.
QRectF drawText(QPainter& painter, const QString& text, const TextAttributes& attributes,
                Qt::Alignment alignment, const QRectF& frame) {
    if (text.isEmpty()) return {frame.topLeft(), QSizeF()};
    QFont font = attributes.font.value_or(painter.font());
    // Set in either case: without an underline attribute, an underline already in the font is
    // switched off.
    font.setUnderline(attributes.underlineStyle.value_or(0) != 0);
    Qt::Alignment horizontal = alignment & Qt::AlignHorizontal_Mask;
    // Left stands for the leading side and is mirrored; centred and right-aligned text stay as
    // they are.
    if (horizontal == Qt::AlignLeft && pantrel::LocalizationAdapter::isRightToLeftAdaptNeeded())
        horizontal = Qt::AlignRight;
    painter.save();
    painter.setFont(font);
    painter.setPen(attributes.foregroundColor.value_or(Qt::black));
    QRectF drawn;
    painter.drawText(frame, static_cast<int>(horizontal | Qt::AlignVCenter | Qt::TextSingleLine), text,
                     &drawn);
    painter.restore();
    return drawn;
}

}  // namespace facetta
