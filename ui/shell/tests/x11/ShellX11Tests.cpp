#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "facetta/ApplicationScreenViewController.h"
#include "facetta/ApplicationScreenWidget.h"
#include "facetta/Checkbox.h"
#include "facetta/DrawerWidget.h"
#include "facetta/GeneralPreferencesViewController.h"
#include "facetta/GeneralPreferencesWidget.h"
#include "facetta/LocationsViewModel.h"
#include "facetta/PreferencesViewModel.h"
#include "facetta/RootViewController.h"
#include "facetta/RootWidget.h"
#include "facetta/RootWindow.h"
#include "facetta/RootWindowController.h"
#include "facetta/RoundedPulsView.h"
#include "facetta/Storyboard.h"
#include "facetta/VPNButton.h"
#include "facetta_testing/LocationModules.h"
#include "facetta_testing/RecordingAnalytics.h"
#include "settora/Settora.h"
#include "testbed/RunProgram.h"
#include "testbed_desktop/WaitForUi.h"
#include "testbed_desktop/Xdotool.h"

namespace {

using namespace std::chrono_literals;
using facetta::ApplicationScreenButtonType;
using facetta::DrawerItemIdentifier;
using testbed_desktop::xdotool;

// Where the X server has a window, as xdotool reads it.
std::optional<QRect> serverGeometry(const QWidget& window) {
    const auto result = testbed::runProgram(
        {"timeout", "10", "xdotool", "getwindowgeometry", "--shell", std::to_string(window.winId())});
    if (!result || result->exitStatus != 0) return std::nullopt;
    std::istringstream lines(result->output);
    QRect rect;
    for (std::string line; std::getline(lines, line);) {
        const auto equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string key = line.substr(0, equals);
        const int value = std::atoi(line.c_str() + equals + 1);
        if (key == "X") rect.moveLeft(value);
        if (key == "Y") rect.moveTop(value);
        if (key == "WIDTH") rect.setWidth(value);
        if (key == "HEIGHT") rect.setHeight(value);
    }
    return rect;
}

// Qt's complaints about painting, which on a real server mean frames drawn wrong or not at all.
std::vector<std::string>& painterWarnings() {
    static std::vector<std::string> warnings;
    return warnings;
}

void recordPainterWarning(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.contains("Painter") || message.contains("paint device")) {
        painterWarnings().push_back(message.toStdString());
    }
    if (type != QtDebugMsg)
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

class ShellX11ClickRecorder : public facetta::ApplicationScreenViewControllerDelegate {
public:
    void applicationScreenDidClick(facetta::ApplicationScreenViewController&,
                                   const ApplicationScreenButtonType& button) override {
        clicks.push_back(button.kind);
    }
    void applicationScreenDidAppear(facetta::ApplicationScreenViewController&) override {}
    std::vector<ApplicationScreenButtonType::Kind> clicks;
};

// The real main window at (500, 300) on the test's X server, its main screen with the general
// pane over a real preferences module. Time is real: a sanitized build paints the whole window
// slowly, and each frame there would cost a step of virtual time. Input comes from xdotool.
class ShellX11 : public ::testing::Test, protected facetta_testing::LocationModules {
protected:
    void SetUp() override {
        previousHandler = qInstallMessageHandler(recordPainterWarning);
        painterWarnings().clear();
        window = std::make_unique<facetta::RootWindow>(facetta::RootWindowController::create());
        general->setViewModel(viewModel);
        const auto screen = root()->mainScreenViewController();
        screen->setDelegate(delegate);
        screen->configureDrawer({}, general, {}, {});
        window->move(kNarrow.topLeft());
        window->show();
        ASSERT_TRUE(testbed_desktop::waitForUi([this] { return serverGeometry(*window) == kNarrow; }, 10s));
        window->activateWindow();
        ASSERT_TRUE(testbed_desktop::waitForUi([this] { return window->isActiveWindow(); }, 10s));
    }
    void TearDown() override {
        if (window) window->rootWidget().pulseView().stop();
        window.reset();
        testbed_desktop::drainUi();
        qInstallMessageHandler(previousHandler);
    }

    const std::shared_ptr<facetta::RootViewController>& root() const {
        return window->controller()->contentViewController();
    }
    facetta::ApplicationScreenWidget& screenWidget() const {
        return dynamic_cast<facetta::ApplicationScreenWidget&>(
            *window->rootWidget().page(facetta::RootViewController::ApplicationScreen::mainScreen));
    }
    facetta::DrawerWidget& drawer() const { return *screenWidget().drawer(); }

    // The window grows to the main screen about its centre, its top kept, as the server sees it.
    void showMainScreen() {
        root()->selectApplicationStory();
        // Qt's own idea first, so that xdotool runs only once it may agree.
        ASSERT_TRUE(testbed_desktop::waitForUi(
            [this] { return window->geometry() == kWide && serverGeometry(*window) == kWide; }, 15s))
            << "at " << serverGeometry(*window).value_or(QRect()).x();
        ASSERT_TRUE(testbed_desktop::waitForUi([this] {
            const auto& content = window->rootWidget();
            return content.presentedScreen() == facetta::RootViewController::ApplicationScreen::mainScreen &&
                   content.presentedAlpha() == 1.0;
        }));
        ASSERT_TRUE(screenWidget().isVisible());
    }

    // Without --sync, which waits for a move that never comes when the pointer is there already.
    static bool clickOn(const QWidget& widget, QPoint at) {
        const QPoint global = widget.mapToGlobal(at);
        return xdotool({"mousemove", std::to_string(global.x()), std::to_string(global.y())}) &&
               testbed_desktop::waitForUi([&] { return QCursor::pos() == global; }, 10s) &&
               xdotool({"click", "1"});
    }
    static bool clickOn(const QWidget& widget) { return clickOn(widget, widget.rect().center()); }

    // Both on the server's 1280 × 800 screen.
    static constexpr QRect kNarrow{500, 100, 370, 575};
    static constexpr QRect kWide{330, 100, 710, 575};

    std::shared_ptr<facetta_testing::RecordingAnalytics> sink =
        std::make_shared<facetta_testing::RecordingAnalytics>();
    std::shared_ptr<facetta::PreferencesViewModel> viewModel = facetta::PreferencesViewModel::create(
        settora, facetta::LocationsViewModel::create(placora, settora, sink), {}, sink);
    std::shared_ptr<facetta::GeneralPreferencesViewController> general =
        facetta::provide<facetta::GeneralPreferencesViewController>(facetta::Storyboard::preferences);
    std::shared_ptr<ShellX11ClickRecorder> delegate = std::make_shared<ShellX11ClickRecorder>();
    std::unique_ptr<facetta::RootWindow> window;
    QtMessageHandler previousHandler = nullptr;
};

// One story, since each window costs seconds to build and paint in a sanitized build: the window
// grows for the main screen; the general tab opens the drawer on its pane, whose box writes the
// setting, and closes it; the connect button reaches the delegate; Esc declines a sheet.
TEST_F(ShellX11, TheMainWindowGrowsOpensItsDrawerConnectsAndEscapeDeclinesASheet) {
    ASSERT_NO_FATAL_FAILURE(showMainScreen());
    QAbstractButton& tab = drawer().tab(DrawerItemIdentifier::general);
    ASSERT_TRUE(clickOn(tab));
    QWidget* pane = nullptr;
    ASSERT_TRUE(testbed_desktop::waitForUi([&] {
        pane = drawer().loadedContent(*general);
        return pane != nullptr && pane->isVisible() &&
               drawer().containerWidth() == facetta::DrawerViewController::kWidth;
    }));
    EXPECT_TRUE(testbed_desktop::waitForUi([&] {
        const QWidget* focused = QApplication::focusWidget();
        return focused != nullptr && (focused == pane || pane->isAncestorOf(focused));
    }));

    auto& autoconnect = dynamic_cast<facetta::GeneralPreferencesWidget&>(*pane).check(
        facetta::GeneralPreferencesView::Check::autoconnect);
    const bool before = settora->isAutoconnectEnabled();
    ASSERT_TRUE(clickOn(autoconnect, QPoint(8, autoconnect.height() / 2)));
    EXPECT_TRUE(testbed_desktop::waitForUi([&] { return settora->isAutoconnectEnabled() != before; }));

    ASSERT_TRUE(clickOn(tab));
    EXPECT_TRUE(testbed_desktop::waitForUi([&] { return drawer().containerWidth() == 0; }));

    ASSERT_TRUE(clickOn(screenWidget().connectButton()));
    ASSERT_TRUE(testbed_desktop::waitForUi([&] { return !delegate->clicks.empty(); }));
    testbed_desktop::drainUi();
    EXPECT_EQ(delegate->clicks, std::vector{ApplicationScreenButtonType::Kind::vpnButton});

    int agreed = 0;
    int declined = 0;
    root()->mainScreenViewController()->presentConfirmationSheet(
        "Install the helper?", "Install", QString("Not now"), [&] { ++agreed; }, [&] { ++declined; });
    QPointer<QWidget> sheet;
    ASSERT_TRUE(testbed_desktop::waitForUi([&] {
        sheet = QApplication::activeModalWidget();
        return sheet && sheet->isVisible();
    }));
    EXPECT_TRUE(testbed_desktop::waitForUi([&] {
        const auto placed = serverGeometry(*sheet);
        return placed && placed->top() == kWide.top() && placed->height() > 0;
    })) << "top at "
        << serverGeometry(*sheet).value_or(QRect()).top();
    // What a window manager does for a new dialog; this server has none.
    sheet->activateWindow();
    ASSERT_TRUE(testbed_desktop::waitForUi([&] { return sheet->isActiveWindow(); }));

    ASSERT_TRUE(xdotool({"key", "Escape"}));
    ASSERT_TRUE(testbed_desktop::waitForUi([&] { return !sheet || !sheet->isVisible(); }));
    ASSERT_TRUE(xdotool({"key", "Escape"}));
    testbed_desktop::waitForUi([] { return false; }, 200ms);
    EXPECT_EQ(declined, 1);
    EXPECT_EQ(agreed, 0);
    EXPECT_EQ(painterWarnings(), std::vector<std::string>{});
}

}  // namespace
