#pragma once

#include <QColor>
#include <QImage>
#include <QSizeF>
#include <array>
#include <memory>

#include "facetta/QualityRepresentable.h"

namespace platform {
class Layer;
}

namespace facetta {

// The quality indicator's layers, without a widget: three ascending bars and the crossed-out image
// while a quality is known, three dots pulsing one after another while none is. They go into a host
// layer whose own coordinates (y-up from its origin) span the indicator, so the quality view and
// each location row can host them. Main thread only, as every layer.
class QualityLayers : public std::enable_shared_from_this<QualityLayers> {
    struct Private {
        explicit Private() = default;
    };

public:
    // The colours are read here, once.
    static std::shared_ptr<QualityLayers> create(std::shared_ptr<platform::Layer> host, const QColor& color,
                                                 const QColor& background);
    QualityLayers(Private, std::shared_ptr<platform::Layer> host, const QColor& color,
                  const QColor& background);

    // Shows the quality, or the loading dots without one; called again on every change.
    void setup(const QualityRepresentable* quality);
    // Places the parts anew for the indicator's size.
    void resize(const QSizeF& size);

    bool showsBars() const { return showsBars_; }
    const std::array<std::shared_ptr<platform::Layer>, 3>& bars() const { return bars_; }
    const std::array<std::shared_ptr<platform::Layer>, 3>& dots() const { return dots_; }
    const std::shared_ptr<platform::Layer>& unavailableImage() const { return unavailableImage_; }

private:
    void showBars();
    void showLoading();
    void layOut();
    void startPulse(std::size_t dot, unsigned wave);

    std::shared_ptr<platform::Layer> host_;
    QSizeF size_;
    std::array<std::shared_ptr<platform::Layer>, 3> bars_;
    std::array<std::shared_ptr<platform::Layer>, 3> dots_;
    std::shared_ptr<platform::Layer> unavailableImage_;
    QImage unavailableSource_;  // the image as drawn, before it is fitted to its place
    bool showsBars_ = false;
    unsigned loadingWave_ = 0;  // a dot's delayed start belongs to the wave that scheduled it
};

}  // namespace facetta
