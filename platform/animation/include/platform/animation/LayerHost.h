#pragma once

#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>

#include "platform/animation/Layer.h"
#include "platform/animation/TimingFunction.h"

namespace platform {

// Repaints a widget while its layer tree animates: a 16 ms timer that runs only while something
// in the tree runs and the host can be seen. Frames only repaint; animations end on the timer
// service's timers. `watched` (the widget) makes the host look again when it is shown, moved or
// resized; `isShown` tells whether it is visible and inside its window's visible area.
class LayerHost : public QObject {
public:
    LayerHost(std::shared_ptr<Layer> root, std::function<void()> repaint, QObject* watched = nullptr,
              std::function<bool()> isShown = {});
    ~LayerHost() override;

    const std::shared_ptr<Layer>& root() const { return root_; }
    bool isTicking() const { return timer_.isActive(); }
    // Starts or stops the timer as the tree and the host's visibility say.
    void reconsider();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void tick();
    bool shown() const { return !isShown_ || isShown_(); }

    std::shared_ptr<Layer> root_;
    std::function<void()> repaint_;
    std::function<bool()> isShown_;
    QTimer timer_;
};

// One number driven through a callback by the same engine (a window's frame, a drawer's width, a
// fade's opacity): the callback receives the presentation value on each frame and at the end.
class AnimatedValue {
public:
    explicit AnimatedValue(std::function<void(double)> apply, double initial = 0);

    double value() const;  // the presentation value now
    double target() const;  // the model value
    void set(double value);
    void animate(double to, double duration, TimingFunction curve, std::function<void()> completion = {});

private:
    std::shared_ptr<Layer> carrier_;
    std::function<void(double)> apply_;
    LayerHost host_;
};

}  // namespace platform
