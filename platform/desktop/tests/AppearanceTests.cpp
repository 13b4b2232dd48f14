/*
 * Checks how the process-wide appearance object stores and announces a light or dark scheme, and
 * how a scheme is derived from a portal number, the palette's window colour or a fallback. Since
 * that object and the application palette outlive each test, a test that changes one sets a known
 * start and puts back light, or the original palette, at its end.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDBusConnection>
#include <QWidget>
#include <vector>

#include "platform/desktop/Appearance.h"
#include "testbed_desktop/WaitForUi.h"

namespace {

using platform::Appearance;
using platform::ColorScheme;

TEST(Appearance, ObserversHearChangesOnly) {
    auto& appearance = Appearance::shared();
    appearance.set(ColorScheme::light);
    std::vector<ColorScheme> heard;
    auto token = appearance.addObserver([&](ColorScheme scheme) { heard.push_back(scheme); });
    appearance.set(ColorScheme::dark);
    // Repeating the current scheme must not reach the observer, so three calls leave two entries:
    // dark, light.
    appearance.set(ColorScheme::dark);
    appearance.set(ColorScheme::light);
    token.cancel();
    // The scheme still changes after the cancel; only the observer no longer hears of it.
    appearance.set(ColorScheme::dark);
    EXPECT_EQ(heard, (std::vector<ColorScheme>{ColorScheme::dark, ColorScheme::light}));
    EXPECT_EQ(appearance.scheme(), ColorScheme::dark);
    appearance.set(ColorScheme::light);
}

TEST(Appearance, PortalValues) {
    EXPECT_EQ(Appearance::fromPortalValue(1), ColorScheme::dark);
    EXPECT_EQ(Appearance::fromPortalValue(2), ColorScheme::light);
    EXPECT_EQ(Appearance::fromPortalValue(0), std::nullopt);
    EXPECT_EQ(Appearance::fromPortalValue(3), std::nullopt);
}

TEST(Appearance, PlatformSchemeFollowsWindowLightness) {
    const QPalette original = QGuiApplication::palette();
    QPalette dark = original;
    dark.setColor(QPalette::Window, QColor(40, 40, 40));
    QGuiApplication::setPalette(dark);
    EXPECT_EQ(Appearance::platformScheme(), ColorScheme::dark);
    QPalette light = original;
    light.setColor(QPalette::Window, QColor(239, 239, 239));
    QGuiApplication::setPalette(light);
    EXPECT_EQ(Appearance::platformScheme(), ColorScheme::light);
    QGuiApplication::setPalette(original);
}

// Under DBUS_SESSION_BUS_ADDRESS=disabled: there is no bus: the fallback, at once.
TEST(Appearance, NoBusGivesFallback) {
    auto& appearance = Appearance::shared();
    // Starting from light makes the later dark evidence that follow() applied its fallback.
    appearance.set(ColorScheme::light);
    appearance.follow(QDBusConnection::sessionBus(), ColorScheme::dark);
    EXPECT_TRUE(testbed_desktop::waitForUi([&] { return appearance.scheme() == ColorScheme::dark; }));
    appearance.set(ColorScheme::light);
}

}  // namespace
