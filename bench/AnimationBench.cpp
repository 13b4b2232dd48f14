// One mid-animation frame of a tree like the connect button's, painted at 2x into 400 x 400
// pixels: a gradient disc, four partly stroked shapes with a radius-6 glow, and a three-copy
// replicator of shadowed discs. Also times the shadow blur alone, to give its share of a frame.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <numbers>

#include "QtPlatformChoice.h"
#include "platform/animation/Blur.h"
#include "platform/animation/LayerPainter.h"

namespace {

std::shared_ptr<platform::Layer> buttonTree(bool shadows) {
    const double shadowOpacity = shadows ? 1.0 : 0.0;
    auto root = platform::Layer::create();
    root->anchorPoint = {0, 0};
    root->setValue("bounds", QRectF(0, 0, 200, 200));

    auto replicator = platform::Layer::create();
    replicator->anchorPoint = {0, 0};
    replicator->setValue("bounds", QRectF(0, 0, 200, 200));
    replicator->instanceCount = 3;
    replicator->instanceDelay = 0.4;
    replicator->instanceAlphaOffset = -0.2;
    root->addSublayer(replicator);
    auto pulse = platform::Layer::create();
    QPainterPath circle;
    circle.addEllipse(QPointF(0, 0), 60, 60);
    pulse->setValue("path", circle);
    pulse->setValue("fillColor", QColor(255, 255, 255, 60));
    pulse->setValue("shadowOpacity", 0.5 * shadowOpacity);
    pulse->setValue("shadowRadius", 6.0);
    pulse->setValue("position", QPointF(100, 100));
    auto grow = platform::Animation::basic("transform.scale.xy", 1.0, 1.5, 1.2);
    grow.repeatCount = platform::Animation::kForever;
    pulse->add(grow, "pulse");
    replicator->addSublayer(pulse);

    auto disc = platform::Layer::create();
    disc->setValue("bounds", QRectF(0, 0, 120, 120));
    disc->setValue("position", QPointF(100, 100));
    disc->setValue("cornerRadius", 60.0);
    disc->setValue("colors", std::vector<QColor>{QColor(255, 255, 255), QColor(228, 238, 255)});
    root->addSublayer(disc);

    for (int index = 0; index < 4; ++index) {
        auto shape = platform::Layer::create();
        QPainterPath arc;
        arc.arcMoveTo(QRectF(-40, -40, 80, 80), index * 90.0);
        arc.arcTo(QRectF(-40, -40, 80, 80), index * 90.0, 80);
        shape->setValue("path", arc);
        shape->setValue("fillColor", QColor(Qt::transparent));
        shape->setValue("strokeColor", QColor(2, 177, 117));
        shape->setValue("lineWidth", 4.0);
        shape->setValue("shadowColor", QColor(2, 177, 117));
        shape->setValue("shadowOpacity", 0.8 * shadowOpacity);
        shape->setValue("shadowRadius", 6.0);
        shape->setValue("position", QPointF(100, 100));
        auto stroke = platform::Animation::basic("strokeEnd", 0.0, 1.0, 1);
        stroke.repeatCount = platform::Animation::kForever;
        shape->add(stroke, "stroke");
        root->addSublayer(shape);
    }
    return root;
}

void paintFrames(benchmark::State& state, bool shadows) {
    auto root = buttonTree(shadows);
    const double middle = platform::mediaTime() + 0.5;
    QImage frame(400, 400, QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(2);
    for (auto _ : state) {
        frame.fill(Qt::transparent);
        QPainter painter(&frame);
        platform::paintLayerTree(painter, *root, middle, 200);
        painter.end();
        benchmark::DoNotOptimize(frame.constBits());
    }
}

void BM_ConnectButtonFrame(benchmark::State& state) { paintFrames(state, true); }
BENCHMARK(BM_ConnectButtonFrame)->Unit(benchmark::kMillisecond);

// The same frame without glows: the difference is the shadows' share (offscreen pass and blur).
void BM_ConnectButtonFrameWithoutShadows(benchmark::State& state) { paintFrames(state, false); }
BENCHMARK(BM_ConnectButtonFrameWithoutShadows)->Unit(benchmark::kMillisecond);

// The blur alone for the seven glows of a frame (four shapes, three copies), each about a third
// of the frame at 2x, sigma 6.
void BM_ShadowBlursOfAFrame(benchmark::State& state) {
    QImage mask(150, 150, QImage::Format_Alpha8);
    for (auto _ : state) {
        for (int layer = 0; layer < 7; ++layer) {
            mask.fill(0);
            QPainter(&mask).fillRect(40, 40, 70, 70, Qt::black);
            platform::blurAlpha(mask, 6);
        }
        benchmark::DoNotOptimize(mask.constBits());
    }
}
BENCHMARK(BM_ShadowBlursOfAFrame)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    drawOffscreenWithoutDisplay();
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
