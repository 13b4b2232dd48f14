#include "facetta/RoundedPulsView.h"

#include <QEvent>
#include <QPainter>
#include <QPointer>

#include "facetta/Palette.h"
#include "platform/dispatch/DispatchQueue.h"

namespace facetta {

RoundedPulsView::RoundedPulsView(QWidget* parent)
    : QWidget(parent),
      startColor(Palette::pulseStartColor()),
      endColor(Palette::pulseEndColor()),
      // Each layer update sets the discs up on a later pass of the main queue.
      updatePass_(this, [this] {
          platform::DispatchQueue::main()->async([self = QPointer<RoundedPulsView>(this)] {
              if (self) self->setupPulse();
          });
      }) {}

void RoundedPulsView::setupPulse() {
    if (!pulse_) {
        pulse_ = PulseLayerContainer::create(3, 0.25);
        pulse_->layout(QRectF(QPointF(0, 0), QSizeF(size())));
        canvas_.root()->addSublayer(pulse_->replicator());
        if (isAnimating_) pulse_->animate();
    }
    pulse_->setColors(startColor, endColor);
    QWidget::update();
}

void RoundedPulsView::animate() {
    if (pulse_) pulse_->animate();
    isAnimating_ = true;
}

void RoundedPulsView::stop(std::function<void()> completion) {
    if (pulse_ && pulse_->state() != PulseLayerContainer::AnimationState::stopped) {
        pulse_->stop([self = QPointer<RoundedPulsView>(this), completion = std::move(completion)] {
            if (self) self->isAnimating_ = false;
            if (completion) completion();
        });
        return;
    }
    isAnimating_ = false;
    if (completion) completion();
}

void RoundedPulsView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setClipRect(rect());
    canvas_.paint(painter);
}

void RoundedPulsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    updatePass_.request();
}

void RoundedPulsView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    canvas_.resize(size());
}

void RoundedPulsView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) updatePass_.request();
}

}  // namespace facetta
