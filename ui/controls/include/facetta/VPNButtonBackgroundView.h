#pragma once

#include <QColor>
#include <QWidget>
#include <memory>

#include "facetta/LayerCanvas.h"
#include "facetta/PulseLayerContainer.h"
#include "facetta/VPNButtonPulse.h"

namespace facetta {

// The breathing discs behind the connect button, clipped to the view's bounds.
class VPNButtonBackgroundView : public LayerWidget, public VPNButtonPulse {
public:
    explicit VPNButtonBackgroundView(QWidget* parent = nullptr);

    // Made on first use: three discs 0.25 s apart, growing to 1.6 times in 1.5 s and back.
    PulseLayerContainer& pulseContainer();
    // Passes colours to the discs; the stored start and end colours stay.
    void setupColors(const QColor& start, const QColor& end);

    void animate() override;
    // Adds no completion and drops none.
    void stop() override;
    void highlight(double factor) override;
    // Marks the view for redisplay and runs its layer update at once.
    void update() override;
    QColor startColor() const override { return startColor_; }
    void setStartColor(const QColor& color) override { startColor_ = color; }
    QColor endColor() const override { return endColor_; }
    void setEndColor(const QColor& color) override { endColor_ = color; }

protected:
    void showEvent(QShowEvent* event) override;

    void updateLayer() override;

private:
    std::shared_ptr<PulseLayerContainer> pulseContainer_;
    QColor startColor_;
    QColor endColor_;
    bool shownOnce_ = false;
};

}  // namespace facetta
