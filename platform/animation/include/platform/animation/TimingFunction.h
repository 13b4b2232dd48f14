#pragma once

#include <QPointF>

namespace platform {

// A cubic timing curve from (0, 0) to (1, 1) through two control points; equal by its points.
class TimingFunction {
public:
    constexpr TimingFunction(double x1, double y1, double x2, double y2) : x1_(x1), y1_(y1), x2_(x2), y2_(y2) {}

    static constexpr TimingFunction linear() { return {0, 0, 1, 1}; }
    static constexpr TimingFunction easeIn() { return {0.42, 0, 1, 1}; }
    static constexpr TimingFunction easeOut() { return {0, 0, 0.58, 1}; }
    static constexpr TimingFunction easeInEaseOut() { return {0.42, 0, 0.58, 1}; }
    // What implicit animations use.
    static constexpr TimingFunction standard() { return {0.25, 0.1, 0.25, 1}; }

    // Progress at time fraction t in 0…1 (through a QEasingCurve built from the points).
    double valueForProgress(double t) const;

    QPointF controlPoint1() const { return {x1_, y1_}; }
    QPointF controlPoint2() const { return {x2_, y2_}; }
    constexpr bool operator==(const TimingFunction&) const = default;

private:
    double x1_;
    double y1_;
    double x2_;
    double y2_;
};

}  // namespace platform
