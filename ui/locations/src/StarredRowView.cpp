/*
 * Gives rows their star and quality indicator: state, hover fade, clicks and painting. The star's
 * opacity lives in an animated value whose changes ask for a repaint, and painting reads the
 * current value. A click flips the star at once and then passes the new state to starAction. The
 * quality indicator is a small layer tree that is set up once and painted into the row.
 */
#include "facetta/StarredRowView.h"

#include <QPainter>
#include <QPointer>

#include "LocationRowDrawing.h"
#include "facetta/AnimationHelpers.h"
#include "facetta/ConnectionQualityRepresentation.h"
#include "facetta/FavoriteButton.h"
#include "facetta/FavoritesObserver.h"
#include "facetta/Palette.h"
#include "facetta/QualityLayers.h"
#include "platform/animation/Layer.h"
#include "platform/animation/LayerPainter.h"

namespace facetta {

using namespace location_rows;

// Held by the item's handler weakly; the row may end first.
class StarredRowView::Observer : public FavoritesObserver {
public:
    explicit Observer(StarredRowView& row) : row_(&row) {}
    void favoriteStatusDidChange(bool isFavorite) override {
        if (row_) row_->favoriteStatusDidChange(isFavorite);
    }

private:
    // QPointer becomes null when the row is destroyed, so a late notification does nothing.
    QPointer<StarredRowView> row_;
};

StarredRowView::StarredRowView()
    : starAlpha_([this](double) { askRepaint(); }),
      observer_(std::make_shared<Observer>(*this)),
      qualityRoot_([] {
          auto root = platform::Layer::create();
          // With the anchor at the corner, the layer is placed by its corner rather than by its
          // centre.
          root->anchorPoint = {0, 0};
          root->setValue("bounds", QRectF(0, 0, kQualityWidth, kQualityHeight));
          return root;
      }()),
      qualityHost_(std::make_unique<platform::LayerHost>(qualityRoot_, [this] { askRepaint(); })) {
    needsDisplay = [this] { askRepaint(); };
    qualityLayers_ =
        QualityLayers::create(qualityRoot_, Palette::supportButtonColor(), Palette::qualityBackground());
    qualityLayers_->resize(QSizeF(kQualityWidth, kQualityHeight));
}

StarredRowView::~StarredRowView() { stopObserving(); }

// The handler is a plain pointer, so it is used only while the observed item is still alive. Both
// members are cleared, which makes a second call harmless.
void StarredRowView::stopObserving() {
    if (!observed_.expired() && observedHandler_ != nullptr)
        observedHandler_->removeObserver(observer_.get());
    observed_.reset();
    observedHandler_ = nullptr;
}

std::shared_ptr<FavoritesObserver> StarredRowView::favoritesObserver() const { return observer_; }

void StarredRowView::setFavorite(bool isFavorite) {
    isFavorite_ = isFavorite;
    starIsAltered_ = isFavorite;
    starAlpha_.set(favoriteStarAlpha(starIsAltered_));
    askRepaint();
}

// Only the displayed state is flipped here; isFavorite_ keeps its value. The action runs last, so
// it sees the row already updated.
void StarredRowView::starClick() {
    starIsAltered_ = !starIsAltered_;
    starAlpha_.set(favoriteStarAlpha(starIsAltered_));
    askRepaint();
    if (starAction) starAction(starIsAltered_);
}

void StarredRowView::setQuality(const std::optional<echovan::ConnectionQuality>& quality) {
    // The layers are given a plain pointer, while quality_ owns the representation and keeps it
    // alive after this call. Without a quality, they are given null.
    quality_ = quality ? std::make_unique<ConnectionQualityRepresentation>(*quality) : nullptr;
    qualityLayers_->setup(quality_.get());
    askRepaint();
}

void StarredRowView::setHovered(bool hovered) {
    HoverableRowView::setHovered(hovered);
    // No fade comes back when hovering should leave the star as it is, and the opacity then stays
    // unchanged.
    if (const auto fade = favoriteHoverFade(starIsAltered_, hovered)) {
        starAlpha_.animate(fade->alpha, fade->duration, rawValue(MediaTimingFunction::easeInEaseOut));
    }
}

// A click needs both press and release on the star while the row is enabled. Pressing elsewhere
// and releasing on the star does nothing, and each release clears the remembered press. The result
// tells whether the star took the event.
bool StarredRowView::mouseEvent(bool release, const QPointF& at, const QSizeF& size, bool rightToLeft) {
    const QRectF row(QPointF(0, 0), size);
    const bool onStar = isEnabled() && placed(row, starRect(row), rightToLeft).contains(at);
    if (!release) {
        pressedOnStar_ = onStar;
        return onStar;
    }
    const bool click = onStar && pressedOnStar_;
    pressedOnStar_ = false;
    if (click) starClick();
    return click;
}

void StarredRowView::paintRowBase(QPainter& painter, const QRectF& rect, const PaintState& state) const {
    paintBackground(painter, rect,
                    state.selected ? RowBackground::selected
                                   : (isHovered() ? RowBackground::hovered : RowBackground::regular));
    if (showsSeparator_) paintSeparator(painter, rect, false);
}

void StarredRowView::paintStar(QPainter& painter, const QRectF& rect, const PaintState& state) const {
    const double alpha = starAlpha_.value();
    if (alpha <= 0) return;
    painter.save();
    // Multiplying keeps an opacity already set on the painter: 0.5 there and 0.5 for the star give
    // 0.25.
    painter.setOpacity(painter.opacity() * alpha);
    paintImage(painter, rowImage(favoriteStarImage(starIsAltered_, state.selected)),
               placed(rect, starRect(rect), state.rightToLeft));
    painter.restore();
}

void StarredRowView::paintQuality(QPainter& painter, const QRectF& rect, const PaintState& state) const {
    if (!qualityShown_) return;
    const QRectF where = placed(rect, qualityRect(rect, true), state.rightToLeft);
    painter.save();
    // The layer tree draws from its own origin, so the painter is moved to the indicator's corner
    // and restored afterwards.
    painter.translate(where.topLeft());
    platform::paintLayerTree(painter, *qualityRoot_, platform::mediaTime(), where.height());
    painter.restore();
}

}  // namespace facetta
