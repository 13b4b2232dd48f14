/*
 * Paints a star whose image and opacity follow two flags, altered and hovered. Free functions hold
 * the rules; the button stores the flags, points image_ at one of its own three images and keeps
 * the opacity in alpha_, which asks for a repaint as it changes. A star that is not altered shows
 * only through the hover fade.
 */
#include "facetta/FavoriteButton.h"

#include <QPainter>

#include "facetta/AnimationHelpers.h"

namespace facetta {

ImageName favoriteStarImage(bool isAltered, bool shoudUseSelected) {
    if (!isAltered) return ImageName::star;
    return shoudUseSelected ? ImageName::selectedStar : ImageName::activeStar;
}

double favoriteStarAlpha(bool isAltered) { return isAltered ? 1 : 0; }

std::optional<StarFade> favoriteHoverFade(bool isAltered, bool isHovered) {
    // No fade at all for an altered star, so moving the pointer away cannot hide it.
    if (isAltered) return std::nullopt;
    return isHovered ? StarFade{.alpha = 1, .duration = 0.2} : StarFade{.alpha = 0, .duration = 0.1};
}

FavoriteButton::FavoriteButton(QWidget* parent)
    : QAbstractButton(parent),
      star(Images::named(ImageName::star)),
      alteredStar(Images::named(ImageName::activeStar)),
      selectedStar(Images::named(ImageName::selectedStar)),
      alpha_([this](double) { update(); }, favoriteStarAlpha(false)) {}

void FavoriteButton::setShoudUseSelected(bool selected) {
    shoudUseSelected_ = selected;
    // Only the image changes here; the opacity is left alone, so a hover fade under way carries
    // on.
    image_ = &imageFor(favoriteStarImage(isAltered_, shoudUseSelected_));
    update();
}

void FavoriteButton::setAltered(bool altered) {
    isAltered_ = altered;
    updateImage();
}

void FavoriteButton::setHovered(bool hovered) {
    isHovered_ = hovered;
    animateHover();
}

void FavoriteButton::updateImage() {
    image_ = &imageFor(favoriteStarImage(isAltered_, shoudUseSelected_));
    // Set directly rather than through animate, which is kept for hovering.
    alpha_.set(favoriteStarAlpha(isAltered_));
    update();
}

void FavoriteButton::animateHover() {
    const auto fade = favoriteHoverFade(isAltered_, isHovered_);
    if (!fade) return;
    alpha_.animate(fade->alpha, fade->duration, rawValue(MediaTimingFunction::easeInEaseOut));
}

QSize FavoriteButton::sizeHint() const { return star.deviceIndependentSize().toSize(); }

void FavoriteButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setOpacity(alpha_.value());
    const QSizeF size = image_->deviceIndependentSize();
    // Centres the star at its own size: one 16 wide in a button 30 wide starts at x 7.
    painter.drawImage(QRectF(QPointF(width() - size.width(), height() - size.height()) / 2, size), *image_);
}

const QImage& FavoriteButton::imageFor(ImageName name) const {
    switch (name) {
        case ImageName::activeStar:
            return alteredStar;
        case ImageName::selectedStar:
            return selectedStar;
        // Covers the plain star and any name this button has no image for.
        default:
            return star;
    }
}

}  // namespace facetta
