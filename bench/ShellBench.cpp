// The main screen's costly moments, painted at pixel ratio 2:
// - a drawer tab switch from the general pane to the advanced one (both loaded once before), from
//   the selection to its first frame;
// - one frame of the 710 x 575 screen while connecting, 0.75 s into the change;
// - one frame of the 710 x 575 main window 0.15 s into the way from the main screen to sign-in,
//   the main screen half faded out;
// - a store notice over 1,000 known networks: the diff against the shown rows and the model's
//   update, one network appended or forgotten in turn;
// - the main window left alone on the main screen for two seconds of the real clock, its status
//   indicator pulsing: the process's processor time as a share of one core.
//
//   QT_QPA_PLATFORM=offscreen shell_bench [benchmark flags]
#include <benchmark/benchmark.h>

#include <QEventLoop>
#include <QImage>
#include <QTimer>
#include <ctime>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "WidgetBenchmarkMain.h"
#include "facetta/AdvancedPreferencesViewController.h"
#include "facetta/ApplicationScreenWidget.h"
#include "facetta/DrawerWidget.h"
#include "facetta/GeneralPreferencesViewController.h"
#include "facetta/KnownNetworksModel.h"
#include "facetta/LocationsViewModel.h"
#include "facetta/PreferencesViewModel.h"
#include "facetta/RootViewController.h"
#include "facetta/RootWidget.h"
#include "facetta/RootWindow.h"
#include "facetta/RootWindowController.h"
#include "facetta/RoundedPulsView.h"
#include "facetta/Storyboard.h"
#include "placora/Placora.h"
#include "placora_testing/InMemoryFavorites.h"
#include "placora_testing/PlacoraFakes.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/dispatch/ScopedVirtualClock.h"
#include "settora/Settora.h"
#include "skyvet/WiFiRecord.h"
#include "testbed/ScopedHome.h"
#include "testbed_desktop/WaitForUi.h"

namespace {

using namespace std::chrono_literals;

void advanceBy(platform::ScopedVirtualClock& clock, std::chrono::milliseconds by) {
    for (auto left = by; left > 0ms; left -= 5ms) {
        clock.advance(std::min(left, 5ms));
        testbed_desktop::drainUi();
    }
}

QImage screenFrame() {
    QImage frame(
        QSize(facetta::ApplicationScreenWidget::kWidth, facetta::ApplicationScreenWidget::kHeight) * 2,
        QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(2);
    return frame;
}

// The screen with the real general and advanced panes over a settings module in a scratch home.
struct DrawerScene {
    DrawerScene() {
        platform::UserDefaults::resetForTesting();
        settora = settora::Settora::configured(
            [](settora::Settora::Context& context) { context.identifier = "bench"; });
        auto placora = placora::Placora::create({std::make_shared<placora::testing::FakeLocationsProvider>(),
                                                 std::make_shared<placora::testing::FakeLocationAccess>(),
                                                 std::make_shared<placora::testing::InMemoryFavorites>()});
        viewModel = facetta::PreferencesViewModel::create(
            settora, facetta::LocationsViewModel::create(placora, settora, {}), {}, {});
        general =
            facetta::provide<facetta::GeneralPreferencesViewController>(facetta::Storyboard::preferences);
        general->setViewModel(viewModel);
        advanced =
            facetta::provide<facetta::AdvancedPreferencesViewController>(facetta::Storyboard::preferences);
        advanced->setViewModel(viewModel);
        screen = facetta::initial<facetta::ApplicationScreenViewController>(
            facetta::Storyboard::applicationScreen);
        screen->configureDrawer({}, general, {}, advanced);
        widget = facetta::loadView(screen);
        widget->show();
        testbed_desktop::drainUi();
        // Both panes loaded once.
        for (const auto item :
             {facetta::DrawerItemIdentifier::advanced, facetta::DrawerItemIdentifier::general}) {
            screen->select(item);
            advanceBy(clock, 1000ms);
        }
    }

    testbed::ScopedHome home;
    platform::ScopedVirtualClock clock;
    std::shared_ptr<settora::Settora> settora;
    std::shared_ptr<facetta::PreferencesViewModel> viewModel;
    std::shared_ptr<facetta::GeneralPreferencesViewController> general;
    std::shared_ptr<facetta::AdvancedPreferencesViewController> advanced;
    std::shared_ptr<facetta::ApplicationScreenViewController> screen;
    std::unique_ptr<QWidget> widget;
};

void BM_DrawerTabSwitchToFirstFrame(benchmark::State& state) {
    DrawerScene scene;
    QImage frame = screenFrame();
    bool onGeneral = true;
    for (auto _ : state) {
        scene.screen->select(onGeneral ? facetta::DrawerItemIdentifier::advanced
                                       : facetta::DrawerItemIdentifier::general);
        frame.fill(Qt::transparent);
        {
            QPainter painter(&frame);
            scene.widget->render(&painter);
        }
        benchmark::DoNotOptimize(frame.constBits());
        state.PauseTiming();
        onGeneral = !onGeneral;
        advanceBy(scene.clock, 1000ms);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DrawerTabSwitchToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(60);

void BM_MainScreenConnectingFrame(benchmark::State& state) {
    platform::ScopedVirtualClock clock;
    auto screen =
        facetta::initial<facetta::ApplicationScreenViewController>(facetta::Storyboard::applicationScreen);
    auto widget = facetta::loadView(screen);
    screen->setupVPNState(facetta::ScreenState::off);
    screen->setupIP("203.0.113.24");
    widget->show();
    testbed_desktop::drainUi();
    widget->hide();  // nothing paints while time moves
    screen->setupVPNState(facetta::ScreenState::enabling);
    advanceBy(clock, 750ms);
    QImage frame = screenFrame();
    for (auto _ : state) {
        frame.fill(Qt::transparent);
        {
            QPainter painter(&frame);
            widget->render(&painter);
        }
        benchmark::DoNotOptimize(frame.constBits());
    }
}
BENCHMARK(BM_MainScreenConnectingFrame)->Unit(benchmark::kMillisecond);

void BM_RootMidFadeFrame(benchmark::State& state) {
    testbed::ScopedHome home;
    platform::ScopedVirtualClock clock;
    facetta::RootWindow window(facetta::RootWindowController::create());
    const auto root = window.controller()->contentViewController();
    window.show();
    testbed_desktop::drainUi();
    root->selectApplicationStory();
    advanceBy(clock, 3200ms);
    root->selectAuthorizationStory();
    advanceBy(clock, 150ms);
    // A fade's opacity lands on the real frame tick.
    testbed_desktop::waitForUi([] { return false; }, 40ms);
    const double alpha = window.rootWidget().presentedAlpha();
    if (window.size() !=
            QSize(facetta::ApplicationScreenWidget::kWidth, facetta::ApplicationScreenWidget::kHeight) ||
        alpha <= 0.1 || alpha >= 0.9) {
        state.SkipWithError("the main screen is not mid-fade");
    }
    QImage frame = screenFrame();
    for (auto _ : state) {
        frame.fill(Qt::transparent);
        {
            QPainter painter(&frame);
            window.render(&painter);
        }
        benchmark::DoNotOptimize(frame.constBits());
    }
    window.rootWidget().pulseView().stop();
    advanceBy(clock, 3000ms);
}
BENCHMARK(BM_RootMidFadeFrame)->Unit(benchmark::kMillisecond);

double processCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Runs the event loop as the program does while nothing happens, no polling.
void idleFor(std::chrono::milliseconds duration) {
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

void BM_IdleMainWindowCpu(benchmark::State& state) {
    testbed::ScopedHome home;
    facetta::RootWindow window(facetta::RootWindowController::create());
    window.controller()->contentViewController()->selectApplicationStory();
    window.show();
    idleFor(4000ms);  // the way in and its fades end
    constexpr auto kIdle = 2000ms;
    std::vector<double> shares;
    for (auto _ : state) {
        const double before = processCpuSeconds();
        idleFor(kIdle);
        const double used = processCpuSeconds() - before;
        state.SetIterationTime(used);
        shares.push_back(used / std::chrono::duration<double>(kIdle).count() * 100);
    }
    std::ranges::sort(shares);
    state.counters["cpu_percent"] = shares[shares.size() / 2];
}
BENCHMARK(BM_IdleMainWindowCpu)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

std::vector<std::shared_ptr<skyvet::WiFiRecord>> knownNetworks(int count) {
    std::vector<std::shared_ptr<skyvet::WiFiRecord>> records;
    for (int index = 0; index < count; ++index) {
        auto record = skyvet::WiFiRecord::create("network-" + std::to_string(index));
        record->setName("Network " + std::to_string(index));
        record->setIsSecured(index % 3 != 0);
        record->setRule(static_cast<skyvet::WiFiRule>(index % 4));
        records.push_back(std::move(record));
    }
    return records;
}

void BM_KnownNetworksStoreNotice(benchmark::State& state) {
    auto stored = knownNetworks(1000);
    facetta::KnownNetworksModel model;
    model.reset(stored);
    const auto extra = skyvet::WiFiRecord::create("network-extra");
    bool appended = false;
    for (auto _ : state) {
        appended ? stored.pop_back() : stored.push_back(extra);
        appended = !appended;
        benchmark::DoNotOptimize(model.update(stored));
    }
}
BENCHMARK(BM_KnownNetworksStoreNotice)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    runWidgetBenchmarks(argc, argv);
    return 0;
}
