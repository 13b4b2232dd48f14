/*
 * Draws a ring of eight dots that shrink and fade in turn, each dot a layer with its own endless
 * animation. Starting computes the dots from the widget's size less a small edge gap and adds them
 * to the canvas root, and stopping removes them. Setting up only adds layers, so a change of size
 * or look while spinning first clears the old dots and then builds new ones, which restarts the
 * cycle.
 */
#include "facetta/Spinner.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "facetta/AnimationHelpers.h"

namespace facetta {

std::vector<SpinnerDot> spinnerDots(const QSizeF& size, const QSizeF& bounds) {
    // For a width of 32 the dots are 8 wide on a radius of 12, so the first spans x 24 to 32 and
    // the fifth x 0 to 8, both flush with the area. The height serves for centring alone, so the
    // ring fits a square area.
    const double side = (size.width() + 8) / 5;
    const QPointF origin((bounds.width() - size.width()) * 0.5, (bounds.height() - size.height()) * 0.5);
    const double radius = size.width() * 0.5 - side * 0.5;
    std::vector<SpinnerDot> dots;
    for (int index = 0; index < 8; ++index) {
        const double angle = index * std::numbers::pi / 4;
        dots.push_back({.frame = QRectF(origin.x() + radius * (std::cos(angle) + 1), origin.y() + radius * (std::sin(angle) + 1),
                                        side, side),
                        .beginOffset = 0.12 * index});
    }
    return dots;
}

namespace {

// Between the outermost dots and the spinner's edge, so that the dots never touch its box.
constexpr double kEdgeGap = 2;

}  // namespace

Spinner::Spinner(QWidget* parent) : LayerWidget(parent) {}

QSizeF Spinner::dotArea() const {
    // The gap counts on both sides, so 36 becomes 32; a widget narrower than 4 pixels yields 0
    // rather than a negative size.
    return QSizeF(std::max(0.0, width() - 2 * kEdgeGap), std::max(0.0, height() - 2 * kEdgeGap));
}

void Spinner::startAnimating() {
    isAnimating_ = true;
    setUpAnimation(dotArea(), color);
}

void Spinner::stopAnimating() {
    isAnimating_ = false;
    // The list is kept in a local of its own because removing a dot changes the root's list during
    // the loop.
    const auto dots = layerCanvas().root()->sublayers();
    for (const auto& dot : dots) dot->removeFromSuperlayer();
    QWidget::update();
}

void Spinner::setUpAnimation(const QSizeF& size, const QColor& dotColor) {
    // One start time is shared by the eight dots, so they stay exactly 0.12 seconds apart: the
    // first begins at 0 and the last 0.84 seconds into the one second cycle.
    const double start = platform::mediaTime();
    auto scale = platform::Animation::keyframe("transform.scale", {1.0, 0.4, 1.0}, 1);
    scale.keyTimes = {0, 0.5, 1};
    auto opacity = platform::Animation::keyframe("opacity", {1.0, 0.3, 1.0}, 1);
    opacity.keyTimes = {0, 0.5, 1};
    auto group = platform::Animation::group({scale, opacity}, 1);
    setTimingFunction(group.timingFunction, MediaTimingFunction::linear);
    group.repeatCount = std::numeric_limits<float>::max();
    group.isRemovedOnCompletion = false;
    for (const auto& dot : spinnerDots(size, QSizeF(this->size()))) {
        auto layer = platform::Layer::create();
        QPainterPath circle;
        circle.addEllipse(QRectF(0, 0, dot.frame.width(), dot.frame.height()));
        layer->setValue("path", circle);
        layer->setValue("fillColor", dotColor);
        layer->setValue("bounds", QRectF(QPointF(0, 0), dot.frame.size()));
        layer->setValue("position", dot.frame.center());
        // The same group serves each dot, so its begin time has to be set before it is added.
        group.beginTime = start + dot.beginOffset;
        layer->add(group, "animation");
        layerCanvas().root()->addSublayer(layer);
    }
    QWidget::update();
}

void Spinner::updateLayer() {
    // Without this check an update would bring the dots back after a stop.
    if (!isAnimating_) return;
    const auto dots = layerCanvas().root()->sublayers();
    for (const auto& dot : dots) dot->removeFromSuperlayer();
    setUpAnimation(dotArea(), color);
}

void Spinner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spinning by itself belongs to the first show; a spinner stopped later does not start again
    // when it is hidden and shown.
    if (shownOnce_) return;
    shownOnce_ = true;
    if (!isAnimating_ && shouldSpinOnShow) startAnimating();
}

void Spinner::resizeEvent(QResizeEvent* event) {
    LayerWidget::resizeEvent(event);
    setNeedsLayerUpdate();  // the dots follow the size
}

}  // namespace facetta
