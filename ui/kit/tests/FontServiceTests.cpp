/*
 * Checks how FontService picks a font: the stored family if it has the wanted style, else the
 * system font at that weight, sized in logical pixels. Each test stores a family name through
 * setup or directly in the standard defaults, then inspects the font that comes back. The Lato
 * tests need that family installed with all the styles.
 */
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <cmath>

#include "pantrel/FontService.h"
#include "platform/defaults/UserDefaults.h"
#include "testbed/ScopedHome.h"

namespace {

using pantrel::FontService;
using Style = FontService::Style;

// The home is a member, so it exists before SetUp and outlasts TearDown; both resets happen while
// it is in place.
class Fonts : public ::testing::Test {
protected:
    void SetUp() override { platform::UserDefaults::resetForTesting(); }
    void TearDown() override { platform::UserDefaults::resetForTesting(); }
    testbed::ScopedHome home_;
};

TEST_F(Fonts, NothingStoredGivesSystemFontOfTheWeight) {
    const QFont font = FontService::font(FontService::Family::primary(), Style::bold, 13);
    EXPECT_EQ(font.family(), QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
    EXPECT_EQ(font.weight(), QFont::Bold);
    EXPECT_EQ(font.pixelSize(), 13);
}

// If one style were missing, font would fall back to the system font, and the family check would
// name that style.
TEST_F(Fonts, LatoGivesEachStyle) {
    FontService::setup(FontService::Family::primary(), "Lato");
    for (const Style style : platform::allCases<Style>()) {
        const QFont font = FontService::font(FontService::Family::primary(), style, 12.5);
        const QFontInfo info(font);
        EXPECT_EQ(info.family(), "Lato") << rawValue(style);
        EXPECT_EQ(info.styleName().toStdString(), std::string(rawValue(style)));
        // 12.5 rounds away from zero, to 13.
        EXPECT_EQ(font.pixelSize(), 13);  // whole logical pixels
    }
}

TEST_F(Fonts, UnknownFamilyOrIntegerGivesSystemFont) {
    const QString system = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    FontService::setup(FontService::Family::primary(), "No Such Family");
    EXPECT_EQ(FontService::font(FontService::Family::primary(), Style::thin, 10).family(), system);
    // A number where a family name belongs must also end in the system font. The weight still
    // holds, because the fallback sets it itself.
    platform::UserDefaults::standard()->set(FontService::Family::secondary().key(), 7);
    const QFont font = FontService::font(FontService::Family::secondary(), Style::light, 10);
    EXPECT_EQ(font.family(), system);
    EXPECT_EQ(font.weight(), QFont::Light);
}

TEST_F(Fonts, CustomFamilyKey) {
    FontService::setup(FontService::Family::custom(3), "Lato");
    EXPECT_EQ(platform::UserDefaults::standard()->stringForKey("FontService.Custom3FontFamily"), "Lato");
    // Storing a custom family must leave the primary key unset.
    EXPECT_FALSE(platform::UserDefaults::standard()->objectForKey("FontService.PrimaryFontFamily"));
    EXPECT_EQ(FontService::Family::primary().keyName(), "PrimaryFontFamily");
    EXPECT_EQ(FontService::Family::secondary().key(), "FontService.SecondaryFontFamily");
}

// A device of the given dpi, as a screen or a picture would be.
QImage deviceAt(int dpi) {
    QImage device(1, 1, QImage::Format_ARGB32_Premultiplied);
    // QImage stores whole dots per metre: 96 / 0.0254 is 3779.5, kept as 3780, which reads back as
    // 96.
    const int dotsPerMeter = static_cast<int>(std::lround(dpi / 0.0254));
    device.setDotsPerMeterX(dotsPerMeter);
    device.setDotsPerMeterY(dotsPerMeter);
    return device;
}

// A "regular 14" text is 14 logical pixels at any dpi: its line (ascent + descent) stays within the
// 1.25 line box the layouts around it are drawn for, and the drawer tooltip's "Settings" fits the
// 20-pixel text slot of its 30-pixel pill (5 pixels above and below).
TEST_F(Fonts, SizesAreLogicalPixelsAtAnyDpi) {
    FontService::setup(FontService::Family::primary(), "Lato");
    // Only the primary family is stored, so the secondary one puts the system font through the
    // same limits.
    for (const auto& family : {FontService::Family::primary(), FontService::Family::secondary()}) {
        const QFont font = FontService::font(family, Style::regular, 14);
        for (const int dpi : {72, 96, 144, 192}) {
            const QImage device = deviceAt(dpi);
            // If the resolution did not survive the rounding, the measurements below would be for
            // another dpi, so the test stops here.
            ASSERT_EQ(device.logicalDpiY(), dpi);
            // Measuring against the device is what would expose a size in points: 14 pt at 192 dpi
            // is about 37 pixels, far above the limit of 17.5. At 72 dpi points and pixels
            // coincide, so that case alone proves nothing.
            const QFontMetricsF metrics(font, &device);
            const qreal line = metrics.ascent() + metrics.descent();
            EXPECT_GE(line, 14.0) << family.keyName() << " at " << dpi << " dpi";
            EXPECT_LE(line, 14.0 * 1.25) << family.keyName() << " at " << dpi << " dpi";
            const QRectF settings = metrics.boundingRect(QStringLiteral("Settings"));
            EXPECT_LE(line, 30.0 - 2 * 5) << "tooltip text at " << dpi << " dpi";
            // The width left for the text is 150 − 30 − 12 = 108 pixels.
            EXPECT_LE(settings.width(), 150.0 - 30 - 2 * 6) << "tooltip text at " << dpi << " dpi";
        }
    }
}

}  // namespace
