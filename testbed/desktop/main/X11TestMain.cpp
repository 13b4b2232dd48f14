// The main of the test executables that need an X server. It starts its own Xvfb as a child
// before the QApplication exists (Xvfb picks a free display and names it, so parallel tests never
// race), then runs the tests with widgets on xcb and no session bus (a display without one lets
// GLib start one).
//
// Built with TAVRIN_X11_PRIVATE_BUS (tavrin_tests' TRAY), it also starts a dbus-daemon of its own
// and makes it the session bus before the QApplication exists: Qt's tray and menu export use the
// session bus and decide once, when first asked, whether a tray host is there.
//
// Run with --tavrin-x11-window=<title>, the executable is instead a second X client of a test: it
// shows one window of that title, writes the window's X id as a line on standard output once the
// window is on screen, and runs until it is ended.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QStyleFactory>
#include <QTest>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "CaseSelection.h"
#include "TestMainSupport.h"
#include "platform/qtmain/QtMainQueue.h"
#include "testbed/ChildProcess.h"
#include "testbed/DeathTestFolder.h"
#include "testbed/VirtualDisplay.h"
#ifdef TAVRIN_X11_PRIVATE_BUS
#include <memory>

#include "testbed/PrivateBus.h"
#include "testbed/TempDir.h"
#endif

namespace {

constexpr std::string_view kClientWindowFlag = "--tavrin-x11-window=";

void enforceTestEnvironment() {
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    ::unsetenv("WAYLAND_DISPLAY");
}

int runClientWindow(int argc, char** argv, const std::string& title) {
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QString::fromStdString(title));
    window.setGeometry(600, 100, 200, 150);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) return 1;
    std::printf("%llu\n", static_cast<unsigned long long>(window.winId()));
    std::fflush(stdout);
    return QApplication::exec();
}

}  // namespace

#ifdef TAVRIN_X11_PRIVATE_BUS
// Qt's D-Bus code keeps no frame pointers: leak reports of allocations inside it need full
// unwinding for the suppressions of testbed/desktop/lsan-suppressions.txt to recognise them.
// Eight frames reach the suppressed functions at a fraction of the default thirty's cost.
// Options given in ASAN_OPTIONS still win.
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0:malloc_context_size=8"; }
#endif

int main(int argc, char** argv) {
    enforceTestEnvironment();
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument(argv[i]);
        if (argument.starts_with(kClientWindowFlag)) {
            return runClientWindow(argc, argv, std::string(argument.substr(kClientWindowFlag.size())));
        }
    }
    const testbed::DeathTestFolder deathTestFolder(argc, argv);
    ::testing::InitGoogleMock(&argc, argv);
    testbed::applyCaseSelection();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Listing needs no X server, no application and no folder.
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();

    const auto runtimeFolder = testbed_desktop::ensurePrivateRuntimeFolder();
    auto display = testbed::startVirtualDisplay();
    if (!display) {
        std::fprintf(stderr, "%s\n", display.error().c_str());
        return 1;
    }
    ::setenv("DISPLAY", display->name.c_str(), 1);
#ifdef TAVRIN_X11_PRIVATE_BUS
    const testbed::TempDir busFolder;
    auto bus = testbed::PrivateBus::start(busFolder.path(), testbed::PrivateBus::Type::session);
    if (!bus) {
        std::fprintf(stderr, "%s\n", bus.error().c_str());
        return 1;
    }
    ::setenv("DBUS_SESSION_BUS_ADDRESS", (*bus)->address().c_str(), 1);
#endif

    int result = 0;
    {
        QApplication::setStyle(QStyleFactory::create("Fusion"));
        QApplication application(argc, argv);
        auto mainQueue = platform::installQtMainQueue();
        result = RUN_ALL_TESTS();
    }
#ifdef TAVRIN_X11_PRIVATE_BUS
    (*bus)->stop();
#endif
    display->server.stop();
    return result;
}
