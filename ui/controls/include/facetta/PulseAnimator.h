#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>
#include <memory>

#include "facetta/LayerCanvas.h"
#include "platform/animation/Animation.h"

namespace facetta {

// Rings that grow out of a view and fade, repeated until stopped. Rings larger than the view
// cannot be painted inside it, so they are painted by an overlay beside the view (same parent,
// just above it, centred on it, as large as the largest ring, blind to the mouse) that follows
// the view's moves and size.
class PulseAnimator {
public:
    PulseAnimator();
    ~PulseAnimator();
    PulseAnimator(const PulseAnimator&) = delete;
    PulseAnimator& operator=(const PulseAnimator&) = delete;

    QWidget* pulseView() const { return pulseView_; }
    // Held weakly; setting it prepares the layers.
    void setPulseView(QWidget* view);

    QColor pulseColor = Qt::white;
    double alpha = 0.8;  // a ring's opacity at its start
    bool isVanishing = true;  // rings fade out (else in)
    struct Scale {
        double start = 0.9;
        double end = 2.0;
    } scale;

    double animationDuration() const { return animationDuration_; }
    void setAnimationDuration(double duration);
    int pulseCount() const { return replicator_->instanceCount; }
    void setPulseCount(int count);

    const std::shared_ptr<platform::Layer>& animationLayer() const { return replicator_; }
    const std::shared_ptr<platform::Layer>& pulse() const { return pulse_; }
    platform::Animation pulseAnimation() const;
    QWidget* overlay() const;

    void prepareLayers();
    void layoutPulse();
    void start();
    void stop();

private:
    class Overlay;

    QPointer<QWidget> pulseView_;
    QPointer<Overlay> overlay_;
    std::shared_ptr<platform::Layer> replicator_;
    std::shared_ptr<platform::Layer> pulse_;
    double animationDuration_ = 0.3;
};

}  // namespace facetta
