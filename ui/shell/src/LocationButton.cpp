/*
 * Draws a location button with an arrow that turns as the button expands. The arrow is a layer in
 * an overlay above the button: showing loads its picture, resizing moves it, enabling changes its
 * opacity and setExpanded rotates it. Layer changes are wrapped to suppress implicit animation, so
 * the turn is the only movement, and the later changes end by asking the overlay to repaint.
 */
#include "facetta/LocationButton.h"

#include <QEvent>
#include <numbers>

#include "facetta/AnimationHelpers.h"
#include "facetta/BackgroundButtonCells.h"
#include "facetta/Images.h"
#include "facetta/LayerOverlay.h"
#include "pantrel/ImageOperations.h"
#include "pantrel/LocalizationAdapter.h"
#include "platform/animation/Layer.h"

namespace facetta {

LocationButton::LocationButton(QWidget* parent)
    : ValidateAppearenceButton(parent, std::make_unique<ColorBackgroundButtonCell>()),
      overlay_(new LayerOverlay(this)),
      arrow_(platform::Layer::create()) {
    Transaction::withoutImplicitAnimation([this] { overlay_->root()->addSublayer(arrow_); });
}

// Reads the model, the value that was set, not one caught midway through an animation.
double LocationButton::arrowAlpha() const { return arrow_->model().opacity; }

void LocationButton::setupLocationImage(const QImage& image) {
    // If resizing gives nothing, the previous image stays.
    if (auto resized = pantrel::resizedProportionally(image, kImageWidth)) setImage(*resized);
}

void LocationButton::showEvent(QShowEvent* event) {
    ValidateAppearenceButton::showEvent(event);
    const QImage drawn = Images::named(ImageName::locationArrow);
    // Falls back to the picture as drawn if it can't be resized.
    const QImage arrow = pantrel::resized(drawn, QSizeF(kArrowSide, kArrowSide)).value_or(drawn);
    Transaction::withoutImplicitAnimation([&] {
        arrow_->setValue("opacity", isEnabled() ? 1.0 : 0.5);
        arrow_->contents =
            pantrel::LocalizationAdapter::isRightToLeftAdaptNeeded() ? pantrel::mirror(arrow) : arrow;
        // Bounds are in logical units: a 24-pixel picture at ratio 2 gets a 12-unit layer.
        arrow_->setValue("bounds", QRectF(QPointF(), arrow.deviceIndependentSize()));
    });
    if (auto* cell = cellAs<ColorBackgroundButtonCell>()) cell->imageYInset = -margin_;
    // Has to follow the bounds, since placement reads the arrow's height from them.
    placeArrow();
}

void LocationButton::resizeEvent(QResizeEvent* event) {
    ValidateAppearenceButton::resizeEvent(event);
    placeArrow();
}

// Centred across, its bottom `margin` above the button's bottom (y up).
void LocationButton::placeArrow() {
    const QSizeF size = arrow_->model().bounds.size();
    // The position is the layer's centre, hence the half height: a width of 100, a margin of 6 and
    // an arrow 10 high give (50, 11).
    Transaction::withoutImplicitAnimation(
        [&] { arrow_->setValue("position", QPointF(width() / 2.0, margin_ + size.height() / 2)); });
    overlay_->update();
}

// Other changes pass through to the base class; only enabling and disabling affect the arrow.
void LocationButton::changeEvent(QEvent* event) {
    ValidateAppearenceButton::changeEvent(event);
    if (event->type() != QEvent::EnabledChange) return;
    Transaction::withoutImplicitAnimation([this] { arrow_->setValue("opacity", isEnabled() ? 1.0 : 0.5); });
    overlay_->update();
}

// Turns the arrow half a circle, or back to zero. Right-to-left layouts negate the angle to match
// the mirrored picture, so the turn is mirrored too.
void LocationButton::setExpanded(bool expanded) {
    isExpanded_ = expanded;
    const double angle =
        pantrel::LocalizationAdapter::isRightToLeftAdaptNeeded() ? -std::numbers::pi : std::numbers::pi;
    // From where the arrow is now, so a turn reversed midway goes back from there.
    const double now = arrow_->presentation().transform.rotation;
    auto turn =
        platform::Animation::basic("transform.rotation.z", now, expanded ? angle : 0.0, kTurnDuration);
    setTimingFunction(turn.timingFunction, MediaTimingFunction::easeOut);
    Transaction::write([&] {
        // The model takes the final angle at once while the animation covers the way there.
        // Without this the arrow would jump back when the animation is removed at its end.
        Transaction::withoutImplicitAnimation(
            [&] { arrow_->setValue("transform.rotation.z", expanded ? angle : 0.0); });
        arrow_->add(turn, "transform.rotation.z");
    });
    overlay_->update();
}

}  // namespace facetta
