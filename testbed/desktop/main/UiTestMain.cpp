// The main of every user-interface test executable: a QApplication offscreen, with the Fusion
// style, whose event loop drains the main queue.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QStyleFactory>
#include <cstdlib>

#include "CaseSelection.h"
#include "TestMainSupport.h"
#include "platform/qtmain/QtMainQueue.h"
#include "testbed/DeathTestFolder.h"

namespace {

void setIfMissing(const char* name, const char* value) {
    if (std::getenv(name) == nullptr) ::setenv(name, value, 1);
}

// A binary run by hand gets what ctest gives it: no display, no session bus, widgets offscreen
// (and, once it runs tests, a private runtime folder).
void enforceTestEnvironment() {
    setIfMissing("QT_QPA_PLATFORM", "offscreen");
    setIfMissing("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    ::setenv("DISPLAY", "", 1);
    ::unsetenv("WAYLAND_DISPLAY");
}

}  // namespace

int main(int argc, char** argv) {
    const testbed::DeathTestFolder deathTestFolder(argc, argv);
    enforceTestEnvironment();
    ::testing::InitGoogleMock(&argc, argv);
    testbed::applyCaseSelection();
    // The dispatch pool has threads: fork-based death tests must re-execute the binary.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Listing needs no application and no folder.
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
    const auto runtimeFolder = testbed_desktop::ensurePrivateRuntimeFolder();
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    QApplication application(argc, argv);
    int result = 0;
    {
        auto mainQueue = platform::installQtMainQueue();
        result = RUN_ALL_TESTS();
    }
    return result;
}
