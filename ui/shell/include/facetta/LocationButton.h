#pragma once

#include <QImage>
#include <memory>

#include "facetta/ValidateAppearenceButton.h"

namespace platform {
class Layer;
}

namespace facetta {

class LayerOverlay;

// A flag with a small arrow under it that turns half a turn while the button is expanded; the
// arrow fades to half while the button is disabled.
class LocationButton : public ValidateAppearenceButton {
public:
    static constexpr double kImageWidth = 23;
    static constexpr double kTurnDuration = 0.2;
    // The arrow's side: small enough to sit under a flag in a 40-point tab without touching it.
    static constexpr double kArrowSide = 10;

    explicit LocationButton(QWidget* parent = nullptr);

    double margin() const { return margin_; }
    // Read when the button is next shown.
    void setMargin(double margin) { margin_ = margin; }
    bool isExpanded() const { return isExpanded_; }
    void setExpanded(bool expanded);
    // The image drawn 23 points wide, its proportions kept.
    void setupLocationImage(const QImage& image);

    // The arrow, for tests and the gallery.
    const std::shared_ptr<platform::Layer>& arrowLayer() const { return arrow_; }
    double arrowAlpha() const;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void placeArrow();

    double margin_ = 13;
    bool isExpanded_ = false;
    LayerOverlay* overlay_;
    std::shared_ptr<platform::Layer> arrow_;
};

}  // namespace facetta
