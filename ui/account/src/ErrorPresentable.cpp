/*
 * Fades an error box in and hides it again for screens that have one. Showing and hiding both call
 * prepare first, which attaches an opacity effect and an animated value to the box on first use;
 * without a box they do nothing.
 */
#include "facetta/ErrorPresentable.h"

#include <QGraphicsOpacityEffect>

#include "facetta/ErrorBox.h"
#include "platform/animation/LayerHost.h"
#include "platform/animation/TimingFunction.h"

namespace facetta {

ErrorPresentable::~ErrorPresentable() = default;

void ErrorPresentable::prepare() {
    ErrorBox* box = errorBox();
    if (box == nullptr || (effect_ && opacity_)) return;
    effect_ = new QGraphicsOpacityEffect(box);
    box->setGraphicsEffect(effect_);
    opacity_ = std::make_unique<platform::AnimatedValue>(
        [effect = effect_](double value) {
            if (effect) effect->setOpacity(value);
        },
        0);
    // A new QGraphicsOpacityEffect starts at 0.7, so zero is written here to agree with the
    // animated value's start.
    effect_->setOpacity(0);
}

void ErrorPresentable::showError(const QString& text) {
    prepare();
    ErrorBox* box = errorBox();
    if (box == nullptr) return;
    box->setError(text);
    box->show();
    opacity_->animate(1.0, 0.5, platform::TimingFunction::linear());
}

void ErrorPresentable::hideError() {
    prepare();
    ErrorBox* box = errorBox();
    if (box == nullptr) return;
    box->hide();
    // Hiding returns the opacity to zero at once, so the next showError fades in from nothing.
    opacity_->set(0);
}

double ErrorPresentable::errorOpacity() const { return opacity_ ? opacity_->value() : 0; }

double ErrorPresentable::appliedErrorOpacity() const { return effect_ ? effect_->opacity() : 0; }

}  // namespace facetta
