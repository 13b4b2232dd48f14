#pragma once

#include <QAbstractButton>
#include <QImage>
#include <optional>

#include "facetta/CellProtocols.h"
#include "facetta/Images.h"
#include "platform/animation/LayerHost.h"

namespace facetta {

// The star's image: the active star for a favourite (the selected one in a selected row), else
// the plain star.
ImageName favoriteStarImage(bool isAltered, bool shoudUseSelected);
// A favourite's star is opaque; any other is hidden until its row is hovered.
double favoriteStarAlpha(bool isAltered);

// The fade a hover change starts: to 1 over 0.2 s when hovered, to 0 over 0.1 s when not; none
// for a favourite, whose star stays as it is.
struct StarFade {
    double alpha;
    double duration;
    bool operator==(const StarFade&) const = default;
};
std::optional<StarFade> favoriteHoverFade(bool isAltered, bool isHovered);

// The star of a location row. Its owner sets whether the location is a favourite, whether the
// row is selected and whether the pointer is over the row; the button paints its image at its
// alpha.
class FavoriteButton : public QAbstractButton, public Hoverable {
public:
    explicit FavoriteButton(QWidget* parent = nullptr);

    const QImage star;
    const QImage alteredStar;
    const QImage selectedStar;

    bool shoudUseSelected() const { return shoudUseSelected_; }
    // Changes the image only, never the alpha.
    void setShoudUseSelected(bool selected);
    bool isAltered() const { return isAltered_; }
    void setAltered(bool altered);
    bool isHovered() const override { return isHovered_; }
    void setHovered(bool hovered) override;

    // Image and alpha by the rules above, at once, ending a running fade.
    void updateImage();
    // Fades from where the alpha shows now; a favourite's star does not fade.
    void animateHover();

    const QImage& image() const { return *image_; }
    // The alpha shown now, and the one it ends at.
    double alphaValue() const { return alpha_.value(); }
    double targetAlphaValue() const { return alpha_.target(); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const QImage& imageFor(ImageName name) const;

    bool shoudUseSelected_ = false;
    bool isAltered_ = false;
    bool isHovered_ = false;
    const QImage* image_ = &star;
    platform::AnimatedValue alpha_;
};

}  // namespace facetta
