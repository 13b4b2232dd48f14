// One frame of the 200 x 200 connect button while connecting, 0.75 s into the change, painted at 2x
// into 400 x 400 pixels: over its breathing background in the dark (glows on the strokes, shadowed
// discs behind), and the button alone, dark and light.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <chrono>
#include <memory>

#include "WidgetBenchmarkMain.h"
#include "facetta/VPNButton.h"
#include "facetta/VPNButtonBackgroundView.h"
#include "platform/desktop/Appearance.h"
#include "platform/dispatch/ScopedVirtualClock.h"
#include "testbed_desktop/WaitForUi.h"

namespace {

using namespace std::chrono_literals;

struct Scene {
    explicit Scene(platform::ColorScheme scheme, bool withBackground) {
        platform::Appearance::shared().set(scheme);
        window.resize(200, 200);
        if (withBackground) {
            background = new facetta::VPNButtonBackgroundView(&window);
            background->setGeometry(0, 0, 200, 200);
        }
        button = new facetta::VPNButton(&window);
        button->setGeometry(0, 0, 200, 200);
        if (background != nullptr) button->setPulse(background);
        window.show();
        testbed_desktop::drainUi();
        window.hide();  // nothing paints while time moves
        button->animateTo(facetta::ScreenState::enabling);
        for (int step = 0; step < 150; ++step) {  // 0.75 s in steps, so chained animations keep their times
            clock.advance(5ms);
            testbed_desktop::drainUi();
        }
    }

    void paint(QImage& frame) {
        frame.fill(Qt::transparent);
        QPainter painter(&frame);
        if (background != nullptr) background->render(&painter);
        button->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    }

    platform::ScopedVirtualClock clock;
    QWidget window;
    facetta::VPNButtonBackgroundView* background = nullptr;
    facetta::VPNButton* button = nullptr;
};

void paintFrames(benchmark::State& state, platform::ColorScheme scheme, bool withBackground) {
    Scene scene(scheme, withBackground);
    QImage frame(400, 400, QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(2);
    for (auto _ : state) {
        scene.paint(frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
}

void BM_ConnectingDarkOverBackground(benchmark::State& state) {
    paintFrames(state, platform::ColorScheme::dark, true);
}
BENCHMARK(BM_ConnectingDarkOverBackground)->Unit(benchmark::kMillisecond);

void BM_ConnectingDarkButtonAlone(benchmark::State& state) {
    paintFrames(state, platform::ColorScheme::dark, false);
}
BENCHMARK(BM_ConnectingDarkButtonAlone)->Unit(benchmark::kMillisecond);

void BM_ConnectingLightButtonAlone(benchmark::State& state) {
    paintFrames(state, platform::ColorScheme::light, false);
}
BENCHMARK(BM_ConnectingLightButtonAlone)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    runWidgetBenchmarks(argc, argv);
    return 0;
}
