/*
 * Shows a group of pulsing discs drawn by layers rather than by a paint event. The container of
 * discs is built by whichever call needs it first, so colours, animation or a stop may be asked
 * for before the widget is shown. The first show then sizes the canvas, lays out the discs and
 * applies the stored colours.
 */
#include "facetta/VPNButtonBackgroundView.h"

#include "facetta/AnimationHelpers.h"
#include "facetta/Palette.h"

namespace facetta {

VPNButtonBackgroundView::VPNButtonBackgroundView(QWidget* parent)
    : LayerWidget(parent), startColor_(Palette::pulseStartColor()), endColor_(Palette::pulseEndColor()) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

PulseLayerContainer& VPNButtonBackgroundView::pulseContainer() {
    if (!pulseContainer_) {
        pulseContainer_ = PulseLayerContainer::create(3, 0.25);
        pulseContainer_->toScale = 1.6;
        pulseContainer_->instanceHalfAnimationDuration = 1.5;
        layerCanvas().root()->addSublayer(pulseContainer_->replicator());
    }
    return *pulseContainer_;
}

void VPNButtonBackgroundView::setupColors(const QColor& start, const QColor& end) { pulseContainer().setColors(start, end); }

void VPNButtonBackgroundView::animate() {
    auto& container = pulseContainer();
    // Replaces the scale that highlight() leaves on the circle, so the pulse does not start from
    // the pressed size.
    container.circle()->setValue("transform", platform::TransformParts{});
    container.setInstanceDelay(0.15);
    container.animate();
}

void VPNButtonBackgroundView::stop() { pulseContainer().stop(); }

void VPNButtonBackgroundView::highlight(double factor) {
    auto& container = pulseContainer();
    container.setInstanceDelay(0);  // all discs move together
    Transaction::write([&] {
        auto press = animation(AnimationKind::scaleXY, std::nullopt, factor, 0.15);
        setTimingFunction(press.timingFunction, MediaTimingFunction::easeInEaseOut);
        press.fillMode = platform::Animation::FillMode::forwards;
        container.circle()->add(press, "higlight");
        // Stores the animation's target in the layer itself too, so its own value agrees with
        // where the animation ends.
        container.circle()->setValue("transform.scale.xy", factor);  // the identity scaled by the factor
    });
}

void VPNButtonBackgroundView::update() {
    QWidget::update();
    updateLayer();
}

void VPNButtonBackgroundView::updateLayer() { setupColors(startColor_, endColor_); }

void VPNButtonBackgroundView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Layout is done once, with the size the widget has at its first show.
    if (shownOnce_) return;
    shownOnce_ = true;
    layerCanvas().resize(size());
    pulseContainer().layout(QRectF(QPointF(0, 0), QSizeF(size())));
    setupColors(startColor_, endColor_);
}

}  // namespace facetta
