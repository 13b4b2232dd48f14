#include <gtest/gtest.h>

#include <QApplication>
#include <filesystem>

#include "ControlsGallery.h"
#include "facetta/AppearancePalette.h"
#include "platform/desktop/Appearance.h"

namespace {

// Every control in its states, light and dark, in one picture for a person to look at.
TEST(Gallery, ControlsSheet) {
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

    const auto file = sheet.write("controls/controls-sheet.png");
    ASSERT_FALSE(file.empty());
    ASSERT_TRUE(std::filesystem::exists(file));
    const QImage written(QString::fromStdString(file.string()));
    EXPECT_GT(written.width(), 600);
    EXPECT_GT(written.height(), 600);
}

}  // namespace
