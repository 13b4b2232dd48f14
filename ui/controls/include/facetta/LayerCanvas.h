#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

#include "platform/animation/Layer.h"
#include "platform/animation/LayerHost.h"

namespace facetta {

// A widget's layer tree: a root layer as large as the widget, y-up, repainting the widget while
// anything in it runs. The widget paints it from its paintEvent.
class LayerCanvas {
public:
    explicit LayerCanvas(QWidget* widget);

    const std::shared_ptr<platform::Layer>& root() const { return root_; }
    // The root's bounds follow the widget's size; call from resizeEvent.
    void resize(const QSizeF& size);
    // The tree as it presents now, into the widget's y-down painter.
    void paint(QPainter& painter) const;
    // Looks again whether frames are needed (after animations were added outside the tree's notice).
    void reconsider() { host_.reconsider(); }

private:
    QWidget* widget_;
    std::shared_ptr<platform::Layer> root_;
    platform::LayerHost host_;
};

// A widget's layer update ("the layer needs display", the first show, a palette change): however
// often it is asked for, one main-queue block runs it, then repaints. The block holds its widget
// by QPointer, so a widget destroyed meanwhile is left alone.
class LayerUpdatePass {
public:
    LayerUpdatePass(QWidget* widget, std::function<void()> pass);

    void request();
    bool isQueued() const { return *queued_; }

private:
    QPointer<QWidget> widget_;
    std::function<void()> pass_;
    std::shared_ptr<bool> queued_ = std::make_shared<bool>(false);
};

// A widget that paints its layer tree, clipped to its bounds. Its layer update runs in one
// coalesced main-queue pass after a palette change or `setNeedsLayerUpdate`.
class LayerWidget : public QWidget {
public:
    explicit LayerWidget(QWidget* parent = nullptr) : QWidget(parent) {}

    const LayerCanvas& canvas() const { return canvas_; }

protected:
    LayerCanvas& layerCanvas() { return canvas_; }
    void setNeedsLayerUpdate() { updatePass_.request(); }
    virtual void updateLayer() {}

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    LayerCanvas canvas_{this};
    LayerUpdatePass updatePass_{this, [this] { updateLayer(); }};
};

}  // namespace facetta
