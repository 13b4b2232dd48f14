/*
 * Draws the general, privacy and advanced panes in several states and saves one sheet of pictures
 * per pane. For each state addRow goes through both layout directions and both colour schemes,
 * loading a new pane each time, and write then saves the sheet and checks the file. Layout
 * direction, palette, colour scheme and feature set belong to the whole process, so addRow resets
 * the first three after its loops and the destructor empties the last.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QItemSelectionModel>
#include <QTableView>
#include <filesystem>
#include <functional>

#include "PanesFixture.h"
#include "facetta/AdvancedPreferencesViewController.h"
#include "facetta/AdvancedPreferencesWidget.h"
#include "facetta/AppearancePalette.h"
#include "facetta/Configuration.h"
#include "facetta/GeneralPreferencesViewController.h"
#include "facetta/KnownNetworksModel.h"
#include "facetta/PrivacyPreferencesViewController.h"
#include "facetta_testing/GalleryPictures.h"
#include "platform/desktop/Appearance.h"
#include "testbed_desktop/GallerySheet.h"
#include "testbed/ScopedHome.h"

namespace {

using namespace facetta;
using Feature = Configuration::Features;

constexpr QSize kPaneSize(288, 540);

// The drawer's panes, light and dark, left to right and right to left: one row per state.
class PanesGallery : public panes_test::PanesTest {
protected:
    // The font setting goes to this home's defaults, not to those the tests beside it read.
    testbed::ScopedHome home_;
    // Declared after home_, so it is made once the scratch home is in place and undone before that
    // home goes.
    facetta_testing::ScopedInterfaceFont font_;
    ~PanesGallery() override { Configuration::setup({}); }

    // The pane as loaded after `prepare`, drawn at pixel ratio 2 after `adjust`.
    template <class Controller>
    void addRow(testbed_desktop::GallerySheet& sheet, const QString& state,
                const std::function<void()>& prepare, const std::function<void(Controller&)>& adjust = {}) {
        // Taken before the loops because each pass replaces the palette. The highlight colour of
        // every pass and the final restore both come from this copy.
        const QPalette original = QApplication::palette();
        // Two directions by two schemes give four pictures: light LTR, dark LTR, light RTL, dark
        // RTL. The sheets are made with 4 to match.
        for (const auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
            QGuiApplication::setLayoutDirection(direction);
            for (const auto scheme : {platform::ColorScheme::light, platform::ColorScheme::dark}) {
                platform::Appearance::shared().set(scheme);
                QApplication::setPalette(applicationPalette(scheme, original.color(QPalette::Highlight)));
                // Runs before the pane is loaded, so the view is built from the prepared settings.
                // It runs four times per row and must bear repeating.
                if (prepare) prepare();
                const auto controller = loadPane<Controller>();
                // loadPane has sized the widget to 288 by 575; the picture needs 540 in height.
                widget->resize(kPaneSize);
                if (adjust) adjust(*controller);
                // Lets updates queued by adjust arrive before the pane is drawn.
                testbed_desktop::drainUi();
                // 288 by 540 at ratio 2 is 576 by 1080 pixels. With the ratio set on the image,
                // the widget still paints in its own 288 by 540 coordinates.
                QImage picture(kPaneSize * 2, QImage::Format_ARGB32_Premultiplied);
                picture.setDevicePixelRatio(2);
                // A new QImage has undefined pixels, so whatever the widget leaves unpainted needs
                // a value first.
                picture.fill(Qt::transparent);
                widget->render(&picture);
                QString label = state + (scheme == platform::ColorScheme::dark ? " dark" : " light");
                label += direction == Qt::RightToLeft ? " RTL" : " LTR";
                sheet.add(label, picture);
                // The old pane goes before the next pass changes direction and palette, so it
                // never has to restyle itself.
                widget.reset();
            }
        }
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
        QApplication::setPalette(original);
        platform::Appearance::shared().set(platform::ColorScheme::light);
    }

    static void write(const testbed_desktop::GallerySheet& sheet, const char* name) {
        const auto file = sheet.write(std::filesystem::path("preferences") / name);
        // A fatal failure here leaves this helper alone; the calling test goes on.
        ASSERT_FALSE(file.empty());
        ASSERT_TRUE(std::filesystem::exists(file));
        EXPECT_GT(std::filesystem::file_size(file), 10000u);
    }
};

TEST_F(PanesGallery, General) {
    testbed_desktop::GallerySheet sheet(4);
    addRow<GeneralPreferencesViewController>(sheet, "autoconnect to Paris", [&] {
        settora->update([](settora::Settora& s) {
            s.setShouldLaunchOnStartup(true);
            s.setConnectionProtocolString("wg");
            s.setIsAutoconnectEnabled(true);
            s.setAutoconnectLocation(std::string(Fixtures::paris));
            s.setAutoconnectProtocolString("udp");
        });
    });
    // Starts from what the first row stored, so the protocol is still "wg" here.
    addRow<GeneralPreferencesViewController>(
        sheet, "connecting, autoconnect off",
        [&] {
            settora->update([](settora::Settora& s) {
                s.setIsAutoconnectEnabled(false);
                s.setShouldShowNotifications(true);
            });
        },
        [](GeneralPreferencesViewController& controller) { controller.setProcessing(true); });
    write(sheet, "general.png");
}

TEST_F(PanesGallery, Privacy) {
    testbed_desktop::GallerySheet sheet(4);
    Configuration::setup({Feature::killswitch, Feature::antitracking, Feature::openVPNPureWeb});
    addRow<PrivacyPreferencesViewController>(sheet, "all features", [&] {
        settora->setAdblockStatus({.isAdblockEnabled = true});
        settora->update([](settora::Settora& s) {
            s.setAutoenableKillSwitch(true);
            s.setShouldPassLAN(true);
        });
    });
    // Features hold until the next setup, so this smaller set applies to both rows below.
    Configuration::setup({Feature::killswitch, Feature::antitracking});
    addRow<PrivacyPreferencesViewController>(sheet, "kill switch off",
                                             [&] { settora->setAutoenableKillSwitch(false); });
    addRow<PrivacyPreferencesViewController>(sheet, "proxy chosen", [&] {
        // The row before left the kill switch off in the same module.
        settora->setAutoenableKillSwitch(true);
        settora->setConnectionProtocolString("sws");
    });
    write(sheet, "privacy.png");
}

TEST_F(PanesGallery, Advanced) {
    // Added once, ahead of the rows: every pane loaded below gets the same storage, so all eight
    // pictures list these networks.
    addNetwork("Home", true, skyvet::WiFiRule::connect);
    addNetwork("Airport Free Wi-Fi with a very long name", false, skyvet::WiFiRule::ask);
    addNetwork("Office", true, skyvet::WiFiRule::skip);
    // The widest rule, whole beside its arrows.
    addNetwork("Station", false, skyvet::WiFiRule::disconnect);
    testbed_desktop::GallerySheet sheet(4);
    const auto selectSecond = [this](AdvancedPreferencesViewController&) {
        // Looked up at call time through the fixture, because addRow loads a new widget for each
        // picture. Index 1 is the second row, and the Rows flag extends the selection across its
        // columns.
        auto& pane = dynamic_cast<AdvancedPreferencesWidget&>(*widget);
        pane.table().selectionModel()->select(pane.model().index(1, 0),
                                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
    };
    addRow<AdvancedPreferencesViewController>(
        sheet, "four networks, one selected", [&] { settora->setIsWLANProtectionEnabled(true); },
        selectSecond);
    addRow<AdvancedPreferencesViewController>(sheet, "protection off",
                                              [&] { settora->setIsWLANProtectionEnabled(false); });
    write(sheet, "advanced.png");
}

}  // namespace
