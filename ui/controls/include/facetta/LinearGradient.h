#pragma once

#include <QColor>
#include <QGradientStops>
#include <QPainterPath>
#include <initializer_list>
#include <optional>
#include <vector>

class QPainter;

namespace facetta {

// Evenly spaced colours drawn horizontally (0°) or vertically (90°, bottom to top).
struct LinearGradient {
    enum class Direction { horizontal, vertical };

    std::vector<QColor> colors;
    Direction direction = Direction::horizontal;

    static LinearGradient with(std::initializer_list<QColor> colors) { return {colors, Direction::horizontal}; }

    LinearGradient mirrored() const;
    // Mirrored when the right-to-left adaption applies.
    LinearGradient mirrorIfNeeded() const;
    // None below two colours.
    std::optional<QGradientStops> gradient() const;

    // Fills the path (painter coordinates, y down) across its bounds; nothing without a gradient.
    void draw(QPainter& painter, const QPainterPath& path) const;
    // The same inside save/restore.
    void drawInCurrentContex(QPainter& painter, const QPainterPath& path) const;
};

}  // namespace facetta
