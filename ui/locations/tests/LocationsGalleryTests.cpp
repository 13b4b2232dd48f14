/*
 * Renders the locations pane and its menu off screen at double resolution and gathers the pictures
 * in one sheet written to disk. One pass walks a single pane through seven states in a fixed
 * order, and a state starts from what the one before left behind, so moving a step changes the
 * pictures after it. The passes cover both directions and both colour schemes, which are
 * application-wide settings put back at the end. The assertions look at the file and its width,
 * not at what the pictures show.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <filesystem>

#include "LocationsWidgetSupport.h"
#include "facetta/AppearancePalette.h"
#include "facetta/CountryTableRowView.h"
#include "facetta/LocationsMenuManager.h"
#include "facetta/MenuAdapter.h"
#include "facetta/SearchView.h"
#include "facetta_testing/GalleryPictures.h"
#include "platform/desktop/Appearance.h"
#include "testbed_desktop/GallerySheet.h"
#include "testbed/ScopedHome.h"

namespace facetta_locations_test {
namespace {

// The pixel size is doubled and the ratio set to 2, so the pane still paints in its own
// coordinates: a 340 by 500 pane fills 680 by 1000 pixels.
QImage paneAt2x(QWidget& pane) {
    QImage image(pane.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    // A new QImage holds uninitialised pixels, so it is cleared before anything is painted on it.
    image.fill(Qt::transparent);
    pane.render(&image);
    return image;
}

QImage menuAt2x(const std::vector<MenuEntry>& entries, Qt::LayoutDirection direction) {
    // Fusion lays a menu's text out by the application's direction, not the menu's own, and a
    // render into an image keeps only its painter's.
    const Qt::LayoutDirection before = QGuiApplication::layoutDirection();
    QGuiApplication::setLayoutDirection(direction);
    QMenu menu;
    menu.setLayoutDirection(direction);
    MenuAdapter adapter(menu);
    // The menu is only drawn, so the callback for a chosen entry does nothing.
    adapter.rebuild(entries, [](const MenuEntry&) {});
    // The menu is never popped up, so it gets its size here, after the entries are in and before
    // the image is measured from it.
    menu.resize(menu.sizeHint());
    QImage image(menu.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter, and with it its hold on the image, before the image is
        // returned.
        QPainter painter(&image);
        painter.setLayoutDirection(direction);
        menu.render(&painter);
    }
    // The direction belongs to the whole application, so leaving it changed would reach widgets
    // made afterwards.
    QGuiApplication::setLayoutDirection(before);
    return image;
}

class LocationsGallery : public LocationsWidgetTest {
protected:
    // The font setting goes to this home's defaults, not to those the tests beside it read.
    testbed::ScopedHome home_;
    // Declared after the home, so it is set up once the home is in place and undone while the home
    // still stands.
    facetta_testing::ScopedInterfaceFont font_;
    // Fills the field and also hands the phrase to the pane directly, so the search does not
    // depend on the field reporting its own change.
    void search(const QString& phrase) {
        auto* field = pane->searchView().searchTextField.data();
        field->setText(phrase);
        pane->searchPhraseDidChange(pane->searchView(), phrase);
        settle();
    }
    // Every state of the pane in one direction and scheme.
    void addStates(testbed_desktop::GallerySheet& sheet, const QString& suffix,
                   Qt::LayoutDirection direction) {
        view.reset();
        load(direction);
        // Plain: France and the double-VPN country open with their arrows turned, Germany hovered,
        // Spain selected.
        pane->expandItem(topItemOf(Fixtures::france), false);
        pane->expandItem(topItemOf(Fixtures::doubleVPN), false);
        // The arrows need time to turn; a picture taken at once could catch them on the way.
        advance(200ms);
        pane->outlineView().setCurrentIndex(indexOf(Fixtures::spain));
        settle();
        // If the row has no widget the hover is skipped, and the picture is taken without it.
        if (auto* germany = row<CountryTableRowView>(Fixtures::germany)) germany->mouseEntered();
        advance(250ms);
        sheet.add("plain" + suffix, paneAt2x(*pane));
        // The hover ends here so that it does not show in the pictures that follow.
        if (auto* germany = row<CountryTableRowView>(Fixtures::germany)) germany->mouseExited();

        // Favourites: Germany and Paris starred.
        viewModel->toggleFavorite(topItemOf(Fixtures::germany), true, *pane->model());
        settle();
        for (const auto& region : country(viewModel->allSection(), Fixtures::france)->regions()) {
            if (region->identifier() == Fixtures::paris)
                viewModel->toggleFavorite(region, true, *pane->model());
        }
        advance(200ms);
        sheet.add("favourites" + suffix, paneAt2x(*pane));

        search("par");
        sheet.add("search" + suffix, paneAt2x(*pane));
        search("zzz");
        sheet.add("no matches" + suffix, paneAt2x(*pane));
        search("");

        // A proxy protocol: the double-VPN country is greyed.
        viewModel->setIsDoubleVPNEnabled(false);
        pane->expandItem(nullptr, false);
        advance(200ms);
        sheet.add("proxy" + suffix, paneAt2x(*pane));
        // Switched back on before the busy picture, which would otherwise show the greyed country
        // too.
        viewModel->setIsDoubleVPNEnabled(true);
        settle();

        controller->setProcessing(true);
        advance(400ms);
        sheet.add("busy" + suffix, paneAt2x(*pane));
        controller->setProcessing(false);
        advance(400ms);

        auto menu = LocationsMenuManager::create();
        menu->setViewModel(viewModel);
        menu->reloadMenu();
        menu->selectLocation(std::string(Fixtures::berlin));
        sheet.add("menu" + suffix, menuAt2x(menu->locationsMenu(), direction));

        // The next states start without favourites.
        const auto starred = viewModel->favoriteSection()->countries();
        // The loop runs over a copy of the list, because unstarring takes countries out of the
        // section.
        for (const auto& country : starred) viewModel->toggleFavorite(country, false, *pane->model());
        // Waits for the stored favourites to empty, or the next pass could start with stars. A
        // failure here leaves only this helper; the test goes on with its next pass.
        ASSERT_TRUE(testbed::waitFor([&] { return favorites->favorites().empty(); }));
        settle();
    }
};

// The pane at the drawer's size in each state, light and dark, both directions.
TEST_F(LocationsGallery, LocationsSheet) {
    const QPalette original = QApplication::palette();
    testbed_desktop::GallerySheet sheet(7);
    // Two directions by two schemes make four passes, so the sheet receives 28 pictures.
    for (const auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        for (const auto scheme : {platform::ColorScheme::light, platform::ColorScheme::dark}) {
            platform::Appearance::shared().set(scheme);
            // The highlight colour comes from the palette saved at the start, not from the one set
            // by the previous pass.
            QApplication::setPalette(applicationPalette(scheme, original.color(QPalette::Highlight)));
            QString suffix = scheme == platform::ColorScheme::dark ? " dark" : " light";
            suffix += direction == Qt::RightToLeft ? " RTL" : " LTR";
            addStates(sheet, suffix, direction);
        }
    }
    view.reset();
    QApplication::setPalette(original);
    platform::Appearance::shared().set(platform::ColorScheme::light);
    const auto file = sheet.write("locations/locations-sheet.png");
    ASSERT_FALSE(file.empty());
    ASSERT_TRUE(std::filesystem::exists(file));
    const QImage written(QString::fromStdString(file.string()));
    // Seven pictures of at least 340 pixels side by side make 2380.
    EXPECT_GE(written.width(), 7 * 340);
}

}  // namespace
}  // namespace facetta_locations_test
