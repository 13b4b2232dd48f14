/*
 * Shows a layer tree inside an ordinary widget. LayerWidget forwards its paint and resize events
 * to the canvas, which paints the tree as it stands at the current media time. Changes that need
 * recomputing, such as a new palette, go through LayerUpdatePass, which runs them later on the
 * main queue.
 */
#include "facetta/LayerCanvas.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>

#include "platform/animation/LayerPainter.h"
#include "platform/dispatch/DispatchQueue.h"

namespace facetta {

LayerCanvas::LayerCanvas(QWidget* widget)
    : widget_(widget),
      root_([] {
          auto root = platform::Layer::create();
          root->anchorPoint = {0, 0};
          return root;
      }()),
      host_(root_, [widget] { widget->update(); }, widget, [widget] { return widget->isVisible(); }) {}

void LayerCanvas::resize(const QSizeF& size) {
    root_->setValue("bounds", QRectF(QPointF(0, 0), size));
}

void LayerCanvas::paint(QPainter& painter) const {
    platform::paintLayerTree(painter, *root_, platform::mediaTime(), widget_->height());
}

LayerUpdatePass::LayerUpdatePass(QWidget* widget, std::function<void()> pass) : widget_(widget), pass_(std::move(pass)) {}

void LayerUpdatePass::request() {
    // Three requests before the pass runs give one pass.
    if (*queued_) return;
    *queued_ = true;
    // The widget is checked before this is used, so the pass object must live as long as its
    // widget. The flag is cleared before pass_() runs, so a request made during the pass queues
    // another.
    platform::DispatchQueue::main()->async([widget = widget_, queued = queued_, this] {
        if (widget.isNull()) return;
        *queued = false;
        pass_();
        widget->update();
    });
}

void LayerWidget::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    // The repainted rectangle, not the whole widget: layers wholly outside it are left out.
    painter.setClipRect(event->rect() & rect());
    canvas_.paint(painter);
}

void LayerWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    canvas_.resize(size());
}

void LayerWidget::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) updatePass_.request();
}

}  // namespace facetta
