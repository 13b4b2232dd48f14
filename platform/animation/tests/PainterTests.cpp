#include <gtest/gtest.h>

#include <QPainter>

#include "platform/animation/LayerPainter.h"
#include "platform/dispatch/ScopedVirtualClock.h"
#include "testbed_desktop/PixelProbe.h"

namespace {

using platform::Layer;
using testbed_desktop::rgbaText;

QImage paint(const Layer& root, int width = 100, int height = 100) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    platform::paintLayerTree(painter, root, platform::mediaTime(), height);
    return image;
}

std::shared_ptr<Layer> rootOf(double size = 100) {
    auto root = Layer::create();
    root->anchorPoint = {0, 0};
    root->setValue("bounds", QRectF(0, 0, size, size));
    return root;
}

TEST(LayerPainter, YUpPlacement) {
    platform::ScopedVirtualClock clock;
    auto root = rootOf();
    auto square = Layer::create();
    square->anchorPoint = {0, 0};
    square->setValue("bounds", QRectF(0, 0, 10, 10));
    square->setValue("position", QPointF(0, 0));
    square->setValue("backgroundColor", QColor(Qt::red));
    root->addSublayer(square);
    const QImage image = paint(*root);
    EXPECT_EQ(image.pixelColor(5, 95), QColor(Qt::red)) << "bottom-left, y-up";
    EXPECT_EQ(image.pixelColor(5, 5).alpha(), 0);
}

TEST(LayerPainter, PartialStrokeAndEqualEnds) {
    platform::ScopedVirtualClock clock;
    auto root = rootOf();
    QPainterPath line;
    line.moveTo(0, 50);
    line.lineTo(100, 50);
    root->setValue("path", line);
    root->setValue("fillColor", QColor(Qt::transparent));
    root->setValue("strokeColor", QColor(Qt::blue));
    root->setValue("lineWidth", 4.0);
    root->setValue("strokeStart", 0.1);
    root->setValue("strokeEnd", 0.9);
    QImage image = paint(*root);
    EXPECT_EQ(image.pixelColor(5, 50).alpha(), 0) << "gap at the start";
    EXPECT_EQ(image.pixelColor(50, 50), QColor(Qt::blue));
    EXPECT_EQ(image.pixelColor(95, 50).alpha(), 0) << "gap at the end";
    root->setValue("strokeStart", 0.5);
    root->setValue("strokeEnd", 0.5);
    image = paint(*root);
    EXPECT_EQ(image.pixelColor(50, 50).alpha(), 0);
}

TEST(LayerPainter, RoundCapsReachBeyondTheStrokedPart) {
    platform::ScopedVirtualClock clock;
    struct Case {
        Qt::PenCapStyle cap;
        double strokeStart;
        int probeX;  // 3 points before where the stroked part begins
        bool painted;
    };
    const Case cases[] = {
        {.cap = Qt::FlatCap, .strokeStart = 0, .probeX = 7, .painted = false},
        {.cap = Qt::RoundCap, .strokeStart = 0, .probeX = 7, .painted = true},
        {.cap = Qt::FlatCap, .strokeStart = 0.5, .probeX = 47, .painted = false},
        {.cap = Qt::RoundCap, .strokeStart = 0.5, .probeX = 47, .painted = true},
    };
    for (const auto& c : cases) {
        auto root = rootOf();
        QPainterPath line;
        line.moveTo(10, 50);
        line.lineTo(90, 50);
        root->setValue("path", line);
        root->setValue("fillColor", QColor(Qt::transparent));
        root->setValue("strokeColor", QColor(Qt::blue));
        root->setValue("lineWidth", 8.0);
        root->setValue("strokeStart", c.strokeStart);
        root->lineCap = c.cap;
        const QImage image = paint(*root);
        EXPECT_EQ(image.pixelColor(c.probeX, 50).alpha() > 0, c.painted) << "cap " << c.cap << " start " << c.strokeStart;
        EXPECT_EQ(image.pixelColor(70, 50), QColor(Qt::blue));
    }
}

TEST(LayerPainter, GlowOnlyWithShadowOpacity) {
    platform::ScopedVirtualClock clock;
    auto root = rootOf();
    QPainterPath dot;
    dot.addEllipse(QPointF(50, 50), 10, 10);
    root->setValue("path", dot);
    root->setValue("fillColor", QColor(Qt::white));
    root->setValue("shadowColor", QColor(Qt::red));
    root->setValue("shadowRadius", 6.0);
    root->setValue("shadowOffset", QSizeF(0, 0));
    EXPECT_EQ(paint(*root).pixelColor(50, 37).alpha(), 0);
    root->setValue("shadowOpacity", 1.0);
    const QColor glow = paint(*root).pixelColor(50, 37);
    EXPECT_GT(glow.alpha(), 0) << rgbaText(glow);
    EXPECT_GT(glow.red(), glow.green()) << rgbaText(glow);
}

TEST(LayerPainter, MaskClipsAndContentsStayUpright) {
    platform::ScopedVirtualClock clock;
    auto root = rootOf();
    root->setValue("backgroundColor", QColor(Qt::green));
    auto mask = Layer::create();
    mask->anchorPoint = {0, 0};
    QPainterPath left;
    left.addRect(0, 0, 50, 100);
    mask->setValue("path", left);
    root->setMask(mask);
    QImage image = paint(*root);
    EXPECT_EQ(image.pixelColor(25, 50), QColor(Qt::green));
    EXPECT_EQ(image.pixelColor(75, 50).alpha(), 0);

    auto pictured = rootOf(20);
    QImage picture(20, 20, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::blue);
    QPainter(&picture).fillRect(0, 0, 20, 5, Qt::red);  // red on top
    pictured->contents = picture;
    image = paint(*pictured, 20, 20);
    EXPECT_EQ(image.pixelColor(10, 1), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(10, 18), QColor(Qt::blue));
}

}  // namespace
