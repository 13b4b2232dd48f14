/*
 * Renders the update dialog in twelve pictures and writes them into one sheet. Two nested loops
 * set the layout direction and the colour scheme, and each pass builds a fresh widget and drives
 * its controller through an offer, an up-to-date notice and an error, taking a picture after each.
 * Direction, palette, appearance and user defaults are shared by the whole process, so they are
 * put back before the sheet is checked.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImageReader>
#include <QPainter>
#include <filesystem>
#include <memory>

#include "facetta/AppearancePalette.h"
#include "facetta/ApplicationPreferences.h"
#include "facetta/UpdateDialogWidget.h"
#include "facetta_testing/GalleryPictures.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/desktop/Appearance.h"
#include "testbed/ScopedHome.h"
#include "testbed_desktop/GallerySheet.h"
#include "testbed_desktop/WaitForUi.h"

namespace {

// The offer, "up to date" and an error, light and dark, left to right and right to left.
TEST(Gallery, UpdateDialog) {
    testbed::ScopedHome home;
    platform::UserDefaults::resetForTesting();
    facetta_testing::ScopedInterfaceFont font;
    // Copied before the loops replace the application palette: it gives each pass the same
    // highlight colour and is what gets restored at the end.
    const QPalette original = QApplication::palette();
    testbed_desktop::GallerySheet sheet(3);
    for (const auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        QGuiApplication::setLayoutDirection(direction);
        for (const auto scheme : {platform::ColorScheme::light, platform::ColorScheme::dark}) {
            platform::Appearance::shared().set(scheme);
            QApplication::setPalette(
                facetta::applicationPalette(scheme, original.color(QPalette::Highlight)));
            QString suffix = scheme == platform::ColorScheme::dark ? " dark" : " light";
            suffix += direction == Qt::RightToLeft ? " RTL" : " LTR";
            facetta::UpdateDialogWidget widget(
                facetta::UpdateDialogController::create(std::make_shared<facetta::ApplicationPreferences>()));
            const auto controller = widget.controller();
            platform::AppcastItem item;
            item.version = "2.4.1";
            // The choice is ignored because only the looks matter here; the notice shown next
            // closes the offer.
            controller->showUpdateFound(item, [](platform::UpdateChoice) {});
            testbed_desktop::drainUi();
            sheet.add("offer" + suffix,
                      facetta_testing::pictureAt2x(widget, widget.palette().color(QPalette::Window)));
            controller->showUpToDate();
            testbed_desktop::drainUi();
            sheet.add("up to date" + suffix,
                      facetta_testing::pictureAt2x(widget, widget.palette().color(QPalette::Window)));
            controller->showUpdateError("The update's signature does not match the package");
            testbed_desktop::drainUi();
            sheet.add("error" + suffix,
                      facetta_testing::pictureAt2x(widget, widget.palette().color(QPalette::Window)));
            controller->didClickDone();
        }
    }
    // Restored ahead of the assertions below, since a failed ASSERT returns at once and would
    // leave the last pass, dark and right to left, to later tests.
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    QApplication::setPalette(original);
    platform::Appearance::shared().set(platform::ColorScheme::light);
    platform::UserDefaults::resetForTesting();

    const auto file = sheet.write("shell/update-dialog.png");
    ASSERT_FALSE(file.empty());
    ASSERT_TRUE(std::filesystem::exists(file));
    // A file that exists but can't be read as an image has an invalid size with width -1, so it
    // fails here as well.
    EXPECT_GT(QImageReader(QString::fromStdString(file.string())).size().width(), 3 * 440);
}

}  // namespace
