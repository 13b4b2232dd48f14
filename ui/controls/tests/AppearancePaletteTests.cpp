/*
 * Checks that the application palette follows the colour scheme and that the dark palette is dark
 * throughout. The first test switches the shared scheme with a follower alive and waits until an
 * open widget hears of the change. The second builds a dark palette directly, renders a menu with
 * it and compares the brightness of an enabled and a disabled entry.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QPainter>
#include <QWidget>
#include <algorithm>

#include "facetta/AppearancePalette.h"
#include "facetta/Palette.h"
#include "platform/desktop/Appearance.h"
#include "testbed_desktop/PixelProbe.h"
#include "testbed_desktop/WaitForUi.h"

namespace {

using platform::ColorScheme;

// Counts the palette changes that reach a widget, then hands the event on so that QWidget handles
// it as usual.
class PaletteWatcher : public QWidget {
public:
    int paletteChanges = 0;

protected:
    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::PaletteChange) ++paletteChanges;
        QWidget::changeEvent(event);
    }
};

TEST(AppearancePalette, FollowsTheScheme) {
    auto& appearance = platform::Appearance::shared();
    appearance.set(ColorScheme::light);
    // Taken in light before the follower exists: the highlight colour has to survive the switch to
    // dark and the way back.
    const QColor highlight = QApplication::palette().color(QPalette::Highlight);
    facetta::AppearancePalette follower;
    PaletteWatcher widget;
    widget.show();
    // Counted after show(), so a palette change caused by showing the widget cannot pass for the
    // one under test.
    const int before = widget.paletteChanges;
    appearance.set(ColorScheme::dark);
    ASSERT_TRUE(testbed_desktop::waitForUi([&] { return widget.paletteChanges > before; }));
    const QPalette dark = QApplication::palette();
    EXPECT_EQ(dark.color(QPalette::Window), QColor(53, 53, 53));
    EXPECT_EQ(dark.color(QPalette::Base), QColor(35, 35, 35));
    EXPECT_EQ(dark.color(QPalette::Text), facetta::Palette::regularTextColor());
    EXPECT_NEAR(dark.color(QPalette::Disabled, QPalette::Text).alphaF(), 0.5, 0.01);
    EXPECT_EQ(dark.color(QPalette::Highlight), highlight);
    EXPECT_EQ(dark.color(QPalette::Link), facetta::Palette::focusColor());
    appearance.set(ColorScheme::light);
    // Lightness runs from 0 to 255, so 128 parts light from dark.
    EXPECT_GT(QApplication::palette().color(QPalette::Window).lightness(), 128);
    EXPECT_EQ(QApplication::palette().color(QPalette::Highlight), highlight);
}

// The brightest pixel of a band of rows of a menu's picture.
int brightestIn(const QImage& image, int top, int bottom) {
    // The bottom row itself is left out: a band from 0 to 19 is read from row 0 to row 18.
    int brightest = 0;
    for (int y = top; y < bottom; ++y) {
        for (int x = 0; x < image.width(); ++x)
            brightest = std::max(brightest, testbed_desktop::pixelAt(image, x, y).lightness());
    }
    return brightest;
}

// Fusion etches disabled menu text with the Light role: in dark the etch must not outshine the
// enabled entries, and no role may keep the light palette's white.
TEST(AppearancePalette, DarkMenusDimTheirDisabledEntries) {
    const QPalette dark = facetta::applicationPalette(ColorScheme::dark, QColor(48, 140, 198));
    // The groups are checked one by one, since a role set for one group can still hold a light
    // colour in another.
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        for (const auto role :
             {QPalette::Window, QPalette::Base, QPalette::AlternateBase, QPalette::Button, QPalette::Light,
              QPalette::Midlight, QPalette::Mid, QPalette::Dark, QPalette::ToolTipBase}) {
            EXPECT_LT(dark.color(group, role).lightness(), 128) << group << " " << role;
        }
    }
    QMenu menu;
    menu.setPalette(dark);
    menu.addAction(QStringLiteral("Enabled entry"));
    menu.addAction(QStringLiteral("Disabled entry"))->setEnabled(false);
    menu.resize(menu.sizeHint());
    QImage picture(menu.size(), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    {
        // The painter lives in its own block so that drawing has ended before the pixels are read.
        QPainter painter(&picture);
        menu.render(&painter);
    }
    const QRect enabled = menu.actionGeometry(menu.actions()[0]);
    const QRect disabled = menu.actionGeometry(menu.actions()[1]);
    const int enabledLight = brightestIn(picture, enabled.top(), enabled.bottom());
    const int disabledLight = brightestIn(picture, disabled.top(), disabled.bottom());
    EXPECT_LT(disabledLight, enabledLight);
    // The lower bound: a dimmed entry still has to stand out from the menu's background.
    EXPECT_GT(disabledLight, dark.color(QPalette::Window).lightness());
}

}  // namespace
