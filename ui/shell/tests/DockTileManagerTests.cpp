/*
 * Checks which image the dock tile manager hands to its view for each screen state, and what it
 * falls back to when an image is missing. Most tests go through a recording view, and the fallback
 * test also replaces the image lookup. The last test uses the real window icon, which belongs to
 * the whole application and therefore has to be put back.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QIcon>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "facetta/DockTileManager.h"
#include "facetta/DockTileWindowIcon.h"
#include "facetta/Images.h"
#include "pantrel/ImageOperations.h"

namespace {

using facetta::DockTileManager;
using facetta::ScreenState;

// Keeps the images in the order shown, so tests can count the updates as well as compare the
// pictures.
class RecordingDockTile : public facetta::DockTileView {
public:
    void showImage(const QImage& image) override { shown.push_back(image); }
    std::vector<QImage> shown;
};

QImage bundleImage(std::string_view name) {
    const auto image = facetta::Images::named(name);
    EXPECT_TRUE(image) << "no image " << name;
    // A missing image has already failed the expectation; the null image lets the caller go on and
    // report its other checks.
    return image.value_or(QImage());
}

TEST(DockTileManager, ShowsEachStatesIconNinetyFivePointsWideAndNothingBeforeTheFirstState) {
    auto view = std::make_shared<RecordingDockTile>();
    auto manager = DockTileManager::create(view);
    // The manager starts as off without drawing it, so the view stays empty until the first
    // setState, even if that sets off again.
    EXPECT_EQ(manager->state(), ScreenState::off);
    EXPECT_TRUE(view->shown.empty());

    const struct {
        ScreenState state;
        const char* image;
    } cases[] = {
        {ScreenState::on, "connectedDockIcon"},
        {ScreenState::off, "disabledDockIcon"},
        {ScreenState::enabling, "connectingDockIcon"},
        {ScreenState::disabling, "connectingDockIcon"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.image);
        view->shown.clear();
        manager->setState(each.state);
        // Setting the same state is not filtered out: two calls must give two images.
        manager->setState(each.state);
        ASSERT_EQ(view->shown.size(), 2u) << "the same state shows again";
        const QImage& shown = view->shown.back();
        // Measured in points, so the width is 95 whatever pixel ratio the image has.
        EXPECT_DOUBLE_EQ(shown.deviceIndependentSize().width(), 95.0);
        EXPECT_EQ(shown, *pantrel::resizedProportionally(bundleImage(each.image), 95));
    }
}

// The lookup tries the state's own icon and then "AppIcon". The second setState must reuse the
// outcome, including a failed one, so exactly two names are asked for over both calls.
TEST(DockTileManager, AMissingStateIconGivesTheApplicationIconAndNoneGivesNoIconAskedOnce) {
    const QImage appIcon = bundleImage("AppIcon");
    for (const bool withAppIcon : {true, false}) {
        SCOPED_TRACE(withAppIcon ? "with the application icon" : "without it");
        std::vector<std::string> asked;
        auto view = std::make_shared<RecordingDockTile>();
        auto manager = DockTileManager::create(view, [&](std::string_view name) -> std::optional<QImage> {
            asked.emplace_back(name);
            if (name == "AppIcon" && withAppIcon) return appIcon;
            return std::nullopt;
        });
        manager->setState(ScreenState::on);
        manager->setState(ScreenState::on);
        EXPECT_EQ(asked, (std::vector<std::string>{"connectedDockIcon", "AppIcon"})) << "asked once";
        ASSERT_EQ(view->shown.size(), 2u);
        for (const QImage& shown : view->shown) {
            if (withAppIcon) {
                EXPECT_EQ(shown, appIcon) << "unscaled";
            } else {
                // The view is still called when nothing was found, with a null image, which lets
                // it clear what it showed before.
                EXPECT_TRUE(shown.isNull());
            }
        }
    }
}

TEST(DockTileManager, TheBundlesIconsAreFourDistinctDrawingsOfOneSize) {
    const char* names[] = {"AppIcon", "connectedDockIcon", "disabledDockIcon", "connectingDockIcon"};
    std::vector<QImage> images;
    for (const char* name : names) {
        SCOPED_TRACE(name);
        images.push_back(bundleImage(name));
        EXPECT_EQ(images.back().size(), QSize(256, 256));
        EXPECT_TRUE(images.back().hasAlphaChannel());
        // Compares the newest image with those before it: none for the first, then 1, 2 and 3,
        // which covers all 6 pairs of the four.
        for (std::size_t other = 0; other + 1 < images.size(); ++other)
            EXPECT_NE(images.back(), images[other]) << "the same drawing as " << names[other];
    }
}

TEST(DockTileManager, TheWindowIconFollowsTheState) {
    const QIcon before = QGuiApplication::windowIcon();
    facetta::DockTileWindowIcon windowIcon;
    // The manager is a temporary that ends with this statement, yet the icon it set stays in
    // place.
    DockTileManager::create(windowIcon.view())->setState(ScreenState::on);
    EXPECT_FALSE(QGuiApplication::windowIcon().isNull());
    // Starting from the icon set above, a lookup that finds nothing must clear it, not leave the
    // old one.
    DockTileManager::create(windowIcon.view(), [](std::string_view) {
        return std::optional<QImage>();
    })->setState(ScreenState::on);
    EXPECT_TRUE(QGuiApplication::windowIcon().isNull());
    QGuiApplication::setWindowIcon(before);
}

}  // namespace
