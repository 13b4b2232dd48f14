/*
 * Tries the borderless window against a running X server, with pointer and focus moved by xdotool
 * instead of QTest. A second process started from this same executable plays the other program: it
 * writes its window id to standard output, the test reads it through a pipe and hands it to
 * xdotool. The fixture waits until the application is active, since losing that state is what one
 * test depends on.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <chrono>
#include <memory>
#include <string>

#include "facetta/BorderlessWindow.h"
#include "testbed/ChildProcess.h"
#include "testbed/FirstLine.h"
#include "testbed_desktop/WaitForUi.h"
#include "testbed_desktop/Xdotool.h"

namespace {

using namespace std::chrono_literals;

using testbed_desktop::xdotool;

// This executable again as a second X client showing one window; its X window id.
struct OtherClient {
    // Optional so that the struct can be made empty first and the process moved in afterwards.
    std::optional<testbed::ChildProcess> process;
    std::string windowId;

    static std::expected<OtherClient, std::string> start() {
        int ends[2];
        // Close-on-exec keeps the child from inheriting stray copies of the pipe; it gets the
        // write end as its standard output.
        if (::pipe2(ends, O_CLOEXEC) != 0) return std::unexpected("no pipe");
        auto process =
            testbed::ChildProcess::spawn({.arguments = {"/proc/self/exe", "--tavrin-x11-window=other-client"},
                                          .environment = testbed::environmentWith({}),
                                          .standardOutput = ends[1]});
        ::close(ends[1]);
        // The parent's write end is closed by now, whether or not the spawn worked. Kept open, it
        // would hide the end of the stream from the read below if the child quit without a line.
        if (!process) {
            ::close(ends[0]);
            return std::unexpected(process.error());
        }
        auto line = testbed::readFirstLine(ends[0], 20s, "the other client");
        ::close(ends[0]);
        if (!line) return std::unexpected(line.error());
        OtherClient client;
        client.process.emplace(std::move(*process));
        client.windowId = *line;
        return client;
    }
};

class BorderlessOnX : public ::testing::Test {
protected:
    void SetUp() override {
        auto content = std::make_unique<QPushButton>(QStringLiteral("inside"));
        inside = content.get();
        window = std::make_unique<facetta::BorderlessWindow>(std::move(content));
        // Its centre is at (200, 150), where the inside click is aimed.
        window->setGeometry(100, 100, 200, 100);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_TRUE(testbed_desktop::waitForUi(
            [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; }, 10s));
    }

    QPushButton* inside = nullptr;
    std::unique_ptr<facetta::BorderlessWindow> window;
};

TEST_F(BorderlessOnX, AClickInsideLeavesItOpen) {
    QSignalSpy clicked(inside, &QPushButton::clicked);
    ASSERT_TRUE(xdotool({"mousemove", "--sync", "200", "150", "click", "1"}));
    ASSERT_TRUE(testbed_desktop::waitForUi([&] { return clicked.count() == 1; }, 10s));
    // A close could still be queued when the click is counted, so pending events run before the
    // check.
    testbed_desktop::drainUi();
    EXPECT_TRUE(window->isVisible());
}

TEST_F(BorderlessOnX, AnotherProgramTakingTheFocusClosesIt) {
    auto other = OtherClient::start();
    ASSERT_TRUE(other) << other.error();
    // The other program's window merely appearing must not close this one; the focus has to move.
    EXPECT_TRUE(window->isVisible());
    ASSERT_TRUE(xdotool({"windowfocus", "--sync", other->windowId}));
    EXPECT_TRUE(testbed_desktop::waitForUi([&] { return !window->isVisible(); }, 10s));
    other->process->stop();
}

}  // namespace
