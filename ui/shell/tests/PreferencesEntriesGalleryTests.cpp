/*
 * Draws the status titles and the locations and protocols menus in both layout directions and both
 * colour schemes, and writes them to one sheet. The menus come from a real PreferencesViewModel
 * over fake location providers. Besides making pictures, the test measures the blank space around
 * the first protocol's title and checks that right to left mirrors left to right, which is why the
 * left-to-right pass must run first. Direction, palette and appearance are shared by the whole
 * program, so they are put back before the sheet is written.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QStyle>
#include <QTextOption>
#include <algorithm>
#include <filesystem>
#include <map>
#include <utility>

#include "facetta/AppearancePalette.h"
#include "facetta/LocationsViewModel.h"
#include "facetta/MenuAdapter.h"
#include "facetta/PreferencesViewModel.h"
#include "facetta/ScreenStateTitle.h"
#include "facetta_testing/GalleryPictures.h"
#include "facetta_testing/LocationFixtures.h"
#include "placora/Placora.h"
#include "placora_testing/InMemoryFavorites.h"
#include "placora_testing/PlacoraFakes.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/desktop/Appearance.h"
#include "settora/Settora.h"
#include "testbed/ScopedHome.h"
#include "testbed/WaitFor.h"
#include "testbed_desktop/GallerySheet.h"
#include "testbed_desktop/WaitForUi.h"

namespace {

using namespace facetta;

// The canvas is 440 by 220 pixels for 220 by 110 units. Four rows, 25 apart from y 6, start at 6,
// 31, 56 and 81, and the last ends at 103; a fifth state would need a taller image.
QImage statusTitles(platform::ColorScheme scheme, const QPalette& palette, Qt::LayoutDirection direction) {
    QImage image(QSize(220, 110) * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(palette.color(QPalette::Window));
    QPainter painter(&image);
    int y = 6;
    for (const auto state :
         {ScreenState::on, ScreenState::enabling, ScreenState::off, ScreenState::disabling}) {
        const auto title = statusAttributedTitle(state, scheme);
        painter.setPen(title.color);
        // At the program's leading edge, in the text's own direction.
        QTextOption option(QStyle::visualAlignment(direction, Qt::AlignLeading | Qt::AlignVCenter));
        // The title's own direction orders its characters, while the alignment above follows the
        // program's direction; the two can differ.
        option.setTextDirection(title.direction);
        painter.drawText(QRectF(8, y, 204, 22), title.text, option);
        y += 25;
    }
    return image;
}

// Both gaps stay 0 when the menu holds nothing but separators.
struct MenuPicture {
    QImage image;
    // Blank columns (in pixels) on either side of the title of the menu's first choice.
    int leftGap = 0;
    int rightGap = 0;
};

// The columns of a band that differ from its commonest colour, the menu's background.
std::pair<int, int> inkColumns(const QImage& image, const QRect& band) {
    // The band must contain at least one pixel, because the largest count is dereferenced without
    // a check.
    std::map<QRgb, int> counts;
    for (int y = band.top(); y <= band.bottom(); ++y) {
        for (int x = band.left(); x <= band.right(); ++x) ++counts[image.pixel(x, y)];
    }
    const QRgb background = std::ranges::max_element(counts, {}, &std::pair<const QRgb, int>::second)->first;
    // The search starts with the ends crossed over. A band of one single colour therefore returns
    // its right edge first and its left edge last, and the caller's two gaps each span the band.
    int first = band.right();
    int last = band.left();
    for (int y = band.top(); y <= band.bottom(); ++y) {
        for (int x = band.left(); x <= band.right(); ++x) {
            if (image.pixel(x, y) == background) continue;
            first = std::min(first, x);
            last = std::max(last, x);
        }
    }
    return {first, last};
}

// Drawn as the program shows it: a menu takes the program's direction, and the painter that
// renders it into a picture is given that direction too, since Qt's style aligns a menu's
// titles by its painter's direction (on screen, the program's).
MenuPicture menuPicture(const std::vector<MenuEntry>& entries, const QPalette& palette) {
    QMenu menu;
    menu.setPalette(palette);
    MenuAdapter adapter(menu);
    adapter.rebuild(entries, [](const MenuEntry&) {});
    menu.adjustSize();
    // Twice the size hint in pixels; with the ratio set to 2 the menu still draws in its own
    // units.
    MenuPicture picture{QImage(menu.sizeHint() * 2, QImage::Format_ARGB32_Premultiplied)};
    picture.image.setDevicePixelRatio(2);
    picture.image.fill(Qt::transparent);
    menu.resize(menu.sizeHint());
    {
        // The painter ends with this block, before the image's pixels are read below.
        QPainter painter(&picture.image);
        painter.setLayoutDirection(menu.layoutDirection());
        menu.render(&painter);
    }
    const auto actions = menu.actions();
    // Takes the first action that is no separator. A header would count too, so the measured title
    // is a choice only if the menu starts with one.
    const auto choice = std::ranges::find_if(actions, [](QAction* a) { return !a->isSeparator(); });
    if (choice != actions.end()) {
        const QRect band = menu.actionGeometry(*choice);
        // Inside the menu's frame.
        const QRect pixels = QRect(band.topLeft() * 2, band.size() * 2).adjusted(4, 2, -4, -2);
        // The band is in pixels, twice the action's geometry less a margin. An action at (0, 10)
        // of 100 by 20 gives 200 by 40 at (0, 20), trimmed to 192 by 36 at (4, 22), so frame lines
        // don't count as ink.
        const auto [first, last] = inkColumns(picture.image, pixels);
        // With the band starting at 4 and the first ink at 40, the gap is 36 pixels, or 18 units.
        picture.leftGap = first - pixels.left();
        picture.rightGap = pixels.right() - last;
    }
    return picture;
}

// The status line and the pop-ups' entries, light and dark, left to right and right to left.
TEST(Gallery, PreferencesEntries) {
    testbed::ScopedHome home;
    platform::UserDefaults::resetForTesting();
    facetta_testing::ScopedInterfaceFont font;
    const auto provider = std::make_shared<placora::testing::FakeLocationsProvider>();
    provider->setCatalogue(facetta_testing::LocationFixtures::catalogue());
    const auto favorites = std::make_shared<placora::testing::InMemoryFavorites>();
    auto placora = placora::Placora::create(
        {provider, std::make_shared<placora::testing::FakeLocationAccess>(), favorites});
    auto settora =
        settora::Settora::configured([](settora::Settora::Context& context) { context.identifier = "user"; });
    auto viewModel =
        PreferencesViewModel::create(settora, LocationsViewModel::create(placora, settora, {}), {}, {});
    // The locations don't have to be there as soon as the view model is made, so the test waits
    // for them. Failing here returns before any of the program-wide settings below have been
    // changed.
    ASSERT_TRUE(testbed_desktop::waitForUi([&] { return viewModel->prepareLocationsItems().size() > 3; }));

    // Serves twice: its highlight colour is the accent for each palette made below, and it is what
    // the program gets back at the end.
    const QPalette original = QApplication::palette();
    testbed_desktop::GallerySheet sheet(3);
    // Filled by the left-to-right passes and compared in the right-to-left ones, with one slot for
    // each scheme as their fonts' edges may be drawn differently.
    std::pair<int, int> leftToRightGaps[2];  // light, dark
    for (const auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        QGuiApplication::setLayoutDirection(direction);
        for (const auto scheme : {platform::ColorScheme::light, platform::ColorScheme::dark}) {
            platform::Appearance::shared().set(scheme);
            const QPalette palette = applicationPalette(scheme, original.color(QPalette::Highlight));
            QApplication::setPalette(palette);
            QString suffix = scheme == platform::ColorScheme::dark ? " dark" : " light";
            suffix += direction == Qt::RightToLeft ? " RTL" : " LTR";
            sheet.add("status" + suffix, statusTitles(scheme, palette, direction));
            sheet.add("locations" + suffix, menuPicture(viewModel->prepareLocationsItems(), palette).image);
            const auto protocols = menuPicture(viewModel->prepareProtocolItems(), palette);
            sheet.add("protocols" + suffix, protocols.image);
            // Right to left, the first protocol's title sits where left to right puts it, mirrored
            // (give or take the glyphs' side bearings).
            auto& leftToRight = leftToRightGaps[scheme == platform::ColorScheme::dark];
            // The slot index is a bool: false, light, is 0 and true, dark, is 1.
            if (direction == Qt::LeftToRight) {
                leftToRight = {protocols.leftGap, protocols.rightGap};
            } else {
                // Gaps of 30 left and 80 right must come back as about 30 right and 80 left. The
                // allowance of 8 is in pixels, so 4 units at ratio 2.
                EXPECT_NEAR(protocols.rightGap, leftToRight.first, 8) << suffix.toStdString();
                EXPECT_NEAR(protocols.leftGap, leftToRight.second, 8) << suffix.toStdString();
            }
        }
    }
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    QApplication::setPalette(original);
    platform::Appearance::shared().set(platform::ColorScheme::light);

    // The owners are released one after another so that the wait below can see the last reference
    // to settora go.
    viewModel.reset();
    placora.reset();
    std::weak_ptr<settora::Settora> saving = settora;
    settora.reset();
    // Something else may still hold settora for a moment after the test lets go. The defaults are
    // reset only once it has expired, so nothing it does while finishing can land after the reset.
    EXPECT_TRUE(testbed::waitFor([&] { return saving.expired(); }));
    testbed_desktop::drainUi();
    platform::UserDefaults::resetForTesting();

    // An empty path means the sheet was not written, so this is checked before the file is looked
    // up.
    const auto file = sheet.write("shell/preferences-entries.png");
    ASSERT_FALSE(file.empty());
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_GT(std::filesystem::file_size(file), 10000u);
}

}  // namespace
