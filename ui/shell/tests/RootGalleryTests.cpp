/*
 * Drives a real root window through its screens on a virtual clock and photographs it at each
 * stop, then joins the pictures into one sheet on disk. A full walk is made for every pairing of
 * layout direction and colour scheme, with a new clock and window each time. Pictures are stored
 * by stop first and by variant second, so the walk has to take them in the order of the row names.
 * Checks on picture sizes and on the written file come after the last walk.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <chrono>
#include <filesystem>
#include <vector>

#include "RootStandIns.h"
#include "facetta/AppearancePalette.h"
#include "facetta/RootViewController.h"
#include "facetta/RootWidget.h"
#include "facetta/RootWindow.h"
#include "facetta/RootWindowController.h"
#include "facetta/RoundedPulsView.h"
#include "facetta_testing/EnvironmentRestorer.h"
#include "facetta_testing/GalleryPictures.h"
#include "platform/desktop/Appearance.h"
#include "platform/dispatch/ScopedVirtualClock.h"
#include "testbed_desktop/GallerySheet.h"
#include "testbed_desktop/WaitForUi.h"
#include "testbed/ScopedHome.h"

namespace {

using namespace std::chrono_literals;

// Time moves in 50 ms steps with the event loop drained after each, so that work queued by one
// step runs before the next is due. A span that is no multiple of 50 ms is rounded up: 120 ms
// would advance 150.
void stepRootClock(platform::ScopedVirtualClock& clock, std::chrono::milliseconds span) {
    for (auto passed = 0ms; passed < span; passed += 50ms) {
        clock.advance(50ms);
        testbed_desktop::drainUi();
    }
    // Fades and the window's frame take their value on a real 16 ms tick.
    testbed_desktop::waitForUi([] { return false; }, 40ms);
}

// The main window switching screens: loading with its pulse, the main screen, then on the way to
// sign-in: the main screen fading out, the loading page fading in over the shrinking window, the
// sign-in steps fading in. Light, dark, and both again right to left.
TEST(Gallery, Root) {
    root_testing::ensureMainScreenContent();
    facetta_testing::EnvironmentRestorer environment;
    // The font setting goes to this home's defaults, not to those the tests beside it read.
    testbed::ScopedHome home;
    facetta_testing::ScopedInterfaceFont font;
    // Kept for two uses: its highlight colour goes into each palette applied below, and the whole
    // palette is put back after the loops.
    const QPalette original = QApplication::palette();
    const QStringList rows{"loading 0.5 s",
                           "main screen",
                           "main screen, drawer open without a pane",
                           "to sign-in 0.15 s: main fading out",
                           "to sign-in 0.45 s: loading fading in",
                           "to sign-in 0.8 s: shrinking",
                           "to sign-in 1.5 s: sign-in fading in"};
    // One inner list per row name; each walk adds one picture to each list, so a list's index
    // matches the index in columns.
    std::vector<std::vector<QImage>> pictures(rows.size());
    std::vector<QString> columns;
    for (const auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        QGuiApplication::setLayoutDirection(direction);
        for (const auto scheme : {platform::ColorScheme::light, platform::ColorScheme::dark}) {
            platform::Appearance::shared().set(scheme);
            QApplication::setPalette(
                facetta::applicationPalette(scheme, original.color(QPalette::Highlight)));
            QString column = scheme == platform::ColorScheme::dark ? "dark" : "light";
            if (direction == Qt::RightToLeft) column += " RTL";
            columns.push_back(column);
            // Declared outside the inner block so that it outlives the window, whose delayed work
            // is run out after the block.
            platform::ScopedVirtualClock clock;
            {
                facetta::RootWindow window(facetta::RootWindowController::create());
                const auto root = window.controller()->contentViewController();
                window.move(500, 300);
                window.show();
                testbed_desktop::drainUi();
                std::size_t row = 0;
                // The row moves on with each call, so the calls below must keep the order and
                // number of the row names.
                const auto take = [&] { pictures[row++].push_back(facetta_testing::pictureAt2x(window)); };
                stepRootClock(clock, 500ms);
                take();
                root->selectApplicationStory();
                // The switch from loading takes about 3050 ms: 453 for the resize, 2000 of
                // waiting, then two fades of 300. At 3200 ms the main screen stands still.
                stepRootClock(clock, 3200ms);
                take();
                // Where the open drawer's panel stands under the title bar's buttons.
                if (auto* drawer = root_testing::drawerIn(window)) {
                    drawer->setContainerWidth(facetta::DrawerViewController::kWidth);
                    testbed_desktop::drainUi();
                    take();
                    // Closed again so that the panel is not in the pictures of the way to sign-in.
                    drawer->setContainerWidth(0);
                    testbed_desktop::drainUi();
                }
                root->selectAuthorizationStory();
                // The steps add up to 150, 450, 800 and 1500 ms after the call. The main screen
                // fades out until 300, loading fades in until 600, the window shrinks until about
                // 1053, and sign-in fades in from about 1350.
                for (const auto step : {150ms, 300ms, 350ms, 700ms}) {
                    stepRootClock(clock, step);
                    take();
                }
                window.rootWidget().pulseView().stop();
                // The sign-in fade still has some 150 ms to go at the last picture; this lets it
                // end before the window is destroyed.
                stepRootClock(clock, 1000ms);
            }
            // Runs delayed work left over from the window while its clock still exists.
            clock.advance(10s);
            testbed_desktop::drainUi();
        }
    }
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    QApplication::setPalette(original);
    platform::Appearance::shared().set(platform::ColorScheme::light);

    testbed_desktop::GallerySheet sheet(4);
    for (std::size_t row = 0; row < pictures.size(); ++row) {
        // Without a drawer one picture per walk is missing, later pictures move up a row and the
        // last row stays empty. The check stops there, before the inner loop would read past the
        // end.
        ASSERT_EQ(pictures[row].size(), columns.size());
        for (std::size_t column = 0; column < columns.size(); ++column) {
            sheet.add(rows[row] + " " + columns[column], pictures[row][column]);
        }
    }
    EXPECT_EQ(pictures[0].front().devicePixelRatio(), 2);
    // At twice the pixel density the image has 740 x 1150 pixels, hence the comparison in device
    // independent units. The first row is the narrow loading window, the second the widened main
    // one.
    EXPECT_EQ(pictures[0].front().deviceIndependentSize().toSize(), QSize(370, 575));
    EXPECT_EQ(pictures[1].front().deviceIndependentSize().toSize(), QSize(710, 575));
    const auto written = sheet.write("shell/root.png");
    ASSERT_FALSE(written.empty());
    ASSERT_TRUE(std::filesystem::exists(written));
    EXPECT_GT(std::filesystem::file_size(written), 10000u);
}

}  // namespace
