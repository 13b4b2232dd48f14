/*
 * Lays a layer tree over a parent widget without taking its mouse events, and can also render a
 * widget to an image. The overlay filters its parent's events and calls follow() to keep the
 * parent's size and stay on top.
 */
#include "facetta/LayerOverlay.h"

#include <QEvent>
#include <QPainter>

#include "platform/animation/LayerPainter.h"
#include "platform/animation/Transaction.h"

namespace facetta {

QImage snapshotOf(QWidget& widget) {
    const qreal ratio = widget.devicePixelRatioF();
    // Sized in device pixels: a 100 by 40 widget at ratio 2 needs 200 by 80, which still measures
    // 100 by 40 once the ratio is set.
    QImage image((QSizeF(widget.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    // Without the window background a plain label leaves its ground clear.
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

LayerOverlay::LayerOverlay(QWidget* parent)
    : QWidget(parent),
      root_(platform::Layer::create()),
      host_(root_, [this] { update(); }, this, [this] { return isVisible(); }) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    root_->anchorPoint = {0, 0};
    // The parent must not be null: it is used here and in follow().
    parent->installEventFilter(this);
    follow();
}

void LayerOverlay::follow() {
    setGeometry(parentWidget()->rect());
    // An implicit animation would let the root trail behind the resized parent.
    platform::Transaction::withoutImplicitAnimation([this] { root_->setValue("bounds", QRectF(rect())); });
    raise();
}

bool LayerOverlay::eventFilter(QObject* watched, QEvent* event) {
    // Stays over the parent's whole area and above children added later.
    if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::ChildAdded)) {
        follow();
    }
    return QWidget::eventFilter(watched, event);
}

void LayerOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    platform::paintLayerTree(painter, *root_, platform::mediaTime(), height());
}

}  // namespace facetta
