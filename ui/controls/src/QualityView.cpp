#include "facetta/QualityView.h"

#include <QPointer>
#include <chrono>

#include "facetta/AnimationHelpers.h"
#include "facetta/Images.h"
#include "facetta/Palette.h"
#include "pantrel/LocalizationAdapter.h"
#include "platform/dispatch/DispatchQueue.h"

namespace facetta {
namespace {

using platform::Layer;

void placeLayer(Layer& layer, const QRectF& frame) {
    layer.setValue("bounds", QRectF(QPointF(0, 0), frame.size()));
    layer.setValue("position", frame.center());
}

bool rightToLeft() { return pantrel::LocalizationAdapter::isRightToLeftAdaptNeeded(); }

}  // namespace

QualityView::QualityView(QWidget* parent)
    : LayerWidget(parent), qualityColor(Palette::supportButtonColor()), qualityBackgroundColor(Palette::qualityBackground()) {}

void QualityView::makeLayers() {
    if (bars_[0]) return;
    const std::vector<QColor> colors{qualityColor, qualityBackgroundColor};
    for (auto& bar : bars_) {
        bar = Layer::create();
        bar->setValue("colors", colors);
        bar->setValue("locations", std::vector<double>{0, 0});  // empty
        bar->setValue("cornerRadius", 1.0);
        bar->startPoint = {0.5, 0};  // bottom to top
        bar->endPoint = {0.5, 1};
    }
    for (auto& dot : dots_) {
        dot = Layer::create();
        // Shaded along the reading direction.
        dot->setValue("colors", rightToLeft() ? std::vector<QColor>{qualityBackgroundColor, qualityColor} : colors);
        dot->setValue("locations", std::vector<double>{0, 0.95});
        dot->setValue("cornerRadius", QualityLayout::kDotSide / 2);
        dot->startPoint = {0, 0.5};
        dot->endPoint = {1, 0.5};
    }
    unavailableImage_ = Layer::create();
    if (auto image = Images::named("Unavailable")) unavailableImage_->contents = *image;
}

void QualityView::setup(const QualityRepresentable* quality) {
    makeLayers();
    Transaction::withoutImplicitAnimation([&] {
        unavailableImage_->setValue("hidden", quality == nullptr || !quality->shouldShowCross());
        if (quality == nullptr) return;
        const auto filled = filledBars(quality->level());
        for (std::size_t bar = 0; bar < bars_.size(); ++bar) {
            const double location = filled[bar] ? 1 : 0;
            bars_[bar]->setValue("locations", std::vector<double>{location, location});
        }
    });
    if (quality == nullptr) {
        showLoading();
        return;
    }
    setToolTip(quality->stringValue());
    showBars();
}

void QualityView::showBars() {
    ++loadingWave_;
    for (auto& dot : dots_) {
        dot->removeAllAnimations();  // taken out of the view, a dot stops pulsing
        dot->removeFromSuperlayer();
    }
    const auto& root = layerCanvas().root();
    for (const auto& bar : bars_) root->addSublayer(bar);
    root->addSublayer(unavailableImage_);
    showsBars_ = true;
    layOut();
}

void QualityView::showLoading() {
    for (auto& bar : bars_) bar->removeFromSuperlayer();
    const auto& root = layerCanvas().root();
    for (const auto& dot : dots_) root->addSublayer(dot);
    showsBars_ = false;
    layOut();
    const unsigned wave = ++loadingWave_;
    for (std::size_t dot = 0; dot < dots_.size(); ++dot) {
        const auto delay = std::chrono::milliseconds(QualityLayout::kPulseStepMilliseconds * static_cast<int>(dot));
        platform::DispatchQueue::main()->asyncAfter(delay, [self = QPointer<QualityView>(this), dot, wave] {
            if (self) self->startPulse(dot, wave);
        });
    }
}

void QualityView::startPulse(std::size_t dot, unsigned wave) {
    if (wave != loadingWave_ || showsBars_) return;
    auto pulse = animation(AnimationKind::scaleXY, 1.0, 0.65, 0.6);
    pulse.autoreverses = true;
    pulse.repeatCount = platform::Animation::kForever;
    setTimingFunction(pulse.timingFunction, MediaTimingFunction::easeInEaseOut);
    dots_[dot]->anchorPoint = {0.5, 0.5};  // about its centre
    dots_[dot]->add(pulse, "pulse");
}

void QualityView::layOut() {
    if (!bars_[0]) return;
    const QSizeF imageSize = unavailableImage_->contents.isNull() ? QSizeF(0, 0) : unavailableImage_->contents.deviceIndependentSize();
    const auto layout = qualityLayout(QSizeF(size()), imageSize, rightToLeft());
    Transaction::withoutImplicitAnimation([&] {
        placeLayer(*unavailableImage_, layout.image);
        for (std::size_t index = 0; index < 3; ++index) {
            placeLayer(*bars_[index], layout.bars[index]);
            placeLayer(*dots_[index], layout.dots[index]);
        }
    });
}

void QualityView::resizeEvent(QResizeEvent* event) {
    LayerWidget::resizeEvent(event);
    layOut();  // laid out anew from the width of the moment
}

}  // namespace facetta
