#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>

#include "pantrel/FontService.h"
#include "platform/defaults/UserDefaults.h"
#include "testbed/ScopedHome.h"

namespace {

using pantrel::FontService;
using Style = FontService::Style;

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
    EXPECT_DOUBLE_EQ(font.pointSizeF(), 13);
}

TEST_F(Fonts, LatoGivesEachStyle) {
    FontService::setup(FontService::Family::primary(), "Lato");
    for (const Style style : platform::allCases<Style>()) {
        const QFont font = FontService::font(FontService::Family::primary(), style, 12.5);
        const QFontInfo info(font);
        EXPECT_EQ(info.family(), "Lato") << rawValue(style);
        EXPECT_EQ(info.styleName().toStdString(), std::string(rawValue(style)));
        EXPECT_DOUBLE_EQ(font.pointSizeF(), 12.5);
    }
}

TEST_F(Fonts, UnknownFamilyOrIntegerGivesSystemFont) {
    const QString system = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    FontService::setup(FontService::Family::primary(), "No Such Family");
    EXPECT_EQ(FontService::font(FontService::Family::primary(), Style::thin, 10).family(), system);
    platform::UserDefaults::standard()->set(FontService::Family::secondary().key(), 7);
    const QFont font = FontService::font(FontService::Family::secondary(), Style::light, 10);
    EXPECT_EQ(font.family(), system);
    EXPECT_EQ(font.weight(), QFont::Light);
}

TEST_F(Fonts, CustomFamilyKey) {
    FontService::setup(FontService::Family::custom(3), "Lato");
    EXPECT_EQ(platform::UserDefaults::standard()->stringForKey("FontService.Custom3FontFamily"), "Lato");
    EXPECT_FALSE(platform::UserDefaults::standard()->objectForKey("FontService.PrimaryFontFamily"));
    EXPECT_EQ(FontService::Family::primary().keyName(), "PrimaryFontFamily");
    EXPECT_EQ(FontService::Family::secondary().key(), "FontService.SecondaryFontFamily");
}

}  // namespace
