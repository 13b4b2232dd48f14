#pragma once

#include <QColor>
#include <QWidget>

#include "facetta/Theme.h"

namespace facetta {

// A box filled with a two-colour gradient whose stops can be moved (indicator bars and dots).
// Equal locations paint two solid regions: both at 1 the start colour, both at 0 the end colour.
class GradientBox : public QWidget {
public:
    using ThemeType = SimpleGradient;

    explicit GradientBox(QWidget* parent = nullptr);

    const SimpleGradient& theme() const { return theme_; }
    // Repaints at once; the other properties show on the next paint.
    void setTheme(const SimpleGradient& theme);

    qreal startColorLocation = 0;
    qreal endColorLocation = 0.95;
    bool isVertical = false;
    bool shouldUseRTLAdaption = true;
    // The box itself, drawn under the gradient.
    QColor fillColor = Qt::transparent;
    QColor borderColor = Qt::transparent;
    qreal borderWidth = 0;
    qreal cornerRadius = 0;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SimpleGradient theme_{QColor(Qt::white), QColor(Qt::black)};
};

// A rounded rectangle filled with a two-colour gradient at any angle, with an optional border.
class GradientView : public QWidget {
public:
    explicit GradientView(QWidget* parent = nullptr);

    qreal angle = 90;
    qreal cornerRadius = 15;
    QColor start = Qt::white;
    QColor end = Qt::white;
    qreal borderWidth = 0;
    QColor borderColor = Qt::white;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The rounded, filled and stroked background of a sheet.
class SheetView : public QWidget {
public:
    explicit SheetView(QWidget* parent = nullptr);

    qreal cornerRadius = 10;
    QColor fillColor;
    QColor strokeColor;
    qreal lineWidth = 1;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace facetta
