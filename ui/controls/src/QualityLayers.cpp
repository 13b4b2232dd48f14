/*
 * Shows a quality level in a host layer as three bars, or as three pulsing dots while there is no
 * quality. setup() sets the fills and then swaps one set of layers for the other; both sets live
 * as long as the object and are placed by layOut() from the size last given to resize(). The dots
 * start pulsing through delayed tasks on the main queue. Each task carries the wave number of its
 * loading phase, so one left over from an earlier phase does nothing.
 */
#include "facetta/QualityLayers.h"

#include <chrono>
#include <utility>
#include <vector>

#include "facetta/AnimationHelpers.h"
#include "facetta/Images.h"
#include "facetta/QualityLayout.h"
#include "pantrel/ImageOperations.h"
#include "pantrel/LocalizationAdapter.h"
#include "platform/animation/Layer.h"
#include "platform/dispatch/DispatchQueue.h"

namespace facetta {
namespace {

using platform::Layer;

// Position is given as the frame's centre, which is right only while the layer's anchor point is
// its middle.
void placeLayer(Layer& layer, const QRectF& frame) {
    layer.setValue("bounds", QRectF(QPointF(0, 0), frame.size()));
    layer.setValue("position", frame.center());
}

}  // namespace

std::shared_ptr<QualityLayers> QualityLayers::create(std::shared_ptr<platform::Layer> host,
                                                     const QColor& color, const QColor& background) {
    return std::make_shared<QualityLayers>(Private{}, std::move(host), color, background);
}

QualityLayers::QualityLayers(Private, std::shared_ptr<platform::Layer> host, const QColor& color,
                             const QColor& background)
    : host_(std::move(host)) {
    const std::vector<QColor> colors{color, background};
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
        dot->setValue("colors", pantrel::LocalizationAdapter::isRightToLeftAdaptNeeded()
                                    ? std::vector<QColor>{background, color}
                                    : colors);
        dot->setValue("locations", std::vector<double>{0, 0.95});
        dot->setValue("cornerRadius", QualityLayout::kDotSide / 2);
        dot->startPoint = {0, 0.5};
        dot->endPoint = {1, 0.5};
    }
    unavailableImage_ = Layer::create();
    if (auto image = Images::named("Unavailable")) {
        // The full image is kept apart from the layer's contents, since layOut() may replace those
        // with a scaled copy and must scale from the original each time.
        unavailableSource_ = *image;
        unavailableImage_->contents = *image;
    }
}

void QualityLayers::setup(const QualityRepresentable* quality) {
    // The fills are set before the bars enter the host, so they do not appear with the level of an
    // earlier call.
    Transaction::withoutImplicitAnimation([&] {
        unavailableImage_->setValue("hidden", quality == nullptr || !quality->shouldShowCross());
        // Leaves only the lambda; the switch to the loading dots below still happens.
        if (quality == nullptr) return;
        const auto filled = filledBars(quality->level());
        for (std::size_t bar = 0; bar < bars_.size(); ++bar) {
            const double location = filled[bar] ? 1 : 0;
            // Two equal stops leave no blend between the colours: {1, 1} shows the bar wholly in
            // the first colour, {0, 0} wholly in the second.
            bars_[bar]->setValue("locations", std::vector<double>{location, location});
        }
    });
    if (quality == nullptr) {
        showLoading();
    } else {
        showBars();
    }
}

void QualityLayers::resize(const QSizeF& size) {
    size_ = size;
    layOut();
}

void QualityLayers::showBars() {
    // Makes pulse tasks that are still waiting out of date.
    ++loadingWave_;
    for (auto& dot : dots_) {
        dot->removeAllAnimations();  // taken out of the host, a dot stops pulsing
        dot->removeFromSuperlayer();
    }
    for (const auto& bar : bars_) host_->addSublayer(bar);
    host_->addSublayer(unavailableImage_);
    showsBars_ = true;
    layOut();
}

void QualityLayers::showLoading() {
    for (auto& bar : bars_) bar->removeFromSuperlayer();
    for (const auto& dot : dots_) host_->addSublayer(dot);
    showsBars_ = false;
    layOut();
    const unsigned wave = ++loadingWave_;
    for (std::size_t dot = 0; dot < dots_.size(); ++dot) {
        // Dot 0 starts without delay, dot 1 one step later and dot 2 two steps later, so the pulse
        // runs along the row.
        const auto delay =
            std::chrono::milliseconds(QualityLayout::kPulseStepMilliseconds * static_cast<int>(dot));
        platform::DispatchQueue::main()->asyncAfter(delay, [weak = weak_from_this(), dot, wave] {
            if (auto self = weak.lock()) self->startPulse(dot, wave);
        });
    }
}

void QualityLayers::startPulse(std::size_t dot, unsigned wave) {
    // showsBars_ alone is not enough: if bars came and went within the delay it is false again,
    // and the old task would start a dot ahead of its new turn.
    if (wave != loadingWave_ || showsBars_) return;
    auto pulse = animation(AnimationKind::scaleXY, 1.0, 0.65, 0.6);
    // Each dot shrinks to 0.65 in 0.6 seconds and grows back in the same time, a period of 1.2
    // seconds.
    pulse.autoreverses = true;
    pulse.repeatCount = platform::Animation::kForever;
    setTimingFunction(pulse.timingFunction, MediaTimingFunction::easeInEaseOut);
    dots_[dot]->anchorPoint = {0.5, 0.5};  // about its centre
    dots_[dot]->add(pulse, "pulse");
}

void QualityLayers::layOut() {
    // Measured in device-independent units, as the layout is, so a high-density image does not
    // count as larger than it is drawn.
    const QSizeF imageSize =
        unavailableSource_.isNull() ? QSizeF(0, 0) : unavailableSource_.deviceIndependentSize();
    const auto layout =
        qualityLayout(size_, imageSize, pantrel::LocalizationAdapter::isRightToLeftAdaptNeeded());
    Transaction::withoutImplicitAnimation([&] {
        placeLayer(*unavailableImage_, layout.image);
        // Contents are drawn at their own size: fitted here, a shrunk sign shows whole rather
        // than as a clipped arc of the full one.
        if (layout.image.size() == imageSize || layout.image.isEmpty()) {
            unavailableImage_->contents = unavailableSource_;
        } else if (auto fitted = pantrel::resized(unavailableSource_, layout.image.size())) {
            unavailableImage_->contents = *fitted;
        }
        // Both sets are placed, whichever one is in the host.
        for (std::size_t index = 0; index < 3; ++index) {
            placeLayer(*bars_[index], layout.bars[index]);
            placeLayer(*dots_[index], layout.dots[index]);
        }
    });
}

}  // namespace facetta
