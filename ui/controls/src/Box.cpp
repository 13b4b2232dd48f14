/*
 * A frame that paints itself as a rounded rectangle with a fill and an optional border, and
 * repaints whenever one of these is set.
 */
#include "facetta/Box.h"

#include <QPainter>

namespace facetta {

Box::Box(QWidget* parent) : QFrame(parent) { setFrameShape(QFrame::NoFrame); }

void Box::setFillColor(const QColor& color) {
    fillColor_ = color;
    update();
}

void Box::setBorderColor(const QColor& color) {
    borderColor_ = color;
    update();
}

void Box::setBorderWidth(qreal width) {
    borderWidth_ = width;
    update();
}

void Box::setCornerRadius(qreal radius) {
    cornerRadius_ = radius;
    update();
}

void Box::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The border lies inside the bounds.
    const qreal inset = borderWidth_ / 2;
    // Half the border width on each side: with a border of 4, a widget 100 wide has its path run
    // from 2 to 98.
    const QRectF shape = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    // Width 0 needs NoPen, as a pen of width 0 still draws a thin line.
    painter.setPen(borderWidth_ > 0 ? QPen(borderColor_, borderWidth_) : QPen(Qt::NoPen));
    painter.setBrush(fillColor_);
    painter.drawRoundedRect(shape, cornerRadius_, cornerRadius_);
}

}  // namespace facetta
