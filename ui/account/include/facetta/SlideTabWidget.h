#pragma once

#include <QStackedWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "facetta/SlideTabViewController.h"
#include "pantrel/ViewLifetime.h"

namespace platform {
class Layer;
}

namespace facetta {

class LayerOverlay;

// The tab container's pages. A transition paints snapshots of both pages in an overlay, one
// layer per page scaled about its bottom-left corner, while the live pages stay hidden, and
// switches when the animations end. A transition started during another replaces the pages'
// animations; every one still switches, in order.
class SlideTabWidget : public QStackedWidget, public SlideTabView {
public:
    explicit SlideTabWidget(QWidget* parent = nullptr);

    std::weak_ptr<SlideTabView> view() const { return lifetime_.view(); }
    // The layer that paints a page's snapshot while it moves; none before its first transition.
    std::shared_ptr<platform::Layer> pageLayer(int index) const;
    bool isTransitioning() const { return inFlight_ > 0; }

    QSizeF frameSize() const override { return size(); }
    QSizeF boundsSize() const override { return size(); }
    bool isRightToLeft() const override { return layoutDirection() == Qt::RightToLeft; }
    void transition(int from, int to, const std::optional<SlideTransitionPlan>& plan,
                    std::function<void()> completion) override;

private:
    std::shared_ptr<platform::Layer> layerFor(QWidget* page);
    void finish(int to, const std::function<void()>& completion);

    LayerOverlay* overlay_ = nullptr;
    std::map<QWidget*, std::shared_ptr<platform::Layer>> layers_;
    int inFlight_ = 0;
    pantrel::ViewLifetime<SlideTabView> lifetime_{*this};
};

}  // namespace facetta
