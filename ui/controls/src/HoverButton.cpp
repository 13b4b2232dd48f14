/*
 * Keeps a button's hovered look in step with the pointer. Enter and leave events report crossings;
 * showing, moving and resizing test the cursor position again, since the button may slide under a
 * still pointer or away from it. Both ways end in setupHover().
 */
#include "facetta/HoverButton.h"

#include <QCursor>
#include <QWidget>

#include "facetta/CellProtocols.h"

namespace facetta {

// A hidden widget does not count as hovered, even with the cursor over its rectangle.
bool pointerInside(const QWidget& widget) {
    return widget.isVisible() && widget.rect().contains(widget.mapFromGlobal(QCursor::pos()));
}

TrackingArea HoverControl::updateHoverTrackingArea() {
    QWidget& widget = hoverWidget();
    const TrackingArea area{.rect = QRectF(widget.rect())};
    setupHover(pointerInside(widget));
    return area;
}

HoverButton::HoverButton(QWidget* parent, std::unique_ptr<ButtonCell> cell)
    : ValidateAppearenceButton(parent, std::move(cell)) {}

void HoverButton::setupHover(bool hovered) {
    auto* hoverable = dynamic_cast<Hoverable*>(&cell());
    // A cell that is not Hoverable ends the call here, with no state change or repaint.
    if (!hoverable) return;
    hoverable->setHovered(hovered);
    stateDidChange();
    update();
}

void HoverButton::updateTrackingAreas() { hoverTrackingArea_ = updateHoverTrackingArea(); }

void HoverButton::showEvent(QShowEvent* event) {
    ValidateAppearenceButton::showEvent(event);
    updateTrackingAreas();
}

void HoverButton::moveEvent(QMoveEvent* event) {
    ValidateAppearenceButton::moveEvent(event);
    updateTrackingAreas();
}

void HoverButton::resizeEvent(QResizeEvent* event) {
    ValidateAppearenceButton::resizeEvent(event);
    updateTrackingAreas();
}

void HoverButton::enterEvent(QEnterEvent*) { setupHover(true); }

void HoverButton::leaveEvent(QEvent*) { setupHover(false); }

}  // namespace facetta
