// The signed-out steps in a 370 x 575 window at pixel ratio 2, as the storyboard makes them: starting
// the sign-in to sign-up slide (both pages' snapshots, the layers' animations and the first frame
// of the overlay), and one frame painted 0.15 s into it. Medians are printed against their bars at
// the end.
//
//   QT_QPA_PLATFORM=offscreen account_bench [benchmark flags]
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "TimedSamples.h"
#include "WidgetBenchmarkMain.h"
#include "facetta/AuthorizationTabViewController.h"
#include "facetta/AuthorizationTabWidget.h"
#include "facetta/SlideTabWidget.h"
#include "facetta/Storyboard.h"
#include "platform/dispatch/ScopedVirtualClock.h"
#include "testbed_desktop/WaitForUi.h"

namespace {

using tavrin_bench::median;
using tavrin_bench::samples;
using tavrin_bench::timed;
using namespace std::chrono_literals;
using facetta::TabItemIdentifier;

constexpr double kStartBarMs = 16;
constexpr double kFrameBarMs = 8;
constexpr auto kStartName = "start sign-in to sign-up";
constexpr auto kFrameName = "frame 0.15 s in";

// The container shown on sign-in, its clock stepped by hand so a slide ends when told.
class Steps {
public:
    Steps() {
        std::unique_ptr<QWidget> view = facetta::loadView(container_);
        window_.reset(dynamic_cast<facetta::AuthorizationTabWidget*>(view.release()));
        window_->resize(370, 575);
        container_->viewWillAppear();
        window_->show();
        container_->viewDidAppear();
        testbed_desktop::drainUi();
    }

    bool atPixelRatio2() const { return window_->devicePixelRatioF() == 2; }
    bool onSignUp() const { return container_->selectedStep() == TabItemIdentifier::signUp; }
    bool sliding() const { return window_->tabView()->isTransitioning(); }

    void slide(TabItemIdentifier to, TabItemIdentifier from) { container_->move(to, from); }
    // Past the slide's end: the switch has happened and the overlay is gone.
    void finishSlide() {
        clock_.advance(400ms);
        testbed_desktop::drainUi();
    }
    void advance(std::chrono::milliseconds by) {
        clock_.advance(by);
        testbed_desktop::drainUi();
    }
    // One frame of the window at 2x, as a screen of that density shows it.
    void paint() {
        frame_.fill(Qt::transparent);
        QPainter painter(&frame_);
        window_->render(&painter);
    }

private:
    platform::ScopedVirtualClock clock_;
    std::shared_ptr<facetta::AuthorizationTabViewController> container_ =
        facetta::initial<facetta::AuthorizationTabViewController>(facetta::Storyboard::authorization);
    std::unique_ptr<facetta::AuthorizationTabWidget> window_;
    QImage frame_ = [] {
        QImage image(740, 1150, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        return image;
    }();
};

// The slide started (timed) and brought back to sign-in (untimed).
void BM_StartSignInToSignUp(benchmark::State& state) {
    Steps steps;
    if (!steps.atPixelRatio2()) state.SkipWithError("the screen's pixel ratio is not 2");
    // Once there and back untimed: the first slide polishes sign-up and loads its fonts and images.
    steps.slide(TabItemIdentifier::signUp, TabItemIdentifier::signIn);
    steps.finishSlide();
    steps.slide(TabItemIdentifier::signIn, TabItemIdentifier::signUp);
    steps.finishSlide();
    for (auto _ : state) {
        timed(state, kStartName, [&] {
            steps.slide(TabItemIdentifier::signUp, TabItemIdentifier::signIn);
            steps.paint();
        });
        if (!steps.sliding()) state.SkipWithError("the slide did not start");
        steps.finishSlide();
        if (!steps.onSignUp()) state.SkipWithError("the slide did not reach sign-up");
        steps.slide(TabItemIdentifier::signIn, TabItemIdentifier::signUp);
        steps.finishSlide();
    }
}
BENCHMARK(BM_StartSignInToSignUp)->UseManualTime()->Unit(benchmark::kMillisecond);

// The overlay mid-way: both pages shrunk and half faded.
void BM_FrameMidSlide(benchmark::State& state) {
    Steps steps;
    if (!steps.atPixelRatio2()) state.SkipWithError("the screen's pixel ratio is not 2");
    steps.slide(TabItemIdentifier::signUp, TabItemIdentifier::signIn);
    steps.advance(150ms);
    if (!steps.sliding()) state.SkipWithError("the slide is not under way");
    steps.paint();  // the first paint of the snapshots' layers, untimed
    for (auto _ : state) timed(state, kFrameName, [&] { steps.paint(); });
    steps.finishSlide();
}
BENCHMARK(BM_FrameMidSlide)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The density the bars are set for, unless the caller chose one; the sign-in step's remembered
    // credentials are not looked for in the session's keyring.
    ::setenv("QT_SCALE_FACTOR", "2", 0);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    runWidgetBenchmarks(argc, argv);

    const std::map<std::string, double> bars = {{kStartName, kStartBarMs}, {kFrameName, kFrameBarMs}};
    std::printf("\nmedians at pixel ratio 2:\n");
    for (const auto& [name, values] : samples()) {
        if (values.empty()) continue;
        const double value = median(values);
        const double bar = bars.at(name);
        std::printf("  %-26s %8.2f ms (%zu samples), bar %.0f ms: %s\n", name.c_str(), value, values.size(),
                    bar, value < bar ? "met" : "NOT met");
    }
    return 0;
}
