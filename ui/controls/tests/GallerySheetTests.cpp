/*
 * Draws the kit's base pieces into small pictures, collects them under labels on one sheet, writes
 * the sheet to a file and reads it back. The helpers at the top each return a picture at twice its
 * size in points, and the single test adds them group by group. Several groups change state shared
 * by the whole program, such as the layout direction, the font settings and the clock, so each
 * puts it back before the next group draws.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPainter>
#include <chrono>
#include <filesystem>

#include "facetta/GradientViews.h"
#include "facetta/Images.h"
#include "facetta/Palette.h"
#include "pantrel/FontService.h"
#include "pantrel/Geometry.h"
#include "pantrel/ImageOperations.h"
#include "platform/animation/LayerPainter.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/dispatch/ScopedVirtualClock.h"
#include "testbed/ScopedHome.h"
#include "testbed_desktop/GallerySheet.h"

namespace {

// Sizes are in points. A canvas of 100 by 40 has 200 by 80 pixels, and the ratio of 2 lets
// painters go on using 100 by 40. Without the ratio, drawings would fill only the top left
// quarter.
QImage canvas(int width, int height, QColor background = QColor(40, 60, 120)) {
    QImage image(width * 2, height * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(background);
    return image;
}

// The colour over white, over the interface's blue and over the sheet's checkerboard, so that
// alphas show.
QImage swatch(const QColor& color) {
    QImage image = canvas(90, 24, Qt::transparent);
    QPainter painter(&image);
    painter.fillRect(QRectF(0, 0, 30, 24), Qt::white);
    painter.fillRect(QRectF(30, 0, 30, 24), facetta::Palette::regularBlockColor());
    // The colour goes on last, across all three strips. The strip from 60 to 90 has nothing
    // beneath it, so the sheet itself shows through there.
    painter.fillRect(QRectF(0, 0, 90, 24), color);
    return image;
}

// The canvas starts transparent, so parts the widget leaves unpainted, such as those outside
// rounded corners, stay see-through on the sheet.
QImage grab(QWidget& widget) {
    QImage image = canvas(widget.width(), widget.height(), Qt::transparent);
    widget.render(&image);
    return image;
}

QImage text(const QFont& font, const QString& label) {
    QImage image = canvas(160, 24, Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QRectF(4, 0, 156, 24), Qt::AlignVCenter, label);
    return image;
}

// The kit's base pieces in one picture, for a person to look at: palette swatches, gradient views
// left to right and right to left, rounded corners, the inner shadow, image operations, every
// interface image, the Lato styles and the fallback, and a replicated animation at five times.
TEST(Gallery, KitBaseSheet) {
    testbed_desktop::GallerySheet sheet(6);
// FACETTA_PALETTE applies this to its entries. Only the member name is used, once as the label and
// once as the getter, so the picture shows what the getter returns and not the listed channel
// values.
#define FACETTA_GALLERY_SWATCH(member, asset, red, green, blue, alpha) sheet.add(#member, swatch(facetta::Palette::member()));
    FACETTA_PALETTE(FACETTA_GALLERY_SWATCH)
#undef FACETTA_GALLERY_SWATCH

    for (const auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        // The direction belongs to the application, so it is set before the widgets of this round
        // are made and drawn.
        QGuiApplication::setLayoutDirection(direction);
        const QString suffix = direction == Qt::RightToLeft ? QStringLiteral(" rtl") : QString();
        facetta::GradientBox box;
        box.resize(100, 20);
        box.setTheme(facetta::SimpleGradient::connected());
        sheet.add("GradientBox" + suffix, grab(box));
        facetta::GradientView view;
        view.resize(100, 40);
        view.start = facetta::Palette::applicationBackgroundStartColor();
        view.end = facetta::Palette::applicationBackgroundEndColor();
        view.borderWidth = 2;
        view.borderColor = facetta::Palette::regularBorderColor();
        sheet.add("GradientView" + suffix, grab(view));
    }
    // The loop ends right to left; without this the pictures that follow would be drawn that way
    // too.
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    facetta::SheetView sheetView;
    sheetView.resize(100, 40);
    sheet.add("SheetView", grab(sheetView));

    // The numbers are bit masks: 0 sets none of the four low bits and 15 sets them all, while 5
    // (0101) and 10 (1010) set opposite pairs. Each bit is thus seen both on and off.
    for (const int corners : {0, 5, 10, 15}) {
        QImage image = canvas(100, 40);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // The rectangle runs from 5 to 35 on a canvas 40 high, so a flip within 40 leaves it in
        // place and changes only which corners are round.
        painter.fillPath(pantrel::flipped(pantrel::bezierPath(QRectF(5, 5, 90, 30), pantrel::Corners(corners), 10), 40),
                         Qt::white);
        sheet.add(QStringLiteral("Corners %1").arg(corners), image);
    }
    {
        QImage image = canvas(100, 60, Qt::white);
        QPainter painter(&image);
        QPainterPath path;
        path.addRoundedRect(QRectF(10, 10, 80, 40), 10, 10);
        painter.fillPath(path, QColor(220, 230, 255));
        pantrel::drawInnerShadow(painter, path, QColor(0, 0, 0, 160), 6, QSizeF(0, -2));
        sheet.add("inner shadow", image);
    }
    // The same star feeds the operations below, so their results can be compared with the
    // untouched picture.
    const QImage star = facetta::Images::named(facetta::ImageName::star);
    sheet.add("star", star);
    sheet.add("gradient", pantrel::withGradient(star, QGradientStops{{0, Qt::yellow}, {1, Qt::red}}, 90));
    sheet.add("tint", pantrel::withTintColor(star, Qt::green));
    sheet.add("accented", pantrel::accented(star));
    sheet.add("mirror", pantrel::mirror(facetta::Images::named(facetta::ImageName::locationArrow)));
    sheet.add("resized to 32", *pantrel::resizedProportionally(star, 32));
    for (const auto name : platform::allCases<facetta::ImageName>()) {
        // The length is passed along with the data, so the raw value needs no terminating null.
        sheet.add(QString::fromUtf8(rawValue(name).data(), static_cast<int>(rawValue(name).size())), facetta::Images::named(name));
    }
    // These are looked up by text instead of by enum case. The result is dereferenced at once, so
    // each name must belong to an existing image.
    for (const char* name : {"Unavailable", "radio", "radioActive"}) sheet.add(name, *facetta::Images::named(std::string_view(name)));

    {
        testbed::ScopedHome home;
        platform::UserDefaults::resetForTesting();
        using pantrel::FontService;
        // Has to come before setup: once Lato is set for the primary family, the fallback can no
        // longer be seen through it.
        sheet.add("system bold (fallback)", text(FontService::font(FontService::Family::primary(), FontService::Style::bold, 13), "Fallback Bold"));
        FontService::setup(FontService::Family::primary(), "Lato");
        for (const auto style : platform::allCases<FontService::Style>()) {
            const QString styleName = QString::fromUtf8(rawValue(style).data(), static_cast<int>(rawValue(style).size()));
            sheet.add("Lato " + styleName, text(FontService::font(FontService::Family::primary(), style, 13), "Lato " + styleName));
        }
        // Clears the font choice while the temporary home is still in place, so nothing of it
        // reaches later tests.
        platform::UserDefaults::resetForTesting();
    }

    {
        // Time moves only when the loop advances it, so the pulse is caught at the same moments, 0
        // to 0.8 seconds, on every run, however slow the drawing is.
        platform::ScopedVirtualClock clock;
        auto root = platform::Layer::create();
        root->anchorPoint = {0, 0};
        root->setValue("bounds", QRectF(0, 0, 100, 100));
        auto replicator = platform::Layer::create();
        replicator->anchorPoint = {0, 0};
        // The three copies start 0, 0.25 and 0.5 seconds late and lose 0, 0.25 and 0.5 of their
        // alpha, so the later ones trail behind and look fainter.
        replicator->instanceCount = 3;
        replicator->instanceDelay = 0.25;
        replicator->instanceAlphaOffset = -0.25;
        root->addSublayer(replicator);
        auto disc = platform::Layer::create();
        QPainterPath circle;
        // Centred on the layer's own origin, so the pulse grows evenly around the position (50,
        // 50).
        circle.addEllipse(QPointF(0, 0), 12, 12);
        disc->setValue("path", circle);
        disc->setValue("fillColor", QColor(Qt::white));
        disc->setValue("shadowOpacity", 0.8);
        disc->setValue("shadowRadius", 6.0);
        disc->setValue("position", QPointF(50, 50));
        replicator->addSublayer(disc);
        // Scales the radius of 12 from 6 up to 30 points, so the circle spans at most 20 to 80 and
        // stays inside the 100 point canvas.
        auto pulse = platform::Animation::basic("transform.scale.xy", 0.5, 2.5, 1);
        pulse.repeatCount = platform::Animation::kForever;
        disc->add(pulse, "pulse");
        for (int step = 0; step < 5; ++step) {
            QImage image = canvas(100, 100);
            {
                QPainter painter(&image);
                platform::paintLayerTree(painter, *root, platform::mediaTime(), 100);
            }
            sheet.add(QStringLiteral("pulse %1 s").arg(step * 0.2), image);
            // Advanced after painting, so the first picture shows time 0 and each label, step
            // times 0.2, agrees with the clock.
            clock.advance(std::chrono::milliseconds(200));
        }
        // The pulse repeats forever, so it is taken off while the virtual clock still exists.
        disc->removeAllAnimations();
    }

    const auto file = sheet.write("kit/base-sheet.png");
    ASSERT_FALSE(file.empty());
    ASSERT_TRUE(std::filesystem::exists(file));
    // A file that cannot be read gives a null image of width 0, which fails the size checks below.
    const QImage written(QString::fromStdString(file.string()));
    EXPECT_GT(written.width(), 600);
    EXPECT_GT(written.height(), 600);
}

}  // namespace
