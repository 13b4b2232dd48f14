#pragma once

#include <QObject>
#include <QRectF>
#include <functional>

class QPainter;

namespace facetta {

// One row of the locations outline, painted by the outline's delegate. A row paints everything in
// its rectangle (background, separator, images, texts) and answers clicks on its own buttons.
// Main thread only.
class LocationRowView : public QObject {
public:
    struct PaintState {
        bool selected = false;
        bool rightToLeft = false;
    };

    // Paints into the row's rectangle of the painter's coordinates.
    virtual void paint(QPainter& painter, const QRectF& rect, const PaintState& state) = 0;
    // A press or release at this point of the row's own coordinates: true when a button of the
    // row takes it (a release there is its click), so the outline neither selects nor opens.
    virtual bool mouseEvent(bool release, const QPointF& at, const QSizeF& size, bool rightToLeft) {
        (void)release, (void)at, (void)size, (void)rightToLeft;
        return false;
    }

    // Redraws the row; set by what paints it.
    std::function<void()> repaint;

protected:
    void askRepaint() const {
        if (repaint) repaint();
    }
};

}  // namespace facetta
