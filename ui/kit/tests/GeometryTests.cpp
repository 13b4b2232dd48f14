/*
 * Checks geometry, transform and colour helpers against values worked out by hand. Paths are
 * flattened by elements() into a list of typed points, so a comparison fixes both the shape and
 * the order of its segments. Results that go through trigonometry or colour storage get a small
 * tolerance. The tests share no state.
 */
#include <gtest/gtest.h>

#include <QPainterPath>
#include <numbers>
#include <vector>

#include "pantrel/Geometry.h"

namespace {

using pantrel::Corners;

struct Element {
    QPainterPath::ElementType type;
    qreal x;
    qreal y;
    bool operator==(const Element&) const = default;
};

std::vector<Element> elements(const QPainterPath& path) {
    std::vector<Element> result;
    for (int i = 0; i < path.elementCount(); ++i) {
        const auto element = path.elementAt(i);
        result.push_back({element.type, element.x, element.y});
    }
    return result;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Element;
// it makes a failed path comparison print readable points.
void PrintTo(const Element& element, std::ostream* out) {
    *out << "{" << element.type << ", " << element.x << ", " << element.y << "}";
}

constexpr auto M = QPainterPath::MoveToElement;
constexpr auto L = QPainterPath::LineToElement;
// A cubic takes three elements: this one holds the first control point, and two CurveToDataElement
// entries follow with the second control point and the end point.
constexpr auto C = QPainterPath::CurveToElement;
constexpr auto D = QPainterPath::CurveToDataElement;

TEST(BezierPath, NoCornersIsFourStraightCorners) {
    EXPECT_EQ(elements(pantrel::bezierPath(QRectF(0, 0, 100, 40), Corners(), 10)),
              (std::vector<Element>{{M, 10, 0}, {L, 100, 0}, {L, 100, 40}, {L, 0, 40}, {L, 0, 0}, {L, 10, 0}}));
}

// Controls lie half a radius from the corner: the curve from (90, 0) to (100, 10) has (95, 0) and
// (100, 5), since 100 - 10 / 2 = 95.
TEST(BezierPath, AllCornersCurveWithHalfRadiusControls) {
    EXPECT_EQ(elements(pantrel::bezierPath(QRectF(0, 0, 100, 40), Corners::all, 10)),
              (std::vector<Element>{{M, 10, 0},
                                    {L, 90, 0}, {C, 95, 0}, {D, 100, 5}, {D, 100, 10},
                                    {L, 100, 30}, {C, 100, 35}, {D, 95, 40}, {D, 90, 40},
                                    {L, 10, 40}, {C, 5, 40}, {D, 0, 35}, {D, 0, 30},
                                    {L, 0, 10}, {C, 0, 5}, {D, 5, 0}, {D, 10, 0}}));
}

TEST(Corners, RawValues) {
    EXPECT_EQ((Corners{Corners::topLeft, Corners::topRight}).rawValue, 5);
    EXPECT_EQ(Corners(16).rawValue, 16);
    EXPECT_TRUE(Corners::all.contains(Corners::bottomRight));
    EXPECT_FALSE(Corners(16).contains(Corners::topLeft));
}

// A rectangle's new y is the height less its y and its own height, 100 - 10 - 5 = 85, because its
// origin moves to the opposite edge; a point needs just 100 - 2 = 98.
TEST(Flipped, RectAndPath) {
    EXPECT_EQ(pantrel::flipped(QRectF(10, 10, 20, 5), 100), QRectF(10, 85, 20, 5));
    QPainterPath path;
    path.moveTo(1, 2);
    path.lineTo(3, 90);
    EXPECT_EQ(elements(pantrel::flipped(path, 100)), (std::vector<Element>{{M, 1, 98}, {L, 3, 10}}));
}

TEST(Flipped, AnAreaFlipsOntoItselfAndItsTopStripOntoItsBottom) {
    const QRectF area(0, 27, 1920, 1053);  // a screen below a 27-pixel top panel
    // For the area to land on itself the height must be 27 + 27 + 1053 = 1107, not the area's own
    // 1053; the strip then goes to 1107 - 27 - 10 = 1070.
    const qreal height = pantrel::flipHeight(area);
    EXPECT_EQ(pantrel::flipped(area, height), area);
    EXPECT_EQ(pantrel::flipped(QRectF(100, 27, 50, 10), height), QRectF(100, 1070, 50, 10));
}

TEST(KeptInside, MovesTheLeastAndKeepsTheLeftAndTopEdgesOfWhatCannotFit) {
    const QRectF area(0, 0, 1000, 800);  // y up
    struct Case {
        const char* name;
        QRectF rect;
        QRectF kept;
    };
    // With y up the top edge is y + height. 500 + 710 passes 1000 by 210, which gives x = 290; a
    // height of 900 in an area of 800 keeps its top at 800, so y = 800 - 900 = -100.
    const Case cases[] = {
        {"inside: unmoved", {100, 100, 200, 100}, {100, 100, 200, 100}},
        {"over the left and bottom edges", {-170, -20, 710, 575}, {0, 0, 710, 575}},
        {"over the right and top edges", {500, 300, 710, 575}, {290, 225, 710, 575}},
        {"wider and taller: left and top edges kept", {-50, -50, 1200, 900}, {0, -100, 1200, 900}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pantrel::keptInside(c.rect, area), c.kept);
    }
}

TEST(GradientLine, CoversTheBounds) {
    struct Case {
        qreal degrees;
        QPointF start;
        QPointF end;
    };
    const Case cases[] = {
        {.degrees = 0, .start = {0, 20}, .end = {100, 20}},
        {.degrees = 90, .start = {50, 0}, .end = {50, 40}},
    };
    for (const auto& each : cases) {
        const auto [start, end] = pantrel::gradientLine(QRectF(0, 0, 100, 40), each.degrees);
        EXPECT_NEAR(start.x(), each.start.x(), 1e-9) << each.degrees;
        EXPECT_NEAR(start.y(), each.start.y(), 1e-9) << each.degrees;
        EXPECT_NEAR(end.x(), each.end.x(), 1e-9) << each.degrees;
        EXPECT_NEAR(end.y(), each.end.y(), 1e-9) << each.degrees;
    }
    const auto [start, end] = pantrel::gradientLine(QRectF(0, 0, 100, 100), 45);
    EXPECT_NEAR(start.x(), 0, 1e-9);
    EXPECT_NEAR(start.y(), 0, 1e-9);
    EXPECT_NEAR(end.x(), 100, 1e-9);
    EXPECT_NEAR(end.y(), 100, 1e-9);
}

// The order shows on x = 1: moving then scaling gives (1 + 10) * 2 = 22, scaling then moving gives
// 1 * 2 + 10 = 12.
TEST(Transforms, ConcatAppliesFirstThenSecond) {
    const QMatrix4x4 a = pantrel::translate(QMatrix4x4(), 10, 0, 0);
    const QMatrix4x4 b = pantrel::scale(QMatrix4x4(), 2, 2, 2);
    EXPECT_FLOAT_EQ(pantrel::concat(a, b).map(QVector3D(1, 0, 0)).x(), 22);
    EXPECT_FLOAT_EQ(pantrel::concat(b, a).map(QVector3D(1, 0, 0)).x(), 12);
    const QMatrix4x4 quarter = pantrel::rotate(QMatrix4x4(), std::numbers::pi_v<float> / 2, 0, 0, 1);
    EXPECT_NEAR(quarter.map(QVector3D(1, 0, 0)).y(), 1, 1e-6);
}

// Scaling x by 0 loses that coordinate, so there is no inverse and the input comes back unchanged.
TEST(Transforms, SingularInvertsToItself) {
    const QMatrix4x4 singular = pantrel::scale(QMatrix4x4(), 0, 1, 1);
    EXPECT_EQ(pantrel::invert(singular), singular);
    const QMatrix4x4 a = pantrel::translate(QMatrix4x4(), 10, 0, 0);
    EXPECT_FLOAT_EQ(pantrel::invert(a).map(QVector3D(10, 0, 0)).x(), 0);
}

// Highlight moves each channel the given fraction towards white, 0.5 + 0.5 * (1 - 0.5) = 0.75, and
// shadow towards black, 0.5 * (1 - 0.5) = 0.25.
TEST(Blend, HighlightAndShadowKeepAlpha) {
    const QColor color = QColor::fromRgbF(0.5f, 0.25f, 0.0f, 0.5f);
    const QColor light = pantrel::highlight(color, 0.5);
    EXPECT_NEAR(light.redF(), 0.75, 1e-3);
    EXPECT_NEAR(light.blueF(), 0.5, 1e-3);
    EXPECT_NEAR(light.alphaF(), 0.5, 1e-3);
    const QColor dark = pantrel::shadow(color, 0.5);
    EXPECT_NEAR(dark.redF(), 0.25, 1e-3);
    EXPECT_NEAR(dark.alphaF(), 0.5, 1e-3);
}

}  // namespace
