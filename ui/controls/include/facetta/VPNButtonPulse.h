#pragma once

#include <QColor>

namespace facetta {

// What breathes behind the connect button.
class VPNButtonPulse {
public:
    virtual ~VPNButtonPulse() = default;

    // Start (or resume) breathing.
    virtual void animate() = 0;
    // Stop breathing at the end of the running cycle.
    virtual void stop() = 0;
    // Scale the disc to the factor at once (pressed feedback).
    virtual void highlight(double factor) = 0;
    // Redraw now.
    virtual void update() = 0;
    virtual QColor startColor() const = 0;
    virtual void setStartColor(const QColor& color) = 0;
    virtual QColor endColor() const = 0;
    virtual void setEndColor(const QColor& color) = 0;
};

}  // namespace facetta
