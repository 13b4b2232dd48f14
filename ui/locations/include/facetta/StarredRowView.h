#pragma once

#include <QImage>
#include <functional>
#include <memory>
#include <optional>

#include "echovan/ConnectionQuality.h"
#include "facetta/HoverableRowView.h"
#include "facetta/LocationRowView.h"
#include "platform/animation/LayerHost.h"
#include "platform/dispatch/DispatchQueue.h"
#include "tessary/ObserviationHandler.h"

namespace platform {
class Layer;
}

namespace facetta {

class FavoritesObserver;
class QualityLayers;
class QualityRepresentable;

// What a country row and a region row share: the hover and selection background, the separator
// line, the favourite star fading in under the pointer, the quality indicator and the observation
// of the item whose star they show.
class StarredRowView : public LocationRowView, public HoverableRowView {
public:
    StarredRowView();
    ~StarredRowView() override;

    // Called with the new favourite state after a star click.
    std::function<void(bool)> starAction;

    bool isFavorite() const { return isFavorite_; }
    bool starIsAltered() const { return starIsAltered_; }
    // The star's alpha as it shows now.
    double starAlpha() const { return starAlpha_.value(); }
    bool showsSeparator() const { return showsSeparator_; }
    void setShowsSeparator(bool shows) { showsSeparator_ = shows; }

    // The star as the item's mark: image and alpha at once.
    void setFavorite(bool isFavorite);
    // The observed item told this mark.
    void favoriteStatusDidChange(bool isFavorite) { setFavorite(isFavorite); }
    void starClick();

    // The quality shown, or the loading dots for none; hidden when not shown.
    void setQuality(const std::optional<echovan::ConnectionQuality>& quality);
    void setQualityShown(bool shown) { qualityShown_ = shown; }
    bool qualityShown() const { return qualityShown_; }
    const std::shared_ptr<QualityLayers>& qualityLayers() const { return qualityLayers_; }

    void setHovered(bool hovered) override;

    bool mouseEvent(bool release, const QPointF& at, const QSizeF& size, bool rightToLeft) override;

protected:
    // Observes this item (a country or region) from now on, and no other.
    template <class Item>
    void observe(const std::shared_ptr<Item>& item) {
        stopObserving();
        observed_ = item;
        observedHandler_ = &item->observiationHandler();
        observedHandler_->addObserver(favoritesObserver(), platform::DispatchQueue::main());
    }
    void paintRowBase(QPainter& painter, const QRectF& rect, const PaintState& state) const;
    void paintStar(QPainter& painter, const QRectF& rect, const PaintState& state) const;
    void paintQuality(QPainter& painter, const QRectF& rect, const PaintState& state) const;

private:
    class Observer;
    std::shared_ptr<FavoritesObserver> favoritesObserver() const;
    void stopObserving();

    bool isFavorite_ = false;
    bool starIsAltered_ = false;
    bool showsSeparator_ = false;
    bool qualityShown_ = true;
    bool pressedOnStar_ = false;
    platform::AnimatedValue starAlpha_;
    std::shared_ptr<Observer> observer_;
    std::weak_ptr<const void> observed_;  // the handler lives as long as its item
    tessary::ObserviationHandler<FavoritesObserver>* observedHandler_ = nullptr;
    std::shared_ptr<platform::Layer> qualityRoot_;
    std::unique_ptr<platform::LayerHost> qualityHost_;
    std::shared_ptr<QualityLayers> qualityLayers_;
    std::unique_ptr<QualityRepresentable> quality_;
};

}  // namespace facetta
