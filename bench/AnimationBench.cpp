// One mid-animation frame of a tree like the connect button's, painted at 2x into 400 x 400
// pixels: a gradient disc, four partly stroked shapes with a radius-6 glow, and a three-copy
// replicator of shadowed discs. Also times the shadow blur alone, to give its share of a frame.
// Then, for the status indicator's pulse (a 10-point disc growing from 0.9 to 2 times its size and
// fading from 0.8 in one second), how much its drawn pixels change from one frame to the next at
// 1x and 2x for frame rates from 60 down: the largest change of one colour channel (of 255) and
// the share of the pulse's pixels that change by more than one step, largest over the period.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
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

// The pulse as the main screen's indicator draws it, in a 20-point square.
std::shared_ptr<platform::Layer> pulseTree() {
    auto root = platform::Layer::create();
    root->anchorPoint = {0, 0};
    root->setValue("bounds", QRectF(0, 0, 20, 20));
    auto disc = platform::Layer::create();
    disc->setValue("bounds", QRectF(0, 0, 10, 10));
    disc->setValue("cornerRadius", 5.0);
    disc->setValue("backgroundColor", QColor(252, 1, 1));
    disc->setValue("position", QPointF(10, 10));
    disc->setValue("opacity", 0.0);
    auto grow = platform::Animation::basic("transform.scale.xy", 0.9, 2.0, 1);
    auto fade = platform::Animation::keyframe("opacity", {0.8, 0.4, 0.0}, 1);
    fade.keyTimes = {0, 0.2, 1};
    auto group = platform::Animation::group({grow, fade}, 1);
    group.repeatCount = platform::Animation::kForever;
    disc->add(group, "pulse");
    root->addSublayer(disc);
    return root;
}

QImage pulseFrame(const platform::Layer& root, double time, double ratio) {
    QImage frame(QSize(20, 20) * ratio, QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(ratio);
    frame.fill(Qt::white);
    QPainter painter(&frame);
    platform::paintLayerTree(painter, root, time, 20);
    return frame;
}

struct FrameChange {
    int largestStep = 0;
    double changedShare = 0;  // of the pixels the pulse covers at its largest
};

FrameChange pulseChange(double fps, double ratio) {
    const auto root = pulseTree();
    const double begin = platform::mediaTime();
    FrameChange worst;
    QImage previous = pulseFrame(*root, begin, ratio);
    const double covered = 3.14159 * 100 * ratio * ratio;
    // Within one period: the step back to the start is the pulse's own at every rate.
    for (int frame = 1; frame / fps < 1.0 - 1e-6; ++frame) {
        QImage next = pulseFrame(*root, begin + frame / fps, ratio);
        int largest = 0, changed = 0;
        for (int y = 0; y < next.height(); ++y) {
            const auto* a = reinterpret_cast<const QRgb*>(previous.constScanLine(y));
            const auto* b = reinterpret_cast<const QRgb*>(next.constScanLine(y));
            for (int x = 0; x < next.width(); ++x) {
                const int step = std::max({std::abs(qRed(a[x]) - qRed(b[x])), std::abs(qGreen(a[x]) - qGreen(b[x])),
                                           std::abs(qBlue(a[x]) - qBlue(b[x]))});
                largest = std::max(largest, step);
                if (step > 1) ++changed;
            }
        }
        worst.largestStep = std::max(worst.largestStep, largest);
        worst.changedShare = std::max(worst.changedShare, changed / covered);
        previous = std::move(next);
    }
    return worst;
}

void printPulseChanges() {
    std::printf("\nthe status pulse, change between frames over one period (largest channel step of 255; "
                "largest share of its pixels changing by more than 1):\n");
    for (const double fps : {60.0, 40.0, 35.0, 30.0, 24.0, 20.0, 15.0}) {
        const auto one = pulseChange(fps, 1);
        const auto two = pulseChange(fps, 2);
        std::printf("  %4.0f fps: 1x %3d, %3.0f %%; 2x %3d, %3.0f %%\n", fps, one.largestStep,
                    one.changedShare * 100, two.largestStep, two.changedShare * 100);
    }
}

}  // namespace

int main(int argc, char** argv) {
    drawOffscreenWithoutDisplay();
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printPulseChanges();
    return 0;
}
