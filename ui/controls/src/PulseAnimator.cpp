/*
 * Plays an endless pulse of rings centred on a chosen view. A replicator layer repeats one disc
 * layer, and an overlay widget paints them, as a sibling of the view or, if the view has no
 * parent, as its child. The overlay is also the view's event filter, so moving, resizing, showing
 * or hiding the view first re-places the overlay and then lays out the layers. Giving a new view
 * builds a new overlay but keeps the layers.
 */
#include "facetta/PulseAnimator.h"

#include <QEvent>
#include <QPainter>
#include <algorithm>

#include "facetta/AnimationHelpers.h"

namespace facetta {

// Paints the rings beside the pulse view and keeps itself centred on it.
class PulseAnimator::Overlay : public QWidget {
public:
    Overlay(QWidget* parent, PulseAnimator& animator) : QWidget(parent), animator_(animator) {
        // The overlay covers the view and would otherwise take the clicks meant for it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }
    LayerCanvas canvas{this};

    void follow(QWidget* view) {
        if (view == nullptr) return;
        // Leaves room for the disc at its end scale: a view 40 wide with an end scale of 3 gets a
        // square of side 120.
        const double side = std::max(1.0, view->width() * animator_.scale.end);
        // The centre must be in the coordinates of the overlay's parent: the view's geometry for a
        // sibling, its own rectangle when the view is that parent.
        const QPointF centre = view->parentWidget() == parentWidget() ? QRectF(view->geometry()).center()
                                                                      : QRectF(view->rect()).center();
        setGeometry(QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side).toAlignedRect());
        canvas.resize(size());
        setVisible(view->isVisible());
        // Just above the view: under the first sibling that follows it.
        if (parentWidget() != nullptr && view->parentWidget() == parentWidget()) {
            // Qt keeps child widgets in stacking order from back to front, so the first widget
            // after the view is the one directly above it.
            const auto siblings = parentWidget()->children();
            bool after = false;
            QWidget* next = nullptr;
            for (QObject* child : siblings) {
                if (child == view) after = true;
                else if (after && child != this && child->isWidgetType()) {
                    next = static_cast<QWidget*>(child);
                    break;
                }
            }
            if (next != nullptr) stackUnder(next);
            else raise();
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        canvas.paint(painter);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Show:
            case QEvent::Hide:
                // The cast holds because the filter is installed on the pulse view alone. follow()
                // must run before layoutPulse(), which reads the overlay's new size.
                follow(static_cast<QWidget*>(watched));
                animator_.layoutPulse();
                break;
            default:
                break;
        }
        // The event is only observed; the view still handles it.
        return false;
    }

private:
    PulseAnimator& animator_;
};

PulseAnimator::PulseAnimator() : replicator_(platform::Layer::create()), pulse_(platform::Layer::create()) {
    // The disc is invisible by itself and shows only while the animation drives its opacity, so
    // nothing is left on screen after stop().
    pulse_->setValue("opacity", 0.0);
    pulse_->anchorPoint = {0.5, 0.5};
    replicator_->anchorPoint = {0, 0};
    replicator_->addSublayer(pulse_);
}

// The overlay is a child of the host widget but holds a reference to this animator, so it must not
// outlive it.
PulseAnimator::~PulseAnimator() { delete overlay_.data(); }

QWidget* PulseAnimator::overlay() const { return overlay_.data(); }

void PulseAnimator::setPulseView(QWidget* view) {
    pulseView_ = view;
    prepareLayers();
}

void PulseAnimator::setAnimationDuration(double duration) {
    animationDuration_ = duration;
    // Spreads the copies evenly over one cycle: three copies in 1.5 seconds start 0.5 seconds
    // apart.
    replicator_->instanceDelay = duration / replicator_->instanceCount;
}

void PulseAnimator::setPulseCount(int count) {
    replicator_->instanceCount = count;
    // The count divides the duration, so it must be above zero.
    replicator_->instanceDelay = animationDuration_ / count;
}

void PulseAnimator::prepareLayers() {
    // The replicator outlives the overlay, so it leaves the old canvas before that is deleted.
    replicator_->removeFromSuperlayer();
    delete overlay_.data();
    if (pulseView_) {
        QWidget* host = pulseView_->parentWidget() != nullptr ? pulseView_->parentWidget() : pulseView_.data();
        overlay_ = new Overlay(host, *this);
        overlay_->canvas.root()->addSublayer(replicator_);
        pulseView_->installEventFilter(overlay_);
        overlay_->follow(pulseView_);
    }
    layoutPulse();
}

void PulseAnimator::layoutPulse() {
    if (!pulseView_ || !overlay_) return;
    const double width = pulseView_->width();
    const QSizeF area(overlay_->size());
    Transaction::withoutImplicitAnimation([&] {
        replicator_->setValue("bounds", QRectF(QPointF(0, 0), area));
        pulse_->setValue("bounds", QRectF(0, 0, width, width));
        pulse_->setValue("cornerRadius", width * 0.5);
        pulse_->setValue("backgroundColor", pulseColor);
        pulse_->setValue("position", QPointF(area.width() / 2, area.height() / 2));  // the view's centre
    });
}

platform::Animation PulseAnimator::pulseAnimation() const {
    const auto grow = animation(AnimationKind::scaleXY, scale.start, scale.end, animationDuration_);
    // With an alpha of 0.4 a vanishing pulse goes 0.4, 0.2, 0 and the other kind 0, 0.2, 0.4. The
    // key times put the middle value at a fifth of the cycle.
    std::vector<platform::AnimationValue> values{alpha, alpha * 0.5, 0.0};
    if (!isVanishing) std::ranges::reverse(values);
    auto fade = platform::Animation::keyframe("opacity", std::move(values), animationDuration_);
    fade.keyTimes = {0, 0.2, 1};
    auto group = platform::Animation::group({grow, fade}, animationDuration_);
    group.repeatCount = platform::Animation::kForever;
    return group;
}

void PulseAnimator::start() {
    // pulseColor is read only during layout, so this picks up a colour set since the last one.
    layoutPulse();
    pulse_->add(pulseAnimation(), "pulse");
    if (overlay_) overlay_->canvas.reconsider();
}

void PulseAnimator::stop() { pulse_->removeAllAnimations(); }

}  // namespace facetta
