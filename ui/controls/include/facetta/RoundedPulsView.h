#pragma once

#include <QColor>
#include <QWidget>
#include <functional>
#include <memory>

#include "facetta/LayerCanvas.h"
#include "facetta/PulseLayerContainer.h"

namespace facetta {

// A view hosting three breathing discs. `animate` before the discs exist takes effect when they
// are made (at the first layer update); a stop before then keeps them still.
class RoundedPulsView : public LayerWidget {
public:
    explicit RoundedPulsView(QWidget* parent = nullptr);

    QColor startColor;
    QColor endColor;

    bool isAnimating() const { return isAnimating_; }
    PulseLayerContainer* pulse() const { return pulse_.get(); }

    void animate();
    // The completion runs once the breathing has stopped: at the end of the cycle in flight, or
    // at once when nothing breathes.
    void stop(std::function<void()> completion = {});

protected:
    void showEvent(QShowEvent* event) override;

    // Sets the discs up on a later pass of the main queue.
    void updateLayer() override;

private:
    void setupPulse();

    std::shared_ptr<PulseLayerContainer> pulse_;
    bool isAnimating_ = false;
};

}  // namespace facetta
