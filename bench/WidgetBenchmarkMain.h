#pragma once

// The main of a benchmark that paints widgets: offscreen without a display, an application object,
// and the main queue drained by its event loop, as in the program.
#include <benchmark/benchmark.h>

#include <QApplication>

#include "QtPlatformChoice.h"
#include "platform/qtmain/QtMainQueue.h"

inline void runWidgetBenchmarks(int argc, char** argv) {
    drawOffscreenWithoutDisplay();
    QApplication application(argc, argv);
    auto mainQueue = platform::installQtMainQueue();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
