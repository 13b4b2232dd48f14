#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include "facetta/AppearancePalette.h"
#include "facetta/Palette.h"
#include "platform/desktop/Appearance.h"
#include "testbed_desktop/WaitForUi.h"

namespace {

using platform::ColorScheme;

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
    const QColor highlight = QApplication::palette().color(QPalette::Highlight);
    facetta::AppearancePalette follower;
    PaletteWatcher widget;
    widget.show();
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
    EXPECT_GT(QApplication::palette().color(QPalette::Window).lightness(), 128);
    EXPECT_EQ(QApplication::palette().color(QPalette::Highlight), highlight);
}

}  // namespace
