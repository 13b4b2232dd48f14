/*
 * Runs the image helpers on small images painted in memory and probes single pixels of the
 * results. Probes use pixel coordinates while logical sizes and painting use points, so at ratio 2
 * a point covers two pixels each way. Blended or tinted colours are compared with a tolerance,
 * untouched ones exactly.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPainter>
#include <QPalette>

#include "pantrel/ImageOperations.h"
#include "testbed_desktop/PixelProbe.h"

namespace {

using testbed_desktop::nearColor;
using testbed_desktop::rgbaText;

// 40 × 30 points at ratio 2: left half opaque red, right half transparent.
QImage halfRed() {
    QImage image(80, 60, QImage::Format_ARGB32_Premultiplied);
    // The ratio is set before the painter opens, so the 20 × 30 rectangle below is in points and
    // covers 40 × 60 pixels.
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.fillRect(QRectF(0, 0, 20, 30), Qt::red);
    return image;
}

TEST(ImageOperations, ResizeKeepsSourceAndRatio) {
    const QImage source = halfRed();
    // A deep copy, so a helper that wrote into the source's pixels would show up in the comparison
    // below.
    const QImage before = source.copy();
    const auto result = pantrel::resizedProportionally(source, 20);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->deviceIndependentSize(), QSizeF(20, 15));
    EXPECT_EQ(result->devicePixelRatio(), 2);
    EXPECT_EQ(source, before);
    EXPECT_EQ(source.deviceIndependentSize(), QSizeF(40, 30));
    EXPECT_FALSE(pantrel::resized(QImage(), QSizeF(10, 10)));
    EXPECT_FALSE(pantrel::resizedProportionally(QImage(), 10));
}

TEST(ImageOperations, GradientFillsOnlyTheShape) {
    const QImage source = halfRed();
    // Without stops the same image comes back, still sharing its data, which the equal cache key
    // shows.
    EXPECT_EQ(pantrel::withGradient(source, std::nullopt, 0).cacheKey(), source.cacheKey());
    const QImage result = pantrel::withGradient(source, QGradientStops{{0, Qt::blue}, {1, Qt::green}}, 0);
    EXPECT_TRUE(nearColor(result.pixelColor(1, 30), QColor(Qt::blue), 8)) << rgbaText(result.pixelColor(1, 30));
    // Pixel 70 is point 35, beyond the red half that ends at point 20, so the gradient must leave
    // it transparent.
    EXPECT_EQ(result.pixelColor(70, 30).alpha(), 0);
    // Vertical (90°): bottom is the start colour.
    const QImage vertical = pantrel::withGradient(source, QGradientStops{{0, Qt::blue}, {1, Qt::green}}, 90);
    EXPECT_TRUE(nearColor(vertical.pixelColor(10, 59), QColor(Qt::blue), 8)) << rgbaText(vertical.pixelColor(10, 59));
    EXPECT_TRUE(nearColor(vertical.pixelColor(10, 0), QColor(Qt::green), 8)) << rgbaText(vertical.pixelColor(10, 0));
}

TEST(ImageOperations, TintKeepsAlpha) {
    QImage source(4, 4, QImage::Format_ARGB32_Premultiplied);
    source.fill(QColor(255, 0, 0, 128));
    source.setPixelColor(0, 0, Qt::transparent);
    const QImage tinted = pantrel::withTintColor(source, Qt::blue);
    EXPECT_TRUE(nearColor(tinted.pixelColor(2, 2), QColor(0, 0, 255, 128), 2)) << rgbaText(tinted.pixelColor(2, 2));
    EXPECT_EQ(tinted.pixelColor(0, 0).alpha(), 0);
    // Only the highlight's red, green and blue count; the expected alpha is the source's 128.
    const QColor accent = QGuiApplication::palette().color(QPalette::Highlight);
    EXPECT_TRUE(nearColor(pantrel::accented(source).pixelColor(2, 2), QColor(accent.red(), accent.green(), accent.blue(), 128), 2));
}

TEST(ImageOperations, MirrorSwapsColumns) {
    const QImage source = halfRed();
    const QImage mirrored = pantrel::mirror(source);
    EXPECT_EQ(mirrored.pixelColor(0, 0).alpha(), 0);
    EXPECT_EQ(mirrored.pixelColor(79, 0), QColor(Qt::red));
    EXPECT_EQ(mirrored.devicePixelRatio(), 2);
}

TEST(ImageOperations, CornerRadiusClearsCorners) {
    QImage source(40, 40, QImage::Format_ARGB32_Premultiplied);
    source.fill(Qt::red);
    const QImage rounded = pantrel::withCornerRadius(source, 10);
    EXPECT_EQ(rounded.pixelColor(0, 0).alpha(), 0);
    EXPECT_EQ(rounded.pixelColor(20, 20), QColor(Qt::red));
}

TEST(InnerShadow, StaysInsideThePath) {
    QImage canvas(200, 200, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    const QImage before = canvas.copy();
    QPainterPath path;
    path.addRect(50, 50, 100, 100);
    QPainter painter(&canvas);
    pantrel::drawInnerShadow(painter, path, Qt::black, 4, QSizeF(0, 0));
    // Drawing has to be finished before the pixels are read back.
    painter.end();
    // The path covers pixels 50 to 149, so 48 and 151 lie just outside it and must keep their
    // exact value.
    for (const QPoint outside : {QPoint(10, 10), QPoint(48, 100), QPoint(151, 100), QPoint(100, 190)}) {
        EXPECT_EQ(canvas.pixel(outside), before.pixel(outside)) << outside.x() << "," << outside.y();
    }
    EXPECT_LT(canvas.pixelColor(50, 100).lightness(), 200) << rgbaText(canvas.pixelColor(50, 100));
    // The centre is 50 pixels from the nearest edge, too far for this small shadow to reach.
    EXPECT_EQ(canvas.pixel(100, 100), before.pixel(100, 100));
}

}  // namespace
