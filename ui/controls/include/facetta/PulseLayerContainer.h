#pragma once

#include <QColor>
#include <QRectF>
#include <functional>
#include <memory>
#include <vector>

#include "platform/animation/Animation.h"
#include "platform/animation/Layer.h"

namespace facetta {

// A stack of concentric gradient discs, each larger than the last, that breathe one after another,
// cycle after cycle. A stop takes effect only when the cycle in flight ends. Widget-free: its
// replicator is painted by whatever layer tree hosts it. GUI thread only.
class PulseLayerContainer : public std::enable_shared_from_this<PulseLayerContainer> {
    struct Private {
        explicit Private() = default;
    };

public:
    enum class AnimationState { stopped, running, stopping };

    static std::shared_ptr<PulseLayerContainer> create(int instanceCount, double instanceDelay);
    PulseLayerContainer(Private, int instanceCount, double instanceDelay);

    const std::shared_ptr<platform::Layer>& replicator() const { return replicator_; }
    const std::shared_ptr<platform::Layer>& circle() const { return circle_; }
    AnimationState state() const { return state_; }

    double instanceHalfAnimationDuration = 0.7;
    double toScale = 0.6;
    static constexpr double kCoefficient = 1.3;  // size ratio of neighbouring discs

    double instanceDelay() const { return replicator_->instanceDelay; }
    void setInstanceDelay(double delay) { replicator_->instanceDelay = delay; }
    int instanceCount() const { return replicator_->instanceCount; }
    void setInstanceCount(int count) { replicator_->instanceCount = count; }
    double additionalAnimationDuration() const { return instanceDelay() * (instanceCount() - 0.9); }

    const QColor& startColor() const { return startColor_; }
    const QColor& endColor() const { return endColor_; }

    // Lays the disc and the replicator out in `rect` (y-up, the host layer's coordinates).
    void layout(const QRectF& rect);
    void setColors(const QColor& start, const QColor& end);

    // stopped: a cycle starts; stopping: the cycle in flight goes on and the stop is called off
    // (its completions wait for a later stop); running: nothing.
    void animate();
    // Each completion given runs exactly once, in order, when the stop takes effect at the end of
    // the cycle in flight; at once when nothing runs.
    void stop(std::function<void()> completion = {});

    // One breathing cycle: to `toScale` and back, the copies' delays included.
    platform::Animation makeAnimationGroup() const;

private:
    void run();
    void cycleDidEnd();

    std::shared_ptr<platform::Layer> replicator_;
    std::shared_ptr<platform::Layer> circle_;
    AnimationState state_ = AnimationState::stopped;
    QColor startColor_;
    QColor endColor_;
    platform::Animation group_;
    std::vector<std::function<void()>> completions_;
};

// The inset of the largest disc within a host `height` tall: none for one disc or fewer.
double pulseInset(double height, int instanceCount, double toScale);

}  // namespace facetta
