/*
 * Draws the password field and the code row in light and dark, in both layout directions, and
 * writes all pictures to one sheet. addControls() takes one window per direction through four
 * states, so two schemes give 2 x 2 x 4 = 16 pictures. The order of the steps matters, as each
 * state builds on the one before. The test changes the process-wide palette and appearance and
 * puts them back; it checks that the sheet exists and is wide enough, not how the controls look.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImageReader>
#include <QTest>
#include <chrono>
#include <filesystem>

#include "AccountTestContents.h"
#include "facetta/AppearancePalette.h"
#include "facetta/HoverButton.h"
#include "facetta/Images.h"
#include "facetta/Palette.h"
#include "facetta/PasscodeView.h"
#include "facetta/TextFieldView.h"
#include "pantrel/FontService.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/desktop/Appearance.h"
#include "platform/dispatch/ScopedVirtualClock.h"
#include "testbed/ScopedHome.h"
#include "testbed_desktop/GallerySheet.h"
#include "testbed_desktop/ScopedLayoutDirection.h"
#include "testbed_desktop/WaitForUi.h"

namespace {

using namespace std::chrono_literals;

QImage pictureOf(QWidget& widget) {
    // Twice the logical size at a pixel ratio of 2: a 370 x 170 window becomes 740 x 340 pixels
    // while painting stays in logical coordinates.
    QImage image(widget.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    // DrawChildren alone leaves out the window's own background, so the ground is filled in first.
    image.fill(facetta::Palette::applicationBackgroundEndColor());
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// The password field and the code row on the account screens' ground, empty and focused, then
// filled with an error.
void addControls(testbed_desktop::GallerySheet& sheet, const QString& suffix) {
    for (const auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        // This and the next two objects are declared before the window, so they are in place when
        // the controls are made and are destroyed after them.
        testbed_desktop::ScopedLayoutDirection scoped(direction);
        platform::ScopedVirtualClock clock;
        account_test::ScopedFieldContents contents;
        QWidget window;
        window.resize(370, 170);
        auto* password = facetta::CustomContentView::create<facetta::SecureTextFieldView>(&window);
        password->setGeometry(65, 0, 240, 80);
        password->placaholderColor = facetta::Palette::secondaryTextColor();
        password->accentedPlaceholderColor = facetta::Palette::applicationErrorColor();
        password->setBorderColor(facetta::Palette::regularBorderColor());
        password->setupNormalPlaceholder(QStringLiteral("Password"));
        password->setupAccentedPlaceholder(QStringLiteral("Check your password"));
        password->setupEyeImages(facetta::Images::named(facetta::ImageName::openEye),
                                 facetta::Images::named(facetta::ImageName::eye));
        // The parent window deletes the code row, as it does its other children at the end of each
        // pass.
        auto* code = new facetta::PasscodeView(&window);
        code->setGeometry(65, 110, 240, 40);
        window.show();
        window.activateWindow();
        code->focus(*code->numberViews().front());
        // Window activation may complete later, and the keys below go to whichever widget has
        // focus, so there must be one first.
        testbed_desktop::waitForUi([&] { return QApplication::focusWidget() != nullptr; }, 2s);
        const QString tag = (direction == Qt::RightToLeft ? QStringLiteral(" rtl") : QString()) + suffix;
        sheet.add("empty, focus in the first cell" + tag, pictureOf(window));

        // One digit per turn, as a person types: each hand-over runs before the next key.
        for (const QChar digit : QStringLiteral("123")) {
            // The focus widget is looked up for each digit, because the previous digit moved the
            // focus to another cell.
            QTest::keyClicks(QApplication::focusWidget(), QString(digit));
            testbed_desktop::drainUi();
        }
        password->textField->setText(QStringLiteral("secret"));
        // With text present this enables the eye button; textField is still the secure edit here.
        password->validate();
        password->setAccented(true);
        // Moves virtual time, so timed work due within 400 ms runs without a real wait.
        clock.advance(400ms);
        testbed_desktop::drainUi();
        sheet.add("three digits, password dotted" + tag, pictureOf(window));
        code->setAccented(true);
        password->eyeClick();
        sheet.add("code refused, password shown" + tag, pictureOf(window));
        code->setEnabled(false);
        // eyeClick() has moved textField to the readable edit, so this disables the one on screen.
        password->textField->setEnabled(false);
        sheet.add("in flight" + tag, pictureOf(window));
    }
}

TEST(AccountGallery, ControlsSheet) {
    testbed::ScopedHome home;
    platform::UserDefaults::resetForTesting();
    pantrel::FontService::setup(pantrel::FontService::Family::primary(), "Lato");
    // Taken before the first change: both schemes use its highlight colour, so the dark pass does
    // not build on the light one's palette.
    const QPalette original = QApplication::palette();
    testbed_desktop::GallerySheet sheet(4);
    for (const auto scheme : {platform::ColorScheme::light, platform::ColorScheme::dark}) {
        platform::Appearance::shared().set(scheme);
        QApplication::setPalette(facetta::applicationPalette(scheme, original.color(QPalette::Highlight)));
        addControls(sheet, scheme == platform::ColorScheme::dark ? QStringLiteral(" dark") : QString());
    }
    // Everything is put back before the assertions, since a failed ASSERT leaves the test at once.
    QApplication::setPalette(original);
    platform::Appearance::shared().set(platform::ColorScheme::light);
    platform::UserDefaults::resetForTesting();
    const auto file = sheet.write("account/controls.png");
    ASSERT_FALSE(file.empty());
    EXPECT_TRUE(std::filesystem::exists(file));
    // Four pictures of 370 logical points side by side need more than 4 x 370 = 1480 pixels.
    EXPECT_GT(QImageReader(QString::fromStdString(file.string())).size().width(), 4 * 370);
}

}  // namespace
