/*
 * Checks the pop-up button first through its cell alone and then as a shown widget. The cell tests
 * set colours, arrows and flags directly and read back the geometry, fill and title colour the
 * cell would draw with. The last test renders the button into an image and samples a pixel, which
 * ties the enabled, disabled and pressed states to what is really painted.
 */
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QGuiApplication>
#include <QPainter>
#include <QTest>

#include "facetta/CustomPopUpButton.h"
#include "facetta/Images.h"
#include "facetta/Palette.h"
#include "pantrel/Geometry.h"
#include "testbed_desktop/PixelProbe.h"
#include "testbed_desktop/WaitForUi.h"

namespace {

using facetta::CustomPopUpButton;
using facetta::CustomPopUpButtonCell;
using facetta::ImageName;
using facetta::Images;
using facetta::Palette;
using testbed_desktop::nearColor;
using testbed_desktop::rgbaText;

// Takes a logical size: the pixel size is doubled and the ratio set to 2, so arrow(20, 14) is 40 ×
// 28 pixels but counts as 20 × 14.
QImage arrow(int width, int height) {
    QImage image(width * 2, height * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::black);
    return image;
}

TEST(CustomPopUpButtonCell, ArrowPlaces) {
    struct Case {
        const char* name;
        bool pullsDown;
        bool rightToLeft;
        QRectF bottom;
        // Empty for a pull-down, which draws a single arrow.
        std::optional<QRectF> top;
    };
    // A 120 × 30 frame at (0, 0) and a 20 × 14 arrow drawn 10 × 7.
    const Case cases[] = {
        {"pop-up", false, false, QRectF(100, 15, 10, 7), QRectF(100, 8, 10, 7)},
        {"pop-up right to left", false, true, QRectF(10, 15, 10, 7), QRectF(10, 8, 10, 7)},
        {"pull-down", true, false, QRectF(100, 11.5, 10, 7), std::nullopt},
    };
    CustomPopUpButtonCell cell;
    cell.bottomArrow = arrow(20, 14);
    // The drawn arrow is optional and needs an arrow image. Setting the bottom one is enough.
    ASSERT_TRUE(cell.drawnArrow());
    const QSizeF drawn = cell.drawnArrow()->deviceIndependentSize();
    EXPECT_EQ(drawn, QSizeF(10, 7));
    for (const auto& each : cases) {
        // In the pop-up case the two arrows meet at the middle line: the lower starts at 30 / 2 =
        // 15 and the upper at 15 - 7 = 8. Across, 120 - 10 - 10 = 100 leaves a margin of 10, and
        // right to left mirrors it to 10. A lone arrow is centred at (30 - 7) / 2 = 11.5.
        const auto rects =
            facetta::popUpArrowRects(QRectF(0, 0, 120, 30), drawn, each.pullsDown, each.rightToLeft);
        EXPECT_EQ(rects.bottom, each.bottom) << each.name;
        EXPECT_EQ(rects.top, each.top) << each.name;
    }
}

TEST(CustomPopUpButtonCell, FillAndTitleByState) {
    CustomPopUpButtonCell cell;
    cell.enabledColor = Qt::blue;
    cell.highlightColor = Qt::green;
    cell.textColor = Qt::yellow;
    QColor halfBlue(Qt::blue);
    halfBlue.setAlphaF(0.5f);
    QColor halfYellow(Qt::yellow);
    halfYellow.setAlphaF(0.5f);
    struct Case {
        bool enabled;
        bool pressed;
        QColor fill;
        QColor title;
    };
    // The fill and the title follow different rules. Pressing decides the fill even when the cell
    // is disabled, but the title fades whenever the cell is disabled, as the last row shows.
    const Case cases[] = {
        {true, false, Qt::blue, Qt::yellow},
        {true, true, Qt::green, Qt::yellow},
        {false, false, halfBlue, halfYellow},
        {false, true, Qt::green, halfYellow},
    };
    for (const auto& each : cases) {
        cell.isEnabled = each.enabled;
        cell.isHighlighted = each.pressed;
        EXPECT_EQ(cell.fillColor(), each.fill) << each.enabled << each.pressed;
        EXPECT_EQ(cell.drawnAttributes({}).foregroundColor, each.title) << each.enabled << each.pressed;
    }
}

TEST(CustomPopUpButtonCell, TitleLiesTheInsetLower) {
    CustomPopUpButtonCell cell;
    EXPECT_EQ(cell.titleYInset, 2);
    const QRectF bounds(0, 0, 120, 30);
    const QRectF moved = cell.titleRect(bounds);
    // The same cell is measured again without the inset, so only the inset can account for the
    // difference. The size of the rectangle must not change.
    cell.titleYInset = 0;
    EXPECT_EQ(moved, cell.titleRect(bounds).translated(0, 2));
}

TEST(CustomPopUpButtonCell, Colourings) {
    CustomPopUpButtonCell fresh;
    EXPECT_TRUE(fresh.topArrow.isNull());
    EXPECT_TRUE(fresh.bottomArrow.isNull());
    // With no arrow image set there is nothing to draw, and the result is empty rather than a null
    // image.
    EXPECT_FALSE(fresh.drawnArrow());
    EXPECT_EQ(fresh.fillColor(), QColor(Qt::white));
    EXPECT_EQ(fresh.textColor, QColor(Qt::white));

    struct Case {
        void (CustomPopUpButtonCell::*colorize)();
        QColor color;
        ImageName top;
        ImageName bottom;
    };
    const Case cases[] = {
        {&CustomPopUpButtonCell::defaultColorize, Palette::popUpButtonColor(), ImageName::regularPopUpUp,
         ImageName::regularPopUpDown},
        {&CustomPopUpButtonCell::wlanTableColorize, Palette::wlanTableControlColor(), ImageName::wlanPopUpUp,
         ImageName::wlanPopUpDown},
    };
    for (const auto& each : cases) {
        CustomPopUpButtonCell cell;
        // Differs from the initial 2, so a colouring that reset the inset would be noticed.
        cell.titleYInset = 5;
        (cell.*each.colorize)();
        EXPECT_EQ(cell.enabledColor, each.color);
        EXPECT_EQ(cell.highlightColor, pantrel::highlight(each.color, 0.1));
        EXPECT_EQ(cell.textColor, Palette::regularTextColor());
        // QImage compares the contents, so this holds whether or not the two share their data.
        EXPECT_EQ(cell.topArrow, Images::named(each.top));
        EXPECT_EQ(cell.bottomArrow, Images::named(each.bottom));
        EXPECT_EQ(cell.titleYInset, 5) << "the inset keeps its value";
    }
}

TEST(CustomPopUpButton, PaintsThroughItsCellAndIsPressedWhileItsListIsOpen) {
    CustomPopUpButton button;
    button.addItems({"Automatic", "WireGuard"});
    button.cell().defaultColorize();
    button.setGeometry(0, 0, 160, 30);
    button.show();
    QImage image(button.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // DrawChildren alone leaves out the window background, which would otherwise lie under the
    // button's own painting.
    button.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    const QColor corner = image.pixelColor(4, 4);
    EXPECT_TRUE(nearColor(corner, Palette::popUpButtonColor())) << rgbaText(corner);
    // The title was never set on the cell here. It comes from the current item, the first one
    // added.
    EXPECT_EQ(button.cell().title, "Automatic");

    button.setEnabled(false);
    // The image must be cleared again: a half-transparent fill over the earlier opaque one would
    // still read as opaque.
    image.fill(Qt::transparent);
    button.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_NEAR(image.pixelColor(4, 4).alphaF(), 0.5, 0.02);
    // Needed before the press, as Qt delivers no mouse input to a disabled widget.
    button.setEnabled(true);

    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(40, 15));
    EXPECT_TRUE(button.isPressed());
    // The pressed state is there at once, but the list may appear only after events have run.
    // Rendering waits for it, so the sample shows the look with the list open.
    ASSERT_TRUE(testbed_desktop::waitForUi([&] { return button.view()->isVisible(); }));
    image.fill(Qt::transparent);
    button.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    const QColor pressed = image.pixelColor(4, 4);
    EXPECT_TRUE(nearColor(pressed, button.cell().highlightColor)) << rgbaText(pressed);
    button.hidePopup();
    // Closing the list is what ends the pressed look: the mouse button has not been released yet.
    EXPECT_FALSE(button.isPressed());
    // Qt keeps the pressed mouse button as application state: a later case's hover would not be seen.
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(40, 15));
}

}  // namespace
