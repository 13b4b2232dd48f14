/*
 * Hosts a PulseLayerContainer that is built in a task on the main queue. An animate() call that
 * comes earlier is only remembered in isAnimating_, and setupPulse() acts on it once the container
 * exists.
 */
#include "facetta/RoundedPulsView.h"

#include <QPointer>

#include "facetta/Palette.h"
#include "platform/dispatch/DispatchQueue.h"

namespace facetta {

RoundedPulsView::RoundedPulsView(QWidget* parent)
    : LayerWidget(parent), startColor(Palette::pulseStartColor()), endColor(Palette::pulseEndColor()) {}

void RoundedPulsView::updateLayer() {
    // The widget may be destroyed before the task runs; the QPointer is then null.
    platform::DispatchQueue::main()->async([self = QPointer<RoundedPulsView>(this)] {
        if (self) self->setupPulse();
    });
}

void RoundedPulsView::setupPulse() {
    if (!pulse_) {
        pulse_ = PulseLayerContainer::create(3, 0.25);
        // Layout happens only at creation, with the size of that moment; later calls refresh just
        // the colours.
        pulse_->layout(QRectF(QPointF(0, 0), QSizeF(size())));
        layerCanvas().root()->addSublayer(pulse_->replicator());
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
        // The flag stays set until the last cycle has ended. The caller's completion runs even if
        // the widget is gone by then.
        pulse_->stop([self = QPointer<RoundedPulsView>(this), completion = std::move(completion)] {
            if (self) self->isAnimating_ = false;
            if (completion) completion();
        });
        return;
    }
    isAnimating_ = false;
    if (completion) completion();
}

void RoundedPulsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    setNeedsLayerUpdate();
}

}  // namespace facetta
