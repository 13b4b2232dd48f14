/*
 * Repaints a layer tree on a timer while something in it animates and it is shown. The root's
 * animation observer and the watched object's show, hide, move and resize events lead to
 * reconsider, which starts or stops the timer and paints a closing frame. AnimatedValue uses this
 * to animate a single number, carried as the opacity of a lone layer.
 */
#include "platform/animation/LayerHost.h"

#include <QEvent>

namespace platform {
namespace {

constexpr int kFrameMs = 16;

}  // namespace

LayerHost::LayerHost(std::shared_ptr<Layer> root, std::function<void()> repaint, QObject* watched,
                     std::function<bool()> isShown)
    : root_(std::move(root)), repaint_(std::move(repaint)), isShown_(std::move(isShown)) {
    timer_.setInterval(kFrameMs);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
    root_->setAnimationObserver([this] { reconsider(); });
    if (watched != nullptr) watched->installEventFilter(this);
    reconsider();
}

// The observer captures this host, and the shared root may outlive it.
LayerHost::~LayerHost() { root_->setAnimationObserver(nullptr); }

void LayerHost::reconsider() {
    if (root_->isAnimating() && shown()) {
        if (!timer_.isActive()) timer_.start();
    } else if (timer_.isActive()) {
        timer_.stop();
        // The last frame, at the end state.
        if (repaint_ && shown()) repaint_();
    }
}

void LayerHost::tick() {
    if (!root_->isAnimating() || !shown()) {
        reconsider();
        return;
    }
    if (repaint_) repaint_();
}

bool LayerHost::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::Move:
        case QEvent::Resize:
            reconsider();
            break;
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

AnimatedValue::AnimatedValue(std::function<void(double)> apply, double initial)
    : carrier_(Layer::create()),
      apply_(std::move(apply)),
      host_(carrier_, [this] { apply_(value()); }) {
    // The carrier is a root layer: setting it never animates by itself.
    carrier_->setValue("opacity", initial);
}

double AnimatedValue::value() const { return std::get<double>(carrier_->presentationValue("opacity")); }

double AnimatedValue::target() const { return carrier_->model().opacity; }

void AnimatedValue::set(double value) {
    // Removed first, as a running animation would go on covering the new value.
    carrier_->removeAllAnimations();
    carrier_->setValue("opacity", value);
    apply_(value);
}

void AnimatedValue::animate(double to, double duration, TimingFunction curve, std::function<void()> completion) {
    Transaction::write(
        [&] {
            // With no start value, add takes the one now showing, so an interrupted run continues
            // from there. It must precede setValue, which moves the model to the end.
            Animation animation = Animation::basic("opacity", std::nullopt, to, duration);
            animation.timingFunction = curve;
            carrier_->add(std::move(animation), "value");
            carrier_->setValue("opacity", to);
        },
        [weak = std::weak_ptr<Layer>(carrier_), apply = apply_, completion = std::move(completion)] {
            // Once the carrier is gone, neither apply nor the completion runs.
            auto carrier = weak.lock();
            if (!carrier) return;
            apply(std::get<double>(carrier->presentationValue("opacity")));
            if (completion) completion();
        });
}

}  // namespace platform
