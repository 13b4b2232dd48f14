/*
 * Checks how pictures and translated texts are found in bundles on disk. Image names map to files
 * in the framework bundle, and a missing file or bundle ends the process, which the death tests
 * provoke with temporary folders. The text tests write small JSON tables, load them for a list of
 * preferred languages and put the result in force for one block at a time, so lookups there go
 * through that table and then through English.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <fstream>

#include "facetta/FrameworkBundle.h"
#include "facetta/Images.h"
#include "facetta/Localized.h"
#include "platform/bundle/Bundle.h"
#include "platform/bundle/ScopedMainBundle.h"
#include "testbed/TempDir.h"

namespace {

using facetta::ImageName;
using facetta::Images;

TEST(ImageName, FromRawIsExact) {
    EXPECT_EQ(platform::fromRaw<ImageName>("Star"), ImageName::star);
    // Matching is case-sensitive: the raw value is the resource name, not the enumerator's
    // spelling.
    EXPECT_EQ(platform::fromRaw<ImageName>("star"), std::nullopt);
    EXPECT_EQ(platform::fromRaw<ImageName>("GeneralSettingsButton"), ImageName::generalSettings);
}

TEST(Images, EveryImageLoadsAtRatioTwo) {
    for (const ImageName name : platform::allCases<ImageName>()) {
        const QImage image = Images::named(name);
        EXPECT_EQ(image.devicePixelRatio(), 2) << rawValue(name);
        // At ratio two an odd pixel count would give a logical size ending in a half.
        EXPECT_EQ(image.width() % 2, 0) << rawValue(name);
        EXPECT_EQ(image.height() % 2, 0) << rawValue(name);
    }
    for (const char* name : {"Unavailable", "radio", "radioActive"}) {
        const auto image = Images::named(std::string_view(name));
        // Lookup by text returns an optional, unlike lookup by ImageName, so it is asserted before
        // it is dereferenced.
        ASSERT_TRUE(image) << name;
        EXPECT_EQ(image->devicePixelRatio(), 2) << name;
    }
    EXPECT_FALSE(Images::named(std::string_view("NoSuchImage")));
    // The logical size is pixels divided by the ratio, so this picture has 40 × 28 pixels.
    EXPECT_EQ(Images::named(ImageName::wlanPopUpUp).deviceIndependentSize(), QSizeF(20, 14));
    EXPECT_TRUE(facetta::frameworkBundle()->path("US", "png", "flags"));
}

// Rows made anew share one decoded picture; a caller that paints on its copy changes no other.
TEST(Images, RepeatedAsksShareOneDecodedPictureThatNoCallerChanges) {
    const QImage first = Images::named(ImageName::star);
    // Copies of a QImage that share their data have the same cache key, so equal keys show that
    // the file was not decoded anew.
    EXPECT_EQ(Images::named(ImageName::star).cacheKey(), first.cacheKey());
    EXPECT_EQ(Images::named(std::string_view("Star"))->cacheKey(), first.cacheKey());
    QImage painted = Images::named(ImageName::star);
    // Writing makes this copy detach from the shared data first, which is why the picture fetched
    // next is still equal to the first one.
    painted.fill(Qt::red);
    const QImage again = Images::named(ImageName::star);
    EXPECT_EQ(again, first);
    EXPECT_NE(again, painted);
}

// A fresh process (as death tests run), so the framework bundle is looked up in this one.
TEST(ImagesDeathTest, MissingImageStops) {
    testbed::TempDir folder;
    std::filesystem::create_directories(folder.path() / "facetta" / "images");
    // The stream is a temporary, so the file is closed and complete at the end of this statement,
    // before the child process reads it. The bundle can be found by its identifier while its
    // images folder stays empty.
    std::ofstream(folder.path() / "facetta" / "Info.json") << R"({"CFBundleIdentifier": "com.tavrin.macos.Facetta"})";
    EXPECT_DEATH(
        {
            platform::ScopedMainBundle bundle(platform::Bundle::create({}, folder.path()));
            Images::named(ImageName::star);
        },
        "Image Star is absent");
    // Here the main bundle points at a folder that was never created, so the search already fails
    // at the framework bundle.
    EXPECT_DEATH(
        {
            platform::ScopedMainBundle bundle(platform::Bundle::create({}, folder.path() / "none"));
            facetta::frameworkBundle();
        },
        "Facetta bundle com.tavrin.macos.Facetta is absent");
}

// A main bundle with string tables of the given languages.
class Tables {
public:
    // Each language has its own file, for example strings/pt-BR.json. The text is written
    // unchecked, so a test can store a broken table on purpose.
    void add(const std::string& language, const std::string& json) {
        std::filesystem::create_directories(folder_.path() / "strings");
        std::ofstream(folder_.path() / "strings" / (language + ".json")) << json;
    }
    // Makes a new bundle on each call, so tables have to be added before the load that should see
    // them.
    std::shared_ptr<const facetta::StringTable> load(const QStringList& preferred) const {
        return facetta::StringTable::load(*platform::Bundle::create({}, folder_.path()), preferred);
    }

private:
    testbed::TempDir folder_;
};

TEST(Localized, LookupOrder) {
    Tables tables;
    tables.add("en", R"({"a": "English A", "b": "English B", "same": "English same", "args": "%1 and %2"})");
    // The German pattern swaps its arguments. With "x%2" and "y" it gives "y vor x%2", while a
    // second pass over the result would turn it into "y vor xy".
    tables.add("de", R"({"a": "Deutsch A", "same": "same", "args": "%2 vor %1"})");
    tables.add("pt", R"({"a": "Portuguese A"})");
    tables.add("pt-BR", R"({"a": "Brazilian A"})");
    tables.add("fr", "{ broken");
    {
        facetta::ScopedStringTable scoped(tables.load({"de-DE", "en"}));
        EXPECT_EQ(facetta::localized("a"), "Deutsch A");
        EXPECT_EQ(facetta::localized("b"), "English B");        // missing: English
        EXPECT_EQ(facetta::localized("same"), "English same");  // equal to its key: English
        EXPECT_EQ(facetta::localized("none"), "none");          // nowhere: the key
        // One pass: "%2" inside an argument stays as it is.
        EXPECT_EQ(facetta::localized("args", "x%2", "y"), "y vor x%2");
    }
    {
        // Both "pt" and "pt-BR" exist, and the exact match wins.
        facetta::ScopedStringTable scoped(tables.load({"pt-BR"}));
        EXPECT_EQ(facetta::localized("a"), "Brazilian A");
    }
    {
        // There is no "pt-PT" table, so the bare language "pt" serves, not the sibling "pt-BR".
        facetta::ScopedStringTable scoped(tables.load({"pt-PT"}));
        EXPECT_EQ(facetta::localized("a"), "Portuguese A");
    }
    {
        // A broken table counts as absent: the next preference, then English.
        facetta::ScopedStringTable scoped(tables.load({"fr", "ar"}));
        EXPECT_EQ(facetta::localized("a"), "English A");
        // Texts still come from English, but no preferred language was found, so none is reported.
        EXPECT_EQ(facetta::StringTable::current()->language(), std::nullopt);
    }
}

TEST(Localized, RightToLeftLanguageSetsLayoutDirection) {
    Tables tables;
    tables.add("ar", R"({"a": "ا"})");
    tables.add("en", R"({"a": "A"})");
    {
        facetta::ScopedStringTable scoped(tables.load({"ar"}));
        EXPECT_TRUE(facetta::isRightToLeftLanguage());
        facetta::applyLanguageLayoutDirection();
        EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::RightToLeft);
    }
    // English comes second on purpose: it shows that the direction is switched back, and it leaves
    // the application-wide setting left to right for later tests.
    facetta::ScopedStringTable scoped(tables.load({"en"}));
    EXPECT_FALSE(facetta::isRightToLeftLanguage());
    facetta::applyLanguageLayoutDirection();
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::LeftToRight);
}

}  // namespace
