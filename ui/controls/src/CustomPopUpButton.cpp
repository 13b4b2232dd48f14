#include "facetta/CustomPopUpButton.h"

#include <QMouseEvent>
#include <QPainter>

namespace facetta {

CustomPopUpButton::CustomPopUpButton(QWidget* parent) : QComboBox(parent) { cell_.setControlView(this); }

CustomPopUpButton::~CustomPopUpButton() { cell_.setControlView(nullptr); }

void CustomPopUpButton::showPopup() {
    listOpen_ = true;
    update();
    QComboBox::showPopup();
}

void CustomPopUpButton::hidePopup() {
    QComboBox::hidePopup();
    // The release that ends a hold opening the list goes to the list.
    held_ = false;
    listOpen_ = false;
    update();
}

void CustomPopUpButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) held_ = true;
    update();
    QComboBox::mousePressEvent(event);
}

void CustomPopUpButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) held_ = false;
    update();
    QComboBox::mouseReleaseEvent(event);
}

void CustomPopUpButton::paintEvent(QPaintEvent*) {
    // With nothing chosen it shows its placeholder rather than a blank.
    cell_.title = currentIndex() < 0 ? placeholderText() : currentText();
    cell_.isEnabled = isEnabled();
    cell_.isHighlighted = isPressed();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    cell_.draw(painter, QRectF(rect()));
}

}  // namespace facetta
