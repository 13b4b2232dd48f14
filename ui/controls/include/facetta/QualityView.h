#pragma once

#include <QColor>
#include <QWidget>
#include <array>
#include <memory>

#include "facetta/LayerCanvas.h"
#include "facetta/QualityLayers.h"
#include "facetta/QualityLayout.h"
#include "facetta/QualityRepresentable.h"

namespace facetta {

// A location's connection quality as three ascending bars with the quality's text as tool tip; a
// crossed-out image beside them when the location cannot be reached; three dots pulsing one after
// another while no quality is known.
class QualityView : public LayerWidget {
public:
    using FillLevel = QualityFillLevel;

    explicit QualityView(QWidget* parent = nullptr);

    // Read when the bars and dots are first made: set them before the first `setup`.
    QColor qualityColor;
    QColor qualityBackgroundColor;

    // Shows the quality, or the loading dots without one; called again on every change.
    void setup(const QualityRepresentable* quality);

    bool showsBars() const { return layers_ && layers_->showsBars(); }
    // Empty before the first `setup`.
    const std::array<std::shared_ptr<platform::Layer>, 3>& bars() const;
    const std::array<std::shared_ptr<platform::Layer>, 3>& dots() const;
    const std::shared_ptr<platform::Layer>& unavailableImage() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    std::shared_ptr<QualityLayers> layers_;
};

}  // namespace facetta
