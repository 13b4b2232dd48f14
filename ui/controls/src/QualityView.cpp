/*
 * Shows a quality through QualityLayers, which are made at the first setup() call. The colour
 * fields are read at that moment, so they must be set before it to have an effect.
 */
#include "facetta/QualityView.h"

#include "facetta/Palette.h"

namespace facetta {
namespace {

// The accessors return references, so their empty results need storage that outlives the call.
const std::array<std::shared_ptr<platform::Layer>, 3> kNoLayers{};
const std::shared_ptr<platform::Layer> kNoLayer;

}  // namespace

QualityView::QualityView(QWidget* parent)
    : LayerWidget(parent),
      qualityColor(Palette::supportButtonColor()),
      qualityBackgroundColor(Palette::qualityBackground()) {}

void QualityView::setup(const QualityRepresentable* quality) {
    if (!layers_) {
        layers_ = QualityLayers::create(layerCanvas().root(), qualityColor, qualityBackgroundColor);
        // The widget may have had its resize event before the layers existed, so they are given
        // the size here.
        layers_->resize(QSizeF(size()));
    }
    layers_->setup(quality);
    // A null quality leaves the earlier tooltip in place.
    if (quality != nullptr) setToolTip(quality->stringValue());
}

const std::array<std::shared_ptr<platform::Layer>, 3>& QualityView::bars() const {
    return layers_ ? layers_->bars() : kNoLayers;
}

const std::array<std::shared_ptr<platform::Layer>, 3>& QualityView::dots() const {
    return layers_ ? layers_->dots() : kNoLayers;
}

const std::shared_ptr<platform::Layer>& QualityView::unavailableImage() const {
    return layers_ ? layers_->unavailableImage() : kNoLayer;
}

void QualityView::resizeEvent(QResizeEvent* event) {
    LayerWidget::resizeEvent(event);
    if (layers_) layers_->resize(QSizeF(size()));  // laid out anew from the width of the moment
}

}  // namespace facetta
