/*
 * A push button whose look comes entirely from an exchangeable cell: the button keeps the text,
 * enabled and down state, copies them into the cell, and lets the cell measure and draw. State is
 * copied before each measuring and drawing, and changes are also announced to the cell so it can
 * react, for example with a new shadow. A shadow the cell asks for becomes a Qt graphics effect,
 * applied at once or, during drawing, shortly after it.
 */
#include "facetta/ValidateAppearenceButton.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QPointer>

#include "facetta/CellProtocols.h"
#include "platform/dispatch/DispatchQueue.h"

namespace facetta {

ValidateAppearenceButton::ValidateAppearenceButton(QWidget* parent, std::unique_ptr<ButtonCell> cell)
    : QAbstractButton(parent) {
    setCell(cell ? std::move(cell) : std::make_unique<ButtonCell>());
}

ValidateAppearenceButton::~ValidateAppearenceButton() {
    // The cell points back at this control, so the link is cut before the button goes away.
    if (cell_) cell_->setControlView(nullptr);
}

void ValidateAppearenceButton::setCell(std::unique_ptr<ButtonCell> cell) {
    if (cell_) cell_->setControlView(nullptr);
    cell_ = std::move(cell);
    // The new cell must not be null. It is attached first, since the steps below let it measure
    // itself and set a cursor on this control.
    cell_->setControlView(this);
    syncCell();
    invalidateCursorRects();
    updateGeometry();
    update();
}

void ValidateAppearenceButton::setImage(const QImage& image) {
    cell_->image = image;
    updateGeometry();
    update();
}

void ValidateAppearenceButton::setState(ControlStateValue state) {
    cell_->setState(state);
    update();
}

QSize ValidateAppearenceButton::sizeHint() const {
    syncCell();
    return cell_->cellSize(QRectF(rect())).toSize();
}

void ValidateAppearenceButton::invalidateCursorRects() {
    syncCell();
    cell_->resetCursorRect(QRectF(rect()), *this);
}

void ValidateAppearenceButton::addCursorRect(const QRectF&, const QCursor& cursor) { setCursor(cursor); }

void ValidateAppearenceButton::resetCursorRects() { unsetCursor(); }

void ValidateAppearenceButton::setShadow(const ControlShadow& shadow) {
    if (shadow_ == shadow) return;
    shadow_ = shadow;
    // Touching the graphics effect while the button is being drawn would disturb that drawing, so
    // the change is queued. Several changes in one drawing share one queued call, which reads
    // shadow_ and so applies the last of them.
    if (!painting_) {
        applyShadow();
        return;
    }
    if (shadowPending_) return;
    shadowPending_ = true;
    // The guarded pointer turns the queued call into nothing if the button is destroyed first.
    platform::DispatchQueue::main()->async([button = QPointer<ValidateAppearenceButton>(this)] {
        if (button) button->applyShadow();
    });
}

void ValidateAppearenceButton::applyShadow() {
    shadowPending_ = false;
    if (!shadow_) return;
    const ControlShadow& shadow = *shadow_;
    if (!shadowEffect_) {
        shadowEffect_ = new QGraphicsDropShadowEffect(this);
        setGraphicsEffect(shadowEffect_);
    }
    // Qt's blur radius spans what a layer's shadow radius blurs on either side.
    shadowEffect_->setOffset(shadow.offset.width(), shadow.offset.height());
    shadowEffect_->setBlurRadius(shadow.radius * 2);
    QColor color = shadow.color;
    // Opacity scales the colour's own alpha: 0.8 with opacity 0.5 gives 0.4.
    color.setAlphaF(color.alphaF() * shadow.opacity);
    shadowEffect_->setColor(color);
    shadowEffect_->setEnabled(shadow.opacity > 0);
}

void ValidateAppearenceButton::syncCell() const {
    cell_->title = text();
    cell_->isEnabled = isEnabled();
    cell_->isHighlighted = isDown();
}

void ValidateAppearenceButton::stateDidChange() {
    syncCell();
    cell_->controlDidChangeState();
}

bool ValidateAppearenceButton::event(QEvent* event) {
    const bool wasDown = isDown();
    const bool handled = QAbstractButton::event(event);
    // The style marks buttons for hover repaints; the cell draws here, and only a hoverable one
    // asks for a repaint when the pointer comes and goes.
    if (event->type() == QEvent::Polish) setAttribute(Qt::WA_Hover, false);
    // A press or release is noticed by comparing the down state around the base handling. A
    // setDown() from code does not pass here; the cell learns of it at the next syncCell().
    if (isDown() != wasDown) stateDidChange();
    return handled;
}

void ValidateAppearenceButton::paintEvent(QPaintEvent*) {
    syncCell();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setFont(font());
    painting_ = true;
    cell_->draw(painter, QRectF(rect()));
    painting_ = false;
}

void ValidateAppearenceButton::changeEvent(QEvent* event) {
    QAbstractButton::changeEvent(event);
    switch (event->type()) {
        case QEvent::PaletteChange:
            viewDidChangeEffectiveAppearance();
            break;
        case QEvent::EnabledChange:
            invalidateCursorRects();
            stateDidChange();
            break;
        case QEvent::FontChange:
            updateGeometry();
            break;
        default:
            break;
    }
}

void ValidateAppearenceButton::viewDidChangeEffectiveAppearance() {
    // Cells that do not take a colour scheme are left as they are, without a repaint.
    if (auto* configurable = dynamic_cast<AppearenceConfigurable*>(cell_.get())) {
        configurable->configure(platform::Appearance::shared().scheme());
        update();
    }
}

}  // namespace facetta
