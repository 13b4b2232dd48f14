/*
 * Switches the pages of a stacked widget by animating pictures of them on an overlay. A transition
 * takes snapshots of both pages, puts them on layers kept per page, hides the real page and starts
 * the animations; finish then makes the real switch. inFlight_ counts the transitions still
 * running, so overlapping ones share one overlay and the last to finish hides it.
 */
#include "facetta/SlideTabWidget.h"

#include <QLayout>
#include <QPointer>
#include <utility>

#include "facetta/LayerOverlay.h"
#include "platform/animation/Layer.h"
#include "platform/animation/Transaction.h"
#include "platform/dispatch/DispatchQueue.h"

namespace facetta {

SlideTabWidget::SlideTabWidget(QWidget* parent) : QStackedWidget(parent) {
    overlay_ = new LayerOverlay(this);
    overlay_->hide();
}

// find is used so that a lookup adds no entry; a page that has not yet taken part in a slide gives
// null.
std::shared_ptr<platform::Layer> SlideTabWidget::pageLayer(int index) const {
    const auto found = layers_.find(widget(index));
    return found == layers_.end() ? nullptr : found->second;
}

std::shared_ptr<platform::Layer> SlideTabWidget::layerFor(QWidget* page) {
    auto& layer = layers_[page];
    if (!layer) {
        layer = platform::Layer::create();
        // As a page's backing layer: scaled about its bottom-left corner.
        layer->anchorPoint = {0, 0};
        platform::Transaction::withoutImplicitAnimation([&] { overlay_->root()->addSublayer(layer); });
    }
    return layer;
}

void SlideTabWidget::transition(int from, int to, const std::optional<SlideTransitionPlan>& plan,
                                std::function<void()> completion) {
    QWidget* outgoing = widget(from);
    QWidget* incoming = widget(to);
    // With nothing to animate the switch is immediate, yet the completion goes through the main
    // queue and does not run inside this call.
    if (!plan || outgoing == incoming || outgoing == nullptr || incoming == nullptr) {
        setCurrentIndex(to);
        if (completion) platform::DispatchQueue::main()->async(std::move(completion));
        return;
    }
    // The incoming page is laid out at the stack's size before its picture is taken.
    incoming->setGeometry(contentsRect());
    if (incoming->layout() != nullptr) incoming->layout()->activate();
    const QImage outgoingPicture = snapshotOf(*outgoing);
    const QImage incomingPicture = snapshotOf(*incoming);
    const auto outgoingLayer = layerFor(outgoing);
    const auto incomingLayer = layerFor(incoming);
    platform::Transaction::withoutImplicitAnimation([&] {
        // Layers stay in the overlay after their slide, so those of uninvolved pages have to be
        // hidden.
        for (const auto& [page, layer] : layers_)
            layer->setValue("hidden", page != outgoing && page != incoming);
        for (const auto& [layer, picture] :
             {std::pair{outgoingLayer, outgoingPicture}, std::pair{incomingLayer, incomingPicture}}) {
            layer->contents = picture;
            layer->setValue("bounds", QRectF(QPointF(), QSizeF(size())));
            layer->setValue("position", QPointF(0, 0));
        }
    });
    ++inFlight_;
    if (QWidget* current = currentWidget()) current->hide();
    overlay_->show();
    overlay_->raise();
    // The widget may be destroyed during the slide; QPointer then reads null, and neither finish
    // nor the completion runs.
    QPointer<SlideTabWidget> self(this);
    platform::Transaction::write(
        [&] {
            outgoingLayer->add(plan->outgoing, "1");
            incomingLayer->add(plan->incoming, "1");
        },
        [self, to, completion = std::move(completion)] {
            if (self) self->finish(to, completion);
        });
    overlay_->update();
}

// While later transitions still run, their overlay stands in for the page just switched to.
void SlideTabWidget::finish(int to, const std::function<void()>& completion) {
    setCurrentIndex(to);
    // With two slides overlapping, the count goes from 2 to 1 and the page is hidden again; at 0
    // the overlay goes.
    if (--inFlight_ > 0) {
        if (QWidget* current = currentWidget()) current->hide();
    } else {
        overlay_->hide();
        // Needed when the target was already the current index: setCurrentIndex then changes
        // nothing, and the page hidden by transition would stay hidden.
        if (QWidget* current = currentWidget()) current->show();
    }
    if (completion) completion();
}

}  // namespace facetta
