#pragma once

#include <QColor>
#include <QRectF>
#include <QWidget>
#include <vector>

#include "facetta/LayerCanvas.h"

namespace facetta {

// One dot of the spinner: its frame (y-up, in the spinner's coordinates) and when, after the
// spinner's start, its shrinking and fading begins.
struct SpinnerDot {
    QRectF frame;
    double beginOffset = 0;
};

// Eight dots on a circle of a spinner `size` large, centred in `bounds`; dot 0 at angle 0, counter-
// clockwise (dot 2 on top).
std::vector<SpinnerDot> spinnerDots(const QSizeF& size, const QSizeF& bounds);

// An activity indicator: eight dots on a circle that shrink and fade in turn.
class Spinner : public LayerWidget {
public:
    explicit Spinner(QWidget* parent = nullptr);

    bool shouldSpinOnShow = false;
    QColor color = Qt::white;

    bool isAnimating() const { return isAnimating_; }
    // Adds the dots (existing ones are not removed first).
    void startAnimating();
    void stopAnimating();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    // Rebuilds the dots while animating.
    void updateLayer() override;

private:
    void setUpAnimation(const QSizeF& size, const QColor& color);
    // The dots' circle: the spinner less a small gap on every side.
    QSizeF dotArea() const;

    bool isAnimating_ = false;
    bool shownOnce_ = false;
};

}  // namespace facetta
