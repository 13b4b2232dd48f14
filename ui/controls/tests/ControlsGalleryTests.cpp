#include <gtest/gtest.h>

#include <QApplication>
#include <QImageReader>
#include <filesystem>

#include "ControlsGallery.h"
#include "facetta/AppearancePalette.h"
#include "pantrel/FontService.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/desktop/Appearance.h"
#include "testbed/ScopedHome.h"

namespace {

// Every control in its states, light and dark, in one picture for a person to look at.
TEST(Gallery, ControlsSheet) {
    // The controls ask the font service for the interface's face, as the program sets it up at start.
    testbed::ScopedHome home;
    platform::UserDefaults::resetForTesting();
    pantrel::FontService::setup(pantrel::FontService::Family::primary(), "Lato");
    const QPalette original = QApplication::palette();
    testbed_desktop::GallerySheet sheet(6);
    for (const auto scheme : {platform::ColorScheme::light, platform::ColorScheme::dark}) {
        platform::Appearance::shared().set(scheme);
        QApplication::setPalette(facetta::applicationPalette(scheme, original.color(QPalette::Highlight)));
        const QString suffix = scheme == platform::ColorScheme::dark ? QStringLiteral(" dark") : QString();
        controls_gallery::addButtons(sheet, suffix);
        controls_gallery::addCells(sheet, suffix);
        controls_gallery::addViews(sheet, suffix);
    }
    QApplication::setPalette(original);
    platform::Appearance::shared().set(platform::ColorScheme::light);
    platform::UserDefaults::resetForTesting();

    const auto file = sheet.write("controls/controls-sheet.png");
    ASSERT_FALSE(file.empty());
    ASSERT_TRUE(std::filesystem::exists(file));
    // The sheet at twice its size is larger than Qt reads by default.
    const int limit = QImageReader::allocationLimit();
    QImageReader::setAllocationLimit(0);
    const QImage written = QImageReader(QString::fromStdString(file.string())).read();
    QImageReader::setAllocationLimit(limit);
    EXPECT_GT(written.width(), 600);
    EXPECT_GT(written.height(), 600);
}

}  // namespace
