#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <filesystem>

#include "facetta/AppearancePalette.h"
#include "facetta/LocationsViewModel.h"
#include "facetta/MenuAdapter.h"
#include "facetta/PreferencesViewModel.h"
#include "facetta/ScreenStateTitle.h"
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

QImage statusTitles(platform::ColorScheme scheme, const QPalette& palette, Qt::LayoutDirection direction) {
    QImage image(QSize(220, 110) * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(palette.color(QPalette::Window));
    QPainter painter(&image);
    painter.setLayoutDirection(direction);
    int y = 6;
    for (const auto state :
         {ScreenState::on, ScreenState::enabling, ScreenState::off, ScreenState::disabling}) {
        const auto title = statusAttributedTitle(state, scheme);
        painter.setPen(title.color);
        painter.drawText(QRect(8, y, 204, 22), Qt::AlignVCenter | Qt::AlignLeading, title.text);
        y += 25;
    }
    return image;
}

QImage menuPicture(const std::vector<MenuEntry>& entries, const QPalette& palette,
                   Qt::LayoutDirection direction) {
    QMenu menu;
    menu.setPalette(palette);
    menu.setLayoutDirection(direction);
    MenuAdapter adapter(menu);
    adapter.rebuild(entries, [](const MenuEntry&) {});
    menu.adjustSize();
    QImage image(menu.sizeHint() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    menu.resize(menu.sizeHint());
    menu.render(&image);
    return image;
}

// The status line and the pop-ups' entries, light and dark, left to right and right to left.
TEST(Gallery, PreferencesEntries) {
    testbed::ScopedHome home;
    platform::UserDefaults::resetForTesting();
    const auto provider = std::make_shared<placora::testing::FakeLocationsProvider>();
    provider->setCatalogue(facetta_testing::LocationFixtures::catalogue());
    const auto favorites = std::make_shared<placora::testing::InMemoryFavorites>();
    auto placora = placora::Placora::create(
        {provider, std::make_shared<placora::testing::FakeLocationAccess>(), favorites});
    auto settora =
        settora::Settora::configured([](settora::Settora::Context& context) { context.identifier = "user"; });
    auto viewModel =
        PreferencesViewModel::create(settora, LocationsViewModel::create(placora, settora, {}), {}, {});
    ASSERT_TRUE(testbed_desktop::waitForUi([&] { return viewModel->prepareLocationsItems().size() > 3; }));

    const QPalette original = QApplication::palette();
    testbed_desktop::GallerySheet sheet(3);
    for (const auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        for (const auto scheme : {platform::ColorScheme::light, platform::ColorScheme::dark}) {
            platform::Appearance::shared().set(scheme);
            const QPalette palette = applicationPalette(scheme, original.color(QPalette::Highlight));
            QApplication::setPalette(palette);
            QString suffix = scheme == platform::ColorScheme::dark ? " dark" : " light";
            suffix += direction == Qt::RightToLeft ? " RTL" : " LTR";
            sheet.add("status" + suffix, statusTitles(scheme, palette, direction));
            sheet.add("locations" + suffix,
                      menuPicture(viewModel->prepareLocationsItems(), palette, direction));
            sheet.add("protocols" + suffix,
                      menuPicture(viewModel->prepareProtocolItems(), palette, direction));
        }
    }
    QApplication::setPalette(original);
    platform::Appearance::shared().set(platform::ColorScheme::light);

    viewModel.reset();
    placora.reset();
    std::weak_ptr<settora::Settora> saving = settora;
    settora.reset();
    EXPECT_TRUE(testbed::waitFor([&] { return saving.expired(); }));
    testbed_desktop::drainUi();
    platform::UserDefaults::resetForTesting();

    const auto file = sheet.write("shell/preferences-entries.png");
    ASSERT_FALSE(file.empty());
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_GT(std::filesystem::file_size(file), 10000u);
}

}  // namespace
