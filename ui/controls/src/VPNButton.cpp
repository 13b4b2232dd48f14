/*
 * Draws a round connect button with a power symbol from animated layers, and turns the symbol into
 * a spinning arc while the connection is changing. A state change sets colours and glow at once;
 * if animated, it also starts the rotation or lets the state model decide how a running one goes
 * on. The rotation runs in cycles that restart themselves, and a wish to stop is noticed between
 * cycles, after which the symbol is drawn back. Presses go through the button cell, which compares
 * nothing itself and hears just of changes. Layers are placed on the first show, so earlier state
 * changes are merely remembered.
 */
#include "facetta/VPNButton.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <numbers>

#include "facetta/AnimationHelpers.h"
#include "facetta/Palette.h"
#include "platform/desktop/Appearance.h"
#include "platform/dispatch/DispatchQueue.h"

namespace facetta {
namespace {

using platform::Animation;
using platform::Layer;
using Model = ConnectButtonModel;

// QAbstractButton repaints at once as it is pressed and as it is clicked, before the button has
// changed a layer: the same picture again, and with it every sibling beneath the round button,
// while the click waits. The pressed look comes from the layers' animations, on the next frame,
// so the handler runs with updates off; turning them on again asks for that frame.
template <class Handle>
void withoutImmediateRepaint(QWidget* button, Handle handle) {
    // If updates are already off, someone else turned them off, and turning them on here would
    // undo that.
    if (!button->updatesEnabled()) {
        handle();
        return;
    }
    button->setUpdatesEnabled(false);
    handle();
    button->setUpdatesEnabled(true);
}

std::shared_ptr<Layer> makeShapeLayer() {
    auto layer = Layer::create();
    layer->setValue("fillColor", QColor(Qt::transparent));
    layer->setValue("strokeColor", Palette::powerDisabledColor());
    layer->lineCap = Qt::RoundCap;
    layer->setValue("lineWidth", 3.0);
    layer->anchorPoint = {0.5, 0.5};
    layer->setValue("shadowOffset", QSizeF(0, 0));
    return layer;
}

void setFrame(Layer& layer, const QRectF& frame) {
    layer.setValue("bounds", QRectF(QPointF(0, 0), frame.size()));
    layer.setValue("position", frame.center());
}

// The animations of one group, its own duration left at the default.
Animation groupOf(std::vector<Animation> animations) {
    // The group starts empty and receives its steps through with, which leaves its duration unset;
    // callers that need one set it afterwards.
    Animation group = Animation::group({});
    with(group, std::move(animations));
    return group;
}

}  // namespace

VPNButton::VPNButton(QWidget* parent)
    : QAbstractButton(parent),
      powerLineLayer_(makeShapeLayer()),
      powerCircleLayer_(makeShapeLayer()),
      bigCircleLayer_(makeShapeLayer()),
      powerRotationLayer_(makeShapeLayer()),
      backgroundLayer_(Layer::create()) {
    // The gradient runs straight from the middle of one horizontal edge to the middle of the
    // other.
    backgroundLayer_->startPoint = {0.5, 0};
    backgroundLayer_->endPoint = {0.5, 1};
    backgroundLayer_->setValue("colors", Model::backgroundColors(lastState_, false, isDark()));
}

void VPNButton::applyState(ScreenState state) { apply(state, false); }

void VPNButton::animateTo(ScreenState state) {
    if (state == lastState_) return;
    // Before the first show there are no laid out layers to animate, so the state is just kept for
    // the update requested then.
    if (!shown_) {
        lastState_ = state;
        return;
    }
    apply(state, true);
}

void VPNButton::apply(ScreenState state, bool animated) {
    // Stored first, so that whatever runs from here on, including a requested update, sees the new
    // state.
    lastState_ = state;
    applyAppearance(state);
    // The button can be without a pulse, so each use asks for it and checks.
    if (auto* pulse = this->pulse()) {
        const auto [start, end] = Model::pulseColors(state);
        pulse->setStartColor(start);
        pulse->setEndColor(end);
    }
    if (!animated) return;
    if (Model::isTransitional(state)) {
        startRotation();
        if (auto* pulse = this->pulse()) pulse->animate();
        return;
    }
    // The arc is not cut off here: the new rotation value is looked at when the current cycle
    // ends.
    rotation_ = Model::rotationAfterAnimatedChange(rotation_, state);
    if (auto* pulse = this->pulse()) pulse->stop();
}

bool VPNButton::isDark() const { return platform::Appearance::shared().scheme() == platform::ColorScheme::dark; }

void VPNButton::applyAppearance(ScreenState state) {
    const auto look = Model::appearance(state, isDark());
    bigCircleLayer_->setValue("opacity", look.bigCircleOpacity);
    if (look.glow) {
        setGlow(look.glow);
        setStrokeColor(look.strokeColor);
    } else {
        setStrokeColor(look.strokeColor);
        setGlow(std::nullopt);
    }
    // Must come last, because setting the stroke colour above also paints the big circle; without
    // a colour of its own that circle turns clear.
    bigCircleLayer_->setValue("strokeColor", look.bigCircleStroke.value_or(QColor(Qt::transparent)));
}

void VPNButton::setStrokeColor(const QColor& color) {
    for (const auto& layer : {powerLineLayer_, powerCircleLayer_, powerRotationLayer_, bigCircleLayer_}) {
        layer->setValue("strokeColor", color);
    }
}

void VPNButton::setGlow(const std::optional<QColor>& color) {
    // No colour means no glow: radius and opacity go to 0 and the colour to clear, along the same
    // animated way as switching it on.
    const double radius = color ? Model::kGlowRadius : 0.0;
    const QColor shadowColor = color.value_or(QColor(Qt::transparent));
    const double opacity = color ? 1.0 : 0.0;
    const Animation group = groupOf({makeAnimation("shadowRadius", radius), makeAnimation("shadowColor", shadowColor),
                                     makeAnimation("shadowOpacity", opacity)});
    Transaction::write([&] {
        for (const auto& layer : {powerLineLayer_, powerCircleLayer_, powerRotationLayer_}) {
            layer->add(group, "shadow");
            // The end values are also written to the layer itself, so that they hold independently
            // of the animation. The big circle takes no part in the glow.
            layer->setValue("shadowRadius", radius);
            layer->setValue("shadowColor", shadowColor);
            layer->setValue("shadowOpacity", opacity);
        }
    });
}

Animation VPNButton::makeAnimation(const std::string& keyPath, platform::AnimationValue to) {
    // No start value is given, so a caller names just the target; the step then holds that target
    // after it ends.
    Animation step = Animation::basic(keyPath, std::nullopt, std::move(to), Model::kStepAnimationDuration);
    setTimingFunction(step.timingFunction, MediaTimingFunction::easeInEaseOut);
    step.fillMode = Animation::FillMode::forwards;
    step.isRemovedOnCompletion = false;
    return step;
}

void VPNButton::updateLayer() {
    // Takes the pressed look into account, so an update in the middle of a press does not bring
    // back the released colours.
    backgroundLayer_->setValue("colors", Model::backgroundColors(lastState_, isDown(), isDark()));
    applyAppearance(lastState_);
    if (auto* pulse = this->pulse()) pulse->update();
    apply(lastState_, false);
}

void VPNButton::layoutLayers() {
    Transaction::withoutImplicitAnimation([&] {
        setFrame(*backgroundLayer_, QRectF(rect()));
        // Half the height makes a square button's background a full circle.
        backgroundLayer_->setValue("cornerRadius", height() / 2.0);
    });
    // The background comes first in the list so that it is added beneath the symbol. A layer
    // already under the root is skipped, which keeps a repeated call from adding it twice.
    for (const auto& layer : {backgroundLayer_, powerLineLayer_, powerCircleLayer_, powerRotationLayer_, bigCircleLayer_}) {
        if (layer->superlayer() != canvas_.root().get()) canvas_.root()->addSublayer(layer);
    }
}

void VPNButton::makePaths() {
    const auto shapes = Model::geometry(QRectF(rect()));
    Transaction::withoutImplicitAnimation([&] {
        setFrame(*powerLineLayer_, shapes.line.frame);
        powerLineLayer_->setValue("path", shapes.line.path);
        setFrame(*powerCircleLayer_, shapes.ring.frame);
        powerCircleLayer_->setValue("path", shapes.ring.path);
        // Drawing from 0.1 to 0.9 leaves a fifth of the ring open, split evenly around the point
        // where the path begins and ends.
        powerCircleLayer_->setValue("strokeStart", 0.1);
        powerCircleLayer_->setValue("strokeEnd", 0.9);
        setFrame(*powerRotationLayer_, shapes.rotation.frame);
        powerRotationLayer_->setValue("path", shapes.rotation.path);
        // The arc's layer is ready from the start but stays invisible until the rotation begins.
        powerRotationLayer_->setValue("opacity", 0.0);
        setFrame(*bigCircleLayer_, shapes.bigCircle.frame);
        bigCircleLayer_->setValue("path", shapes.bigCircle.path);
        // Overrides the width of 3 that the shared layer setup gave it.
        bigCircleLayer_->setValue("lineWidth", 1.0);
    });
    pathsMade_ = true;
}

void VPNButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    canvas_.paint(painter);
}

void VPNButton::showEvent(QShowEvent* event) {
    QAbstractButton::showEvent(event);
    // The rest is done once, with the size the button has at this moment; later shows keep the
    // layers and paths as they are.
    if (shown_) return;
    shown_ = true;
    canvas_.resize(size());
    layoutLayers();
    if (!pathsMade_) makePaths();
    // Connected here, so a press is passed on to the animations once the layers are in place.
    cell_.highlightHandler = [this](bool flag) { highlightChanged(flag); };
    updatePass_.request();
}

void VPNButton::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    canvas_.resize(size());
}

void VPNButton::changeEvent(QEvent* event) {
    QAbstractButton::changeEvent(event);
    // Before the first show nothing needs refreshing, as showing requests an update anyway.
    if (event->type() == QEvent::PaletteChange && shown_) updatePass_.request();
}

// The cell hears of every change of the pressed look, with where the pointer was.
void VPNButton::noticeDown(QPointF position) {
    // Called after the base class has handled an event, when the down flag is already current.
    // Moves that do not change the flag end here.
    if (isDown() == wasDown_) return;
    wasDown_ = isDown();
    // Set before the cell is told, because its handler reads this position to tell a click from a
    // press dragged away.
    lastPosition_ = position;
    cell_.highlight(wasDown_);
}

void VPNButton::mousePressEvent(QMouseEvent* event) {
    withoutImmediateRepaint(this, [&] { QAbstractButton::mousePressEvent(event); });
    noticeDown(event->position());
}

void VPNButton::mouseMoveEvent(QMouseEvent* event) {
    QAbstractButton::mouseMoveEvent(event);
    // Dragging off the button clears the down flag during the move, so the released look starts
    // there and not at the later release.
    noticeDown(event->position());
}

void VPNButton::mouseReleaseEvent(QMouseEvent* event) {
    // Taken before the base class runs, since the click and the handlers it calls happen inside
    // that call.
    const QPointF position = event->position();
    withoutImmediateRepaint(this, [&] { QAbstractButton::mouseReleaseEvent(event); });
    noticeDown(position);
}

void VPNButton::keyPressEvent(QKeyEvent* event) {
    withoutImmediateRepaint(this, [&] { QAbstractButton::keyPressEvent(event); });
    // A key has no pointer position; the centre lies inside the button, so releasing the key is
    // treated like a click.
    noticeDown(QRectF(rect()).center());
}

void VPNButton::keyReleaseEvent(QKeyEvent* event) {
    withoutImmediateRepaint(this, [&] { QAbstractButton::keyReleaseEvent(event); });
    noticeDown(QRectF(rect()).center());
}

void VPNButton::highlightChanged(bool flag) {
    if (!flag && rect().contains(lastPosition_.toPoint())) return;  // the click goes on to change the state
    // Reached by a press, or by a release outside the button, where no click follows to bring the
    // background back.
    animateHighlight(Model::isBusy(lastState_, rotation_));
}

void VPNButton::animateHighlight(bool busy) {
    const bool highlighted = isDown();
    const auto colors = Model::backgroundColors(lastState_, highlighted, isDark());
    const auto values = Model::pressValues(highlighted);
    const Animation colorsStep = makeAnimation("colors", colors);
    const Animation lineStep = makeAnimation("strokeStart", values.barStrokeStart);
    Animation ringStep = groupOf({makeAnimation("strokeStart", values.ringStrokeStart),
                                  makeAnimation("strokeEnd", values.ringStrokeEnd)});
    ringStep.duration = Model::kStepAnimationDuration;
    setTimingFunction(ringStep.timingFunction, MediaTimingFunction::easeInEaseOut);
    ringStep.fillMode = Animation::FillMode::forwards;
    Transaction::write([&] {
        backgroundLayer_->add(colorsStep, "colors");
        backgroundLayer_->setValue("colors", colors);
        // Leaves just this block: while busy, the background still answers the press, but the line
        // and ring belong to the rotation and are not touched.
        if (busy) return;
        if (auto* pulse = this->pulse()) pulse->highlight(values.discFactor);
        powerLineLayer_->add(lineStep, "line");
        powerCircleLayer_->add(ringStep, "circle");
        powerLineLayer_->setValue("strokeStart", values.barStrokeStart);
        powerCircleLayer_->setValue("strokeStart", values.ringStrokeStart);
        powerCircleLayer_->setValue("strokeEnd", values.ringStrokeEnd);
    });
}

void VPNButton::startRotation() {
    updatePass_.request();
    // The wish to stop has not been carried out yet, so taking it back is enough and the running
    // cycle is simply followed by another.
    if (rotation_ == RotationAnimationState::disabling) {
        rotation_ = RotationAnimationState::on;
        return;
    }
    if (rotation_ == RotationAnimationState::on) return;
    // Set before the animation starts, so a second call during the lead-in returns above instead
    // of starting a second rotation.
    rotation_ = RotationAnimationState::on;
    Transaction::write(
        [&] {
            // A stroke from 1 to the end has no length, so the line shrinks away; the ring does
            // the same by closing both ends on 0.5.
            powerLineLayer_->add(makeAnimation("strokeStart", 1.0), "startRotate");
            powerLineLayer_->setValue("strokeStart", 1.0);
            powerCircleLayer_->add(groupOf({makeAnimation("strokeStart", 0.5), makeAnimation("strokeEnd", 0.5)}), "startRotate");
            powerCircleLayer_->setValue("strokeStart", 0.5);
            powerCircleLayer_->setValue("strokeEnd", 0.5);
        },
        [self = QPointer<VPNButton>(this)] {
            // Even if the state settles during this lead-in, one cycle of the arc still runs
            // before the symbol returns.
            if (self) self->beginRotation();
        });
}

void VPNButton::beginRotation() {
    powerLineLayer_->setValue("hidden", true);
    powerCircleLayer_->setValue("hidden", true);
    powerRotationLayer_->setValue("opacity", 1.0);
    // An arc that ends at 0 is empty, so making the layer visible shows nothing until the
    // animations draw it.
    powerRotationLayer_->setValue("strokeEnd", 0.0);
    Transaction::write([&] { addRotationAnimations(); },
                       [self = QPointer<VPNButton>(this)] {
                           // The next cycle is posted to the main queue rather than started inside
                           // the completion, so each one begins after the finished transaction has
                           // unwound. The button can vanish in between, hence the second check.
                           platform::DispatchQueue::main()->async([self] {
                               if (self) self->rotationCycleDidEnd();
                           });
                       });
}

void VPNButton::addRotationAnimations() {
    // The turn ends at the angle it began with, so the following cycle joins on without a jump.
    Animation turn = Animation::basic("transform.rotation.z", 2 * std::numbers::pi, 0.0, Model::kTurnDuration);
    turn.repeatCount = 1;
    powerRotationLayer_->add(turn, "rotate");
    // The arc grows from nothing, chases its tail and vanishes twice per turn.
    const auto step = [](const std::string& keyPath, double begin) {
        // The arc's end runs from 0 to 1 second and its start from 0.5 to 1.5 in the group's time.
        // At 0.5 the first half is drawn, at 1 the second half is left, and at 1.5 the start has
        // caught up and nothing remains.
        Animation inner = Animation::basic(keyPath, 0.0, 1.0, 1.0);
        setTimingFunction(inner.timingFunction, MediaTimingFunction::easeInEaseOut);
        inner.fillMode = Animation::FillMode::forwards;
        inner.isRemovedOnCompletion = false;
        inner.beginTime = begin;
        Animation group = groupOf({inner});
        group.duration = Model::kConnectingAnimationStepDuration;
        group.repeatCount = 2;
        return group;
    };
    powerRotationLayer_->add(step("strokeEnd", 0), "strokeEnd");
    powerRotationLayer_->add(step("strokeStart", 0.5), "strokeStart");
}

void VPNButton::rotationCycleDidEnd() {
    // The one place where a wish to stop takes effect, so the arc finishes its cycle instead of
    // breaking off halfway.
    if (rotation_ == RotationAnimationState::disabling) {
        restoreSymbol();
        return;
    }
    Transaction::write([&] { addRotationAnimations(); },
                       [self = QPointer<VPNButton>(this)] {
                           platform::DispatchQueue::main()->async([self] {
                               if (self) self->rotationCycleDidEnd();
                           });
                       });
}

void VPNButton::restoreSymbol() {
    // The line and ring were hidden with their strokes closed, so they reappear empty and grow
    // back in the animation below.
    powerLineLayer_->setValue("hidden", false);
    powerCircleLayer_->setValue("hidden", false);
    powerRotationLayer_->setValue("opacity", 0.0);
    Transaction::write(
        [&] {
            powerLineLayer_->add(makeAnimation("strokeStart", 0.0), "startRotate");
            powerLineLayer_->setValue("strokeStart", 0.0);
            powerCircleLayer_->add(groupOf({makeAnimation("strokeStart", 0.15), makeAnimation("strokeEnd", 0.85)}),
                                   "startRotate");
            powerCircleLayer_->setValue("strokeStart", 0.1);
            powerCircleLayer_->setValue("strokeEnd", 0.9);
        },
        [self = QPointer<VPNButton>(this)] {
            if (!self) return;
            self->updatePass_.request();
            // A call to start during this animation finds the state disabling and merely sets it
            // to on, though no cycle is running any more. So the wish is noted here, and the state
            // goes to off first, because starting returns at once when it is on.
            const bool restartRequested = self->rotation_ == RotationAnimationState::on;
            self->rotation_ = RotationAnimationState::off;
            if (restartRequested) self->startRotation();
        });
}

}  // namespace facetta
