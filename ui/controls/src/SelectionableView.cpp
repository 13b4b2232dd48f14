/*
 * Keeps one highlight shape behind the rows of a view and either slides it from row to row or
 * fades it in and out at a row. Both ways work on the same layer, made on first use, and take
 * their outlines from the row's size and the reading direction. A slide changes neither the hidden
 * flag nor the opacity, so a hidden shape has to be shown first. Rows must be direct children of
 * the view; for others the calls return without running the completion.
 */
#include "facetta/SelectionableView.h"

#include <QPointer>

#include "facetta/AnimationHelpers.h"
#include "facetta/Palette.h"
#include "facetta/SelectionHighlight.h"
#include "pantrel/LocalizationAdapter.h"

namespace facetta {
namespace {

using platform::Animation;

SelectionHighlight highlightFor(const QWidget& row, double margin) {
    return selectionHighlight(QRectF(QPointF(0, 0), QSizeF(row.size())), QSizeF(row.size()), margin,
                              pantrel::LocalizationAdapter::isRightToLeftAdaptNeeded());
}

}  // namespace

SelectionableView::SelectionableView(QWidget* parent) : LayerWidget(parent) {}

const std::shared_ptr<platform::Layer>& SelectionableView::shape() {
    if (!shape_) {
        shape_ = platform::Layer::create();
        shape_->anchorPoint = {0, 0};
        shape_->setValue("fillColor", Palette::regularBlockColor());
        shape_->setValue("strokeColor", Palette::regularBorderColor());
        shape_->zPosition = -1;
        layerCanvas().root()->addSublayer(shape_);
    }
    return shape_;
}

QPointF SelectionableView::framePosition(const QWidget& row) const {
    // Widgets count y downwards and layers upwards: in a view 300 high, a row at y 40 with height
    // 36 gets 300 - 40 - 36 = 224.
    return {static_cast<double>(row.x()), static_cast<double>(height() - row.y() - row.height())};
}

void SelectionableView::move(QWidget* row, std::function<void()> completion) {
    if (row == nullptr || row->parentWidget() != this) return;
    const auto& layer = shape();
    // The mask left by an earlier showing was cut for that row's size and would clip the shape at
    // a row of another size.
    Transaction::withoutImplicitAnimation([&] { layer->setMask(nullptr); });
    const QPainterPath target = highlightFor(*row, margin).path;
    // Starting from the presented path rather than the stored one lets a move that interrupts
    // another go on from the outline then on screen.
    Animation path = Animation::basic("path", layer->presentationValue("path"), target, duration);
    setTimingFunction(path.timingFunction, MediaTimingFunction::easeInEaseOut);
    Animation position = Animation::basic("position", std::nullopt, std::nullopt, duration);
    setTimingFunction(position.timingFunction, MediaTimingFunction::easeInEaseOut);
    Transaction::write(
        [&] {
            layer->add(path, "path");
            layer->add(position, "position");
            layer->setValue("path", target);
            layer->setValue("position", framePosition(*row));
        },
        std::move(completion));
}

void SelectionableView::makeHidden(bool hidden, QWidget* row, std::function<void()> completion) {
    if (row == nullptr || row->parentWidget() != this) return;
    const auto& layer = shape();
    const auto highlight = highlightFor(*row, margin);
    Transaction::withoutImplicitAnimation([&] {
        layer->setValue("position", framePosition(*row));
        // The shape must be visible for either fade; when hiding, the flag is set again in the
        // completion, once the fade has run.
        layer->setValue("hidden", false);
        // Showing puts the shape at the row at once: nothing slides there.
        if (!hidden) layer->setValue("path", highlight.path);
    });
    // Showing widens the mask from the row's rounded outline to the nearly square full one, and
    // hiding runs the same way back.
    const QPainterPath& from = hidden ? highlight.fullOutline : highlight.rowOutline;
    const QPainterPath& to = hidden ? highlight.rowOutline : highlight.fullOutline;
    const MediaTimingFunction timing = hidden ? MediaTimingFunction::easeOut : MediaTimingFunction::easeIn;
    auto mask = platform::Layer::create();
    mask->anchorPoint = {0, 0};
    mask->setValue("path", to);
    mask->setValue("fillColor", QColor(Qt::white));
    mask->setValue("strokeColor", QColor(Qt::white));
    layer->setMask(mask);
    Animation fade = Animation::basic("opacity", hidden ? 1.0 : 0.0, hidden ? 0.0 : 1.0, duration);
    // The layer's own opacity is not written, so the finished fade has to stay in place to hold
    // its end value.
    fade.isRemovedOnCompletion = false;
    fade.fillMode = Animation::FillMode::forwards;
    setTimingFunction(fade.timingFunction, timing);
    Animation outline = Animation::basic("path", from, to, duration);
    setTimingFunction(outline.timingFunction, timing);
    Transaction::write(
        [&] {
            mask->add(outline, "path");
            layer->add(fade, "opacity");
        },
        [self = QPointer<SelectionableView>(this), hidden, completion = std::move(completion)] {
            // The view may be gone by the time the fade ends; the caller's completion runs even
            // then.
            if (hidden && self && self->shape_) {
                Transaction::withoutImplicitAnimation([&] { self->shape_->setValue("hidden", true); });
            }
            if (completion) completion();
        });
    layerCanvas().reconsider();
}

void SelectionableView::updateLayer() {
    const auto& layer = shape();
    layer->setValue("fillColor", Palette::regularBlockColor());
    layer->setValue("strokeColor", Palette::regularBorderColor());
}

}  // namespace facetta
