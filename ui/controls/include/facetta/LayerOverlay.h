#pragma once

#include <QWidget>
#include <memory>

#include "platform/animation/Layer.h"
#include "platform/animation/LayerHost.h"

namespace facetta {

// A live widget as a picture at its screen's pixel ratio, on a transparent ground: what stands in
// for it while it is scaled or faded.
QImage snapshotOf(QWidget& widget);

// A child that covers its parent, lets the pointer through and paints a layer tree above the
// parent's other children (snapshots of live children while they animate), repainting while
// the tree animates. The root layer has the overlay's bounds, origin at the bottom left (y up).
class LayerOverlay : public QWidget {
public:
    explicit LayerOverlay(QWidget* parent);

    const std::shared_ptr<platform::Layer>& root() const { return root_; }
    // Starts the frames for animations the tree does not announce itself (a mask's).
    void reconsider() { host_.reconsider(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();

    std::shared_ptr<platform::Layer> root_;
    platform::LayerHost host_;
};

}  // namespace facetta
