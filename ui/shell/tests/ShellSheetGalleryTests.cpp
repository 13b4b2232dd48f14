/*
 * Draws the shell's desktop pieces into one gallery picture for people to look at: the tray menus
 * in several states, the new-network prompt and three moments of a popover's reveal. Real view
 * models run on fake location sources, and the tray controller is switched through states, colour
 * schemes and layout directions while each result is rendered off screen. Palette, appearance,
 * layout direction, features and defaults are shared by the process, so the test sets them up
 * first and restores them before it writes the sheet. The assertions cover only that the data
 * arrived, that the submenu exists and that a file of plausible size was written.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QSystemTrayIcon>
#include <chrono>
#include <filesystem>

#include "facetta/AppearancePalette.h"
#include "facetta/BorderlessWindow.h"
#include "facetta/Configuration.h"
#include "facetta/ControllerWidget.h"
#include "facetta/LayerOverlay.h"
#include "facetta/LocationsViewModel.h"
#include "facetta/PopoverController.h"
#include "facetta/PopoversManager.h"
#include "facetta/PreferencesViewModel.h"
#include "facetta/StatusItemWidget.h"
#include "facetta/Storyboard.h"
#include "facetta/WLANPopoverViewController.h"
#include "facetta_testing/GalleryPictures.h"
#include "facetta_testing/LocationFixtures.h"
#include "placora/Placora.h"
#include "placora_testing/InMemoryFavorites.h"
#include "placora_testing/PlacoraFakes.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/desktop/Appearance.h"
#include "platform/dispatch/ScopedVirtualClock.h"
#include "settora/Settora.h"
#include "testbed/ScopedHome.h"
#include "testbed/WaitFor.h"
#include "testbed_desktop/GallerySheet.h"
#include "testbed_desktop/WaitForUi.h"

namespace {

using namespace facetta;
using namespace std::chrono_literals;

// A menu as the program shows it, rendered with the program's direction.
QImage trayMenuPicture(QMenu& menu, const QPalette& palette) {
    // Palette and direction go in before the size is taken. The menu is never shown here, so it
    // must be sized by hand to its hint.
    menu.setPalette(palette);
    menu.setLayoutDirection(QGuiApplication::layoutDirection());
    menu.adjustSize();
    menu.resize(menu.sizeHint());
    // Twice the pixels with a device pixel ratio of 2 keeps the logical size: a menu of 200 by 300
    // is drawn into 400 by 600 pixels at double sharpness.
    QImage image(menu.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setLayoutDirection(menu.layoutDirection());
    menu.render(&painter);
    return image;
}

// The main menu's protocol submenu: the one that opens on its "VPN" header.
QMenu* protocolSubmenu(const QMenu& main) {
    for (auto* action : main.actions()) {
        // An action without a submenu gives null, and an empty submenu has no front() to read, so
        // both are ruled out before the text is compared.
        QMenu* submenu = action->menu();
        if (submenu && !submenu->actions().isEmpty() && submenu->actions().front()->text() == "VPN")
            return submenu;
    }
    return nullptr;
}

QImage widgetPicture(QWidget& widget, const QPalette& palette) {
    widget.setPalette(palette);
    // The widget has to paint its own background from the palette just set, as there is no parent
    // behind it to do so.
    widget.setAutoFillBackground(true);
    QImage image(widget.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(palette.color(QPalette::Window));
    widget.render(&image);
    return image;
}

// The tray's menus per state and under a sheet, the new-network prompt with a long name taken
// literally, and a panel's reveal; light and dark, left to right and right to left.
TEST(Gallery, ShellSheet) {
    testbed::ScopedHome home;
    platform::UserDefaults::resetForTesting();
    facetta_testing::ScopedInterfaceFont font;
    // Kept so that the feature set can be put back at the end; the kill switch is turned on so
    // that the main menu shows its entry.
    const auto savedFeatures = Configuration::features();
    Configuration::setup({Configuration::Features::killswitch});
    const auto provider = std::make_shared<placora::testing::FakeLocationsProvider>();
    provider->setCatalogue(facetta_testing::LocationFixtures::catalogue());
    const auto favorites = std::make_shared<placora::testing::InMemoryFavorites>();
    auto placora = placora::Placora::create(
        {provider, std::make_shared<placora::testing::FakeLocationAccess>(), favorites});
    auto settora =
        settora::Settora::configured([](settora::Settora::Context& context) { context.identifier = "user"; });
    settora->setConnectionProtocolString("wg");
    settora->setCurrentLocation(std::string(facetta_testing::LocationFixtures::berlin));
    auto locations = LocationsViewModel::create(placora, settora, {});
    auto preferences = PreferencesViewModel::create(settora, locations, {}, {});
    // The regions arrive asynchronously. Drawing before they are there would give pictures of
    // menus without locations.
    ASSERT_TRUE(testbed_desktop::waitForUi([&] { return !locations->allRegions().empty(); }));

    const QPalette original = QApplication::palette();
    // The inner blocks end the life of the tray, the prompts and the popover before the view
    // models below are released.
    testbed_desktop::GallerySheet sheet(4);
    {
        StatusItemWidget tray;
        PopoversManager prompts;
        tray.controller()->configure(locations, preferences, settora, {});
        tray.controller()->setupApplicationActionTitle("Open Tavrin");
        // As the program's start adds it to every menu; nothing here clicks it.
        tray.controller()->setCheckForUpdatesAction([] {});
        tray.controller()->selectMenu(StatusItemMenu::main);
        for (const auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
            QGuiApplication::setLayoutDirection(direction);
            for (const auto scheme : {platform::ColorScheme::light, platform::ColorScheme::dark}) {
                platform::Appearance::shared().set(scheme);
                // Only the highlight is taken from the palette found at the start; the other
                // colours follow the scheme. Using the saved palette rather than the current one
                // keeps one pass from feeding into the next.
                const QPalette palette = applicationPalette(scheme, original.color(QPalette::Highlight));
                QApplication::setPalette(palette);
                QString suffix = scheme == platform::ColorScheme::dark ? " dark" : " light";
                suffix += direction == Qt::RightToLeft ? " RTL" : " LTR";
                for (const auto& [state, name] :
                     {std::pair{ScreenState::off, "off"}, std::pair{ScreenState::enabling, "enabling"},
                      std::pair{ScreenState::disabling, "disabling"}}) {
                    // The connected state is left out of this list because it is drawn below under
                    // a sheet, where its normally enabled items appear disabled.
                    tray.controller()->setCurrentState(state);
                    sheet.add(QString("main ") + name + suffix,
                              trayMenuPicture(tray.menu(StatusItemMenu::main), palette));
                }
                tray.controller()->setCurrentState(ScreenState::on);
                tray.controller()->setIsSheetPresented(true);
                sheet.add("main on, a sheet" + suffix,
                          trayMenuPicture(tray.menu(StatusItemMenu::main), palette));
                // The controller lives on through all passes, so the flag is lifted again;
                // otherwise the following pictures would show the items as they look under a
                // sheet.
                tray.controller()->setIsSheetPresented(false);
                if (QMenu* protocols = protocolSubmenu(tray.menu(StatusItemMenu::main)))
                    sheet.add("protocols" + suffix, trayMenuPicture(*protocols, palette));
                else
                    ADD_FAILURE() << "no protocol submenu";

                // As the program presents it, the name taken literally.
                prompts.show(PopoversManager::WLAN{"<b>Café Überall</b> guest network 5 GHz %1", {}},
                             QRect(100, 0, 22, 22), PopoverEdge::minY);
                sheet.add("prompt" + suffix,
                          facetta_testing::pictureAt2x(*prompts.currentPopover(), palette.color(QPalette::Window)));
            }
        }
        // The loop ends in dark and right to left, so all three settings go back before the
        // remaining pictures, which are drawn once each.
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
        QApplication::setPalette(original);
        platform::Appearance::shared().set(platform::ColorScheme::light);
        sheet.add("loading", trayMenuPicture(tray.menu(StatusItemMenu::loading), original));
        sheet.add("unauthorized", trayMenuPicture(tray.menu(StatusItemMenu::unauthorized), original));
        sheet.add("tray icon", tray.trayIcon().icon().pixmap(QSize(22, 22), 2.0).toImage());
    }
    {
        // Declared before the popover so that the reveal runs on virtual time from its start, and
        // so that the clock is destroyed after it.
        platform::ScopedVirtualClock clock;
        const auto popover = wrappedInPopover(provide<WLANPopoverViewController>(Storyboard::support));
        popover->show(QRectF(200, 600, 40, 20), true, true, PopoverCorner::middle, 8);
        // The steps add up, so the three pictures show the reveal at 0, 200 and 400 ms. Draining
        // after each step lets the window take in the new state before it is rendered.
        for (const auto step : {0ms, 200ms, 200ms}) {
            clock.advance(step);
            testbed_desktop::drainUi();
            sheet.add("reveal", widgetPicture(*popover->window(), original));
        }
        popover->hide();
    }

    locations.reset();
    preferences.reset();
    placora.reset();
    // Other owners may still hold the settings for a moment after these resets. The weak pointer
    // tells when the last one has let go, and only then are the defaults cleared, so this object
    // can no longer touch them.
    std::weak_ptr<settora::Settora> saving = settora;
    settora.reset();
    EXPECT_TRUE(testbed::waitFor([&] { return saving.expired(); }));
    testbed_desktop::drainUi();
    Configuration::setup(savedFeatures);
    platform::UserDefaults::resetForTesting();

    const auto file = sheet.write("shell/shell-sheet.png");
    ASSERT_FALSE(file.empty());
    ASSERT_TRUE(std::filesystem::exists(file));
    // A floor on the file size catches a sheet that was written but holds next to nothing.
    EXPECT_GT(std::filesystem::file_size(file), 10000u);
}

}  // namespace
