/*
 * Draws the gradient views and the bare linear gradient into images and compares single pixels
 * with the expected colours. The widget tests share one render helper, which can also repaint just
 * a part, and a guard that sets the layout direction for one scope. Together they cover where the
 * colour stops lie, how right to left mirrors them, borders over fills, partial repaints and
 * gradients with too few colours.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPainter>
#include <QRegion>

#include "facetta/GradientViews.h"
#include "facetta/LinearGradient.h"
#include "testbed_desktop/PixelProbe.h"

namespace {

using facetta::GradientBox;
using facetta::GradientView;
using facetta::LinearGradient;
using facetta::SheetView;
using testbed_desktop::nearColor;
using testbed_desktop::rgbaText;

// The whole widget, or only a region of it, placed where it lies in the widget.
QImage render(QWidget& widget, const QRegion& region = QRegion()) {
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // QWidget::render moves the region's top left corner to the given offset. Passing that same
    // corner keeps each pixel at its widget coordinates; with a zero offset a part at (40, 10)
    // would land at (0, 0).
    widget.render(&image, region.isEmpty() ? QPoint() : region.boundingRect().topLeft(), region);
    return image;
}

// Sets the application's direction for one scope. It goes back to left to right, not to the
// earlier value, so these guards must not be nested.
struct LayoutDirection {
    explicit LayoutDirection(Qt::LayoutDirection direction) { QGuiApplication::setLayoutDirection(direction); }
    ~LayoutDirection() { QGuiApplication::setLayoutDirection(Qt::LeftToRight); }
};

// One setting of the box with a single pixel to look at. The start and end are fractions of the
// box's length, and the probe is in pixels of a box 100 wide and 20 high.
struct BoxCase {
    const char* name;
    qreal start;
    qreal end;
    bool vertical;
    Qt::LayoutDirection direction;
    bool adaption;
    QPoint probe;
    QColor expected;
};

TEST(GradientBox, StopsDirectionAndAdaption) {
    const QColor red(Qt::red);
    const QColor blue(Qt::blue);
    // With an end at 0.95, the gradient is finished at x = 95 and the rest is plain end colour,
    // which the probe at 97 hits. Equal locations leave no room for a blend, so the box is one
    // colour on each side of that point: at 1 the probe at 98 still sees the start colour, at 0
    // the probe at 1 already sees the end colour.
    const BoxCase cases[] = {
        {.name = "both at 1: start colour", .start = 1, .end = 1, .vertical = false, .direction = Qt::LeftToRight,
         .adaption = true, .probe = {98, 10}, .expected = red},
        {.name = "both at 0: end colour", .start = 0, .end = 0, .vertical = false, .direction = Qt::LeftToRight,
         .adaption = true, .probe = {1, 10}, .expected = blue},
        {.name = "defaults: start at the left", .start = 0, .end = 0.95, .vertical = false,
         .direction = Qt::LeftToRight, .adaption = true, .probe = {0, 10}, .expected = red},
        {.name = "defaults: last twentieth in the end colour", .start = 0, .end = 0.95, .vertical = false,
         .direction = Qt::LeftToRight, .adaption = true, .probe = {97, 10}, .expected = blue},
        {.name = "right to left swaps", .start = 0, .end = 0.95, .vertical = false, .direction = Qt::RightToLeft,
         .adaption = true, .probe = {0, 10}, .expected = blue},
        {.name = "right to left without the flag", .start = 0, .end = 0.95, .vertical = false,
         .direction = Qt::RightToLeft, .adaption = false, .probe = {0, 10}, .expected = red},
        {.name = "vertical: start at the bottom", .start = 0, .end = 0.95, .vertical = true,
         .direction = Qt::LeftToRight, .adaption = true, .probe = {50, 19}, .expected = red},
    };
    for (const auto& each : cases) {
        // Declared before the box, so the direction holds while the box is made and drawn, and is
        // put back only after the box is gone.
        LayoutDirection direction(each.direction);
        GradientBox box;
        box.resize(100, 20);
        box.setTheme(facetta::SimpleGradient::with(red, blue));
        box.startColorLocation = each.start;
        box.endColorLocation = each.end;
        box.isVertical = each.vertical;
        box.shouldUseRTLAdaption = each.adaption;
        const QColor actual = render(box).pixelColor(each.probe);
        // The tolerance covers the blend inside the first pixel. In the vertical case the centre
        // of row 19 is 0.5 of the 19 points from the bottom, about 2.6 percent, which shifts a
        // channel by about 7 of 255.
        EXPECT_TRUE(nearColor(actual, each.expected, 14)) << each.name << ": " << rgbaText(actual);
    }
}

TEST(GradientView, BorderAndFill) {
    GradientView view;
    view.resize(100, 40);
    // Square corners and one colour at both ends leave nothing to smooth or blend, so the checks
    // below can ask for exact colours.
    view.cornerRadius = 0;
    view.start = Qt::red;
    view.end = Qt::red;
    view.borderWidth = 2;
    view.borderColor = Qt::green;
    const QImage image = render(view);
    // The border of 2 covers columns 0 and 1, so column 0 is border and column 3 is clearly fill.
    EXPECT_EQ(image.pixelColor(0, 20), QColor(Qt::green)) << rgbaText(image.pixelColor(0, 20));
    EXPECT_EQ(image.pixelColor(3, 20), QColor(Qt::red)) << rgbaText(image.pixelColor(3, 20));
}

// A repaint of part of a view draws there exactly what a full paint draws.
TEST(GradientViews, PartialRepaintEqualsFullPaint) {
    GradientView gradient;
    gradient.start = Qt::red;
    gradient.end = Qt::blue;
    gradient.borderWidth = 2;
    gradient.borderColor = Qt::green;
    SheetView sheet;
    GradientBox box;
    box.cornerRadius = 6;
    box.borderWidth = 1;
    box.borderColor = Qt::yellow;
    for (QWidget* widget : std::initializer_list<QWidget*>{&gradient, &sheet, &box}) {
        widget->resize(120, 60);
        const QImage full = render(*widget);
        // Columns 40 to 69 and rows 10 to 39 lie well inside the widget. A gradient laid out over
        // the repainted part instead of the whole widget would show other colours here.
        const QRect part(40, 10, 30, 30);
        const QImage partial = render(*widget, QRegion(part));
        // QRect's bottom() and right() are the last row and column inside, hence the inclusive
        // ends.
        for (int y = part.top(); y <= part.bottom(); ++y) {
            for (int x = part.left(); x <= part.right(); ++x) {
                // Gradient spans may round a channel differently by one where they start.
                ASSERT_TRUE(nearColor(partial.pixelColor(x, y), full.pixelColor(x, y), 2))
                    << x << "," << y << ": " << rgbaText(partial.pixelColor(x, y)) << " against "
                    << rgbaText(full.pixelColor(x, y));
            }
        }
    }
}

TEST(LinearGradient, MirroringAndStops) {
    const auto gradient = LinearGradient::with({Qt::red, Qt::green, Qt::blue});
    EXPECT_EQ(gradient.mirrored().colors, (std::vector<QColor>{Qt::blue, Qt::green, Qt::red}));
    // Mirroring reverses the colours and leaves the direction as it was.
    EXPECT_EQ(gradient.mirrored().direction, LinearGradient::Direction::horizontal);
    // Nothing is needed left to right, so the colours come back in their order; the block below
    // asks again right to left.
    EXPECT_EQ(gradient.mirrorIfNeeded().colors, gradient.colors);
    {
        LayoutDirection direction(Qt::RightToLeft);
        EXPECT_EQ(gradient.mirrorIfNeeded().colors, gradient.mirrored().colors);
    }
    // One colour makes no gradient at all, while three colours give three stops.
    EXPECT_FALSE(LinearGradient::with({Qt::red}).gradient());
    ASSERT_TRUE(gradient.gradient());
    EXPECT_EQ(gradient.gradient()->size(), 3);
}

TEST(LinearGradient, SingleColourDrawsNothing) {
    QImage image(20, 20, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QPainterPath path;
    path.addRect(0, 0, 20, 20);
    // This path covers the whole image, so a single colour drawn as a plain fill would show at
    // (15, 10), which the check below expects to be empty.
    LinearGradient::with({Qt::red}).drawInCurrentContex(painter, path);
    auto vertical = LinearGradient::with({Qt::red, Qt::blue});
    vertical.direction = LinearGradient::Direction::vertical;
    QPainterPath half;
    // Only columns 0 to 9 are in the path, so the empty pixel at column 15 also proves that the
    // second gradient stays inside its path.
    half.addRect(0, 0, 10, 20);
    vertical.drawInCurrentContex(painter, half);
    painter.end();
    EXPECT_EQ(image.pixelColor(15, 10).alpha(), 0);
    // The bottom row shows the first colour, as a vertical gradient starts at the bottom. Its
    // centre is 0.5 of 20 points up, so a little blue is already mixed in.
    EXPECT_TRUE(nearColor(image.pixelColor(5, 19), QColor(Qt::red), 20)) << rgbaText(image.pixelColor(5, 19));
}

}  // namespace
