/*
 * Runs a pulse of replicated gradient discs in whole cycles. layout() places the disc and its
 * replicator in the host's rectangle, while animate() and stop() move a state machine that is read
 * at the end of each cycle to run again or finish. A stop therefore lets the current cycle play
 * out before its completions are called. Cycle ends come back through the main queue on a weak
 * reference, which needs the object to be owned by a shared_ptr, as create() arranges.
 */
#include "facetta/PulseLayerContainer.h"

#include <QMatrix4x4>

#include "facetta/AnimationHelpers.h"
#include "facetta/Palette.h"
#include "pantrel/Geometry.h"
#include "platform/dispatch/DispatchQueue.h"

namespace facetta {

std::shared_ptr<PulseLayerContainer> PulseLayerContainer::create(int instanceCount, double instanceDelay) {
    return std::make_shared<PulseLayerContainer>(Private{}, instanceCount, instanceDelay);
}

PulseLayerContainer::PulseLayerContainer(Private, int instanceCount, double instanceDelay)
    : replicator_(platform::Layer::create()),
      circle_(platform::Layer::create()),
      startColor_(Palette::fromComponents(87, 150, 253, 0.20183209)),
      endColor_(Palette::fromComponents(47, 100, 255, 0.203125)) {
    replicator_->instanceCount = instanceCount;
    replicator_->instanceDelay = instanceDelay;
}

// For a height of 120 and three discs the inset is (120 - 60 / kCoefficient) / 3. A toScale above
// 1 enlarges the inset to leave room for the growth; a smaller one changes nothing.
double pulseInset(double height, int instanceCount, double toScale) {
    // The formula divides by the number of discs less one: one disc alone fills its host.
    if (instanceCount <= 1) return 0;
    const double n = instanceCount;
    double inset = (height - height / (PulseLayerContainer::kCoefficient * (n - 1))) / n;
    if (toScale > 1) inset *= toScale;
    return inset;
}

void PulseLayerContainer::layout(const QRectF& rect) {
    const double height = rect.height();
    const double inset = pulseInset(height, instanceCount(), toScale);
    const QRectF frame = rect.adjusted(inset, inset, -inset, -inset);
    // Geometry set outside such a transaction could glide to its new value instead of following
    // the host at once.
    platform::Transaction::withoutImplicitAnimation([&] {
        circle_->setValue("bounds", QRectF(QPointF(0, 0), frame.size()));
        circle_->setValue("position", rect.center());
        circle_->setValue("cornerRadius", frame.height() / 2);
        circle_->setValue("colors", std::vector<QColor>{startColor_, endColor_});
        circle_->setValue("shadowRadius", 5.0);
        circle_->setValue("shadowOpacity", 0.3);
        circle_->setValue("shadowOffset", QSizeF(0, 0));
        // The replicator's space is the host's, so its copies scale about the host's origin.
        replicator_->setValue("bounds", rect);
        replicator_->setValue("position", rect.center());
    });
    circle_->startPoint = {1, 1};
    circle_->endPoint = {0, 0};
    circle_->anchorPoint = {0.5, 0.5};
    replicator_->anchorPoint = {0.5, 0.5};
    // Each copy larger by the coefficient, moved back so that a square host keeps it centred.
    const auto shift = static_cast<float>(height * (1 - kCoefficient) * 0.5);
    const QMatrix4x4 scaled = pantrel::scale(QMatrix4x4(), kCoefficient, kCoefficient, 1);
    replicator_->setInstanceTransform(pantrel::concat(scaled, pantrel::translate(QMatrix4x4(), shift, shift, shift)));
    // Three copies lose a quarter of the alpha each, giving 1, 0.75 and 0.5, so the last one never
    // fades to nothing.
    replicator_->instanceAlphaOffset = -1.0 / (instanceCount() + 1);
    // layout() may run again after a resize, when the disc is already in place.
    if (circle_->superlayer() != replicator_.get()) replicator_->addSublayer(circle_);
}

void PulseLayerContainer::setColors(const QColor& start, const QColor& end) {
    // The colours are stored as well as applied because layout() writes the stored pair again.
    startColor_ = start;
    endColor_ = end;
    circle_->setValue("colors", std::vector<QColor>{start, end});
}

platform::Animation PulseLayerContainer::makeAnimationGroup() const {
    auto out = animation(AnimationKind::scaleXY, 1.0, toScale, instanceHalfAnimationDuration);
    auto back = animation(AnimationKind::scaleXY, toScale, 1.0, instanceHalfAnimationDuration);
    chain(out, back);
    platform::Animation group = platform::Animation::group({});
    with(group, {out, back});
    // Whatever additionalAnimationDuration() adds to the two halves becomes a rest before the next
    // cycle.
    group.duration = additionalAnimationDuration() + 2 * instanceHalfAnimationDuration;
    setTimingFunction(group.timingFunction, MediaTimingFunction::easeInEaseOut);
    return group;
}

void PulseLayerContainer::animate() {
    switch (state_) {
        case AnimationState::stopped:
            // The group is built only on leaving the stopped state and reused by each run(), so a
            // change to toScale or the durations waits for a full stop.
            group_ = makeAnimationGroup();
            run();
            state_ = AnimationState::running;
            break;
        case AnimationState::stopping:
            // Takes back a pending stop. The cycle under way simply continues, and completions
            // already queued wait for the next stop that goes through.
            state_ = AnimationState::running;
            break;
        case AnimationState::running:
            break;
    }
}

void PulseLayerContainer::stop(std::function<void()> completion) {
    if (state_ == AnimationState::stopped) {
        // With no cycle to wait for, the completion is called before stop() returns.
        if (completion) completion();
        return;
    }
    if (completion) completions_.push_back(std::move(completion));
    state_ = AnimationState::stopping;
}

void PulseLayerContainer::run() {
    platform::Transaction::write([&] { circle_->add(group_, "pulse"); },
                                 [weak = weak_from_this()] {
                                     // The extra trip through the main queue starts the next run()
                                     // outside the transaction's own callback. If the container is
                                     // gone by then, nothing happens.
                                     platform::DispatchQueue::main()->async([weak] {
                                         if (auto self = weak.lock()) self->cycleDidEnd();
                                     });
                                 });
}

void PulseLayerContainer::cycleDidEnd() {
    if (state_ != AnimationState::stopping) {
        state_ = AnimationState::running;
        run();
        return;
    }
    // The state changes before the completions run, so one of them may call animate() and start
    // afresh.
    state_ = AnimationState::stopped;
    // A completion may ask for another stop: take the list first.
    auto completions = std::exchange(completions_, {});
    for (auto& completion : completions) completion();
}

}  // namespace facetta
