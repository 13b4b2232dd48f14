#pragma once

#include <QColor>
#include <QImage>
#include <QRectF>
#include <optional>

#include "facetta/ButtonCell.h"
#include "facetta/Images.h"

namespace facetta {

// Where a pop-up's arrows go in its frame (y down), for the bottom arrow's drawn size: 10 points
// in from the trailing edge (the left one right to left); a pull-down's one arrow centred on the
// frame's middle, a pop-up's two meeting there, the top one above.
struct PopUpArrowRects {
    QRectF bottom;
    std::optional<QRectF> top;
};
PopUpArrowRects popUpArrowRects(const QRectF& frame, const QSizeF& arrowSize, bool pullsDown,
                                bool rightToLeft);

// The cell of the interface's pop-up and pull-down buttons: a flat rounded fill in a state
// colour instead of a bezel, its own arrows at the trailing edge and the title in its own colour,
// moved down by an inset. Screens colour it with one of the two colourings; it picks none itself.
class CustomPopUpButtonCell : public ButtonCell {
public:
    CustomPopUpButtonCell();

    QColor enabledColor = Qt::white;
    QColor highlightColor = Qt::white;
    QColor textColor = Qt::white;
    qreal titleYInset = 2;
    QImage topArrow;
    QImage bottomArrow;
    bool pullsDown = false;

    // Pressed before enabled: the highlight colour, else the enabled colour, else that at half alpha.
    QColor fillColor() const;
    // The title's attributes as drawn: the text colour, at half alpha while disabled.
    TextAttributes drawnAttributes(const TextAttributes& titleAttributes) const;
    // The bottom arrow at a width of 10 points; none when it cannot be resized (an empty image).
    std::optional<QImage> drawnArrow() const;

    void defaultColorize();
    void wlanTableColorize();

    QRectF titleRect(const QRectF& bounds) const override;
    // Fills the whole control, whatever the frame, and draws the arrows.
    void drawBezel(QPainter& painter, const QRectF& frame) override;
    QRectF drawTitle(QPainter& painter, const QString& title, const TextAttributes& attributes,
                     const QRectF& frame) override;

private:
    void colorize(const QColor& color, ImageName top, ImageName bottom);
};

}  // namespace facetta
