/*
 * Draws the assembled main screen in several states and saves the pictures as gallery sheets; the
 * checks cover only that a sheet file comes out and has some size, not what it shows. The fixture
 * makes one view model, addRow builds a new screen for each direction and colour scheme, and a
 * Stage brings that screen to the moment to be pictured. A Stage moves time only through the
 * Advance it is given, which steps a virtual clock. Layout direction, palette and appearance
 * belong to the whole process, so addRow sets them before it builds the panes and resets them
 * after its last picture.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QTest>
#include <QVBoxLayout>
#include <chrono>
#include <filesystem>
#include <functional>

#include "PanesFixture.h"
#include "facetta/AdvancedPreferencesViewController.h"
#include "facetta/AppearancePalette.h"
#include "facetta/ApplicationScreenWidget.h"
#include "facetta/Configuration.h"
#include "facetta/CountryResolver.h"
#include "facetta/DrawerWidget.h"
#include "facetta/GeneralPreferencesViewController.h"
#include "facetta/GradientViews.h"
#include "facetta/InfoView.h"
#include "facetta/LocationsViewController.h"
#include "facetta/Palette.h"
#include "facetta/PrivacyPreferencesViewController.h"
#include "facetta/PulseAnimator.h"
#include "facetta/QualityRepresentable.h"
#include "facetta_testing/GalleryPictures.h"
#include "platform/desktop/Appearance.h"
#include "platform/dispatch/ScopedVirtualClock.h"
#include "testbed_desktop/GallerySheet.h"
#include "testbed/ScopedHome.h"

namespace {

using namespace facetta;
using namespace std::chrono_literals;

// A constant reading, so that the quality shown in the pictures depends on no measurement.
class GoodQuality : public QualityRepresentable {
public:
    double percentageValue() const override { return 90; }
    QString stringValue() const override { return "Good"; }
    QualityFillLevel level() const override { return QualityFillLevel::third; }
    bool shouldShowCross() const override { return false; }
};

// The main screen over the window's blue ground, with real panes and the real locations list in
// its drawer; each picture light and dark, left to right and right to left.
class ScreenGallery : public panes_test::PanesTest {
protected:
    using Advance = std::function<void(std::chrono::milliseconds)>;
    using Stage =
        std::function<void(ApplicationScreenViewController&, ApplicationScreenWidget&, const Advance&)>;

    // Antitracking has to be on for the drawer's privacy row: with no features the screen refuses
    // to select that tab, and the picture would show a shut drawer. The networks differ in rule,
    // and one has a long accented name to strain the layout.
    ScreenGallery() {
        Configuration::setup({Configuration::Features::killswitch, Configuration::Features::antitracking});
        addNetwork("Home", true, skyvet::WiFiRule::connect);
        addNetwork("Café Überall guest network 5 GHz", false, skyvet::WiFiRule::disconnect);
        addNetwork("Office", true, skyvet::WiFiRule::ask);
        makeViewModel();
    }
    // Leaves the feature set empty rather than as it was before, so a later test in this process
    // must set the features it needs.
    ~ScreenGallery() override { Configuration::setup({}); }

    // Steps time in small slices so that chained animations keep their times. The screen is
    // hidden meanwhile: painting its blurred discs on every step would take minutes.
    void advance(platform::ScopedVirtualClock& clock, std::chrono::milliseconds by) {
        // The last slice is cut to what is left: 750 ms runs as 37 slices of 20 ms and one of 10
        // ms. With 0 ms the loop never runs, so the UI isn't drained either.
        for (auto left = by; left > 0ms; left -= 20ms) {
            clock.advance(std::min(left, 20ms));
            testbed_desktop::drainUi();
        }
    }

    // Adds four pictures under one label, and so runs the stage four times, each on a screen built
    // from nothing; a stage must not count on what an earlier run left behind.
    void addRow(testbed_desktop::GallerySheet& sheet, const QString& label, const Stage& stage) {
        // Kept for the restore at the end and as the source of the highlight colour, so that each
        // scheme's palette starts from the same highlight and not from the palette set in the
        // round before.
        const QPalette original = QApplication::palette();
        for (const auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
            QGuiApplication::setLayoutDirection(direction);
            for (const auto scheme : {platform::ColorScheme::light, platform::ColorScheme::dark}) {
                platform::Appearance::shared().set(scheme);
                QApplication::setPalette(applicationPalette(scheme, original.color(QPalette::Highlight)));
                // Declared outside the inner block so that it outlives the screen and can still
                // run what the teardown leaves pending.
                platform::ScopedVirtualClock clock;
                QImage picture;
                {
                    auto locations = provide<LocationsViewController>(Storyboard::locations);
                    locations->setLocationsViewModel(viewModel->locationsViewModel());
                    locations->setPreferencesViewModel(viewModel);
                    auto general = provide<GeneralPreferencesViewController>(Storyboard::preferences);
                    general->setViewModel(viewModel);
                    auto privacy = provide<PrivacyPreferencesViewController>(Storyboard::preferences);
                    privacy->setViewModel(viewModel);
                    auto advanced = provide<AdvancedPreferencesViewController>(Storyboard::preferences);
                    advanced->setViewModel(viewModel);

                    auto screen = initial<ApplicationScreenViewController>(Storyboard::applicationScreen);
                    screen->configureDrawer(locations, general, privacy, advanced);
                    GradientView ground;
                    ground.angle = -90;
                    ground.cornerRadius = 0;
                    ground.start = Palette::applicationBackgroundStartColor();
                    ground.end = Palette::applicationBackgroundEndColor();
                    // The ground has exactly the screen's size and the layout no margins, so the
                    // picture holds the screen and nothing around it.
                    ground.resize(ApplicationScreenWidget::kWidth, ApplicationScreenWidget::kHeight);
                    auto* layout = new QVBoxLayout(&ground);
                    layout->setContentsMargins(0, 0, 0, 0);
                    auto view = loadView(screen);
                    // Taken before release() empties the pointer. The cast throws if the
                    // storyboard made some other widget. From addWidget on, the ground is the
                    // parent and deletes the view.
                    auto& shown = dynamic_cast<ApplicationScreenWidget&>(*view);
                    layout->addWidget(view.release());
                    screen->setupAccountName("ada@tavrin.test");
                    screen->setupIP("203.0.113.24");
                    // A flag that can't be found becomes a null image, so the row is still drawn.
                    screen->setupLocationButton("Germany", CountryResolver::flag("DE").value_or(QImage()),
                                                QString("Frankfurt am Main"));
                    // Showing the window once gives the widgets their show events and a real
                    // layout; it is hidden again before the stage starts to step time.
                    ground.show();
                    testbed_desktop::drainUi();
                    ground.hide();
                    stage(*screen, shown, [&](std::chrono::milliseconds by) { advance(clock, by); });
                    // The picture comes before the pulses are stopped and the state goes to off,
                    // since those calls would change what it shows.
                    picture = facetta_testing::pictureAt2x(ground);
                    shown.infoView().indicatorPulsator().stop();
                    shown.infoView().killSwitchPulsator().stop();
                    screen->setupVPNState(ScreenState::off);
                }
                // Runs the clock on after the screen is gone, so that leftover timers and
                // animations end here and not in the next picture.
                advance(clock, 2000ms);
                QString name = label + (scheme == platform::ColorScheme::dark ? " dark" : " light");
                if (direction == Qt::RightToLeft) name += " RTL";
                sheet.add(name, picture);
            }
        }
        // Direction and scheme go back to fixed values, left to right and light; only the palette
        // is put back from a saved copy.
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
        QApplication::setPalette(original);
        platform::Appearance::shared().set(platform::ColorScheme::light);
    }

    // The font setting goes to this home's defaults, not to those the tests beside it read.
    testbed::ScopedHome home_;
    // Must stay below home_: members are built in order and destroyed in reverse, so the font is
    // set and released while the scoped home is still in place.
    facetta_testing::ScopedInterfaceFont font_;

    // A failed ASSERT returns from this function only, not from the test that called it. The
    // existence check comes before file_size, which throws for a missing file; the size limit
    // catches a sheet that is almost empty.
    void write(testbed_desktop::GallerySheet& sheet, const std::filesystem::path& file) {
        const auto written = sheet.write(file);
        ASSERT_FALSE(written.empty());
        ASSERT_TRUE(std::filesystem::exists(written));
        EXPECT_GT(std::filesystem::file_size(written), 10000u);
    }
};

TEST_F(ScreenGallery, MainScreen) {
    testbed_desktop::GallerySheet sheet(4);
    const GoodQuality quality;
    // The stage captures by value because it outlives this call's arguments, but the quality is
    // captured as a pointer, so the object must live until the rows are drawn. Each run starts at
    // off and waits 500 ms, which makes `at` the time since the change to the wanted state.
    const auto after = [](ScreenState state, std::chrono::milliseconds at, bool killSwitch,
                          const QualityRepresentable* shownQuality) -> Stage {
        return
            [=](ApplicationScreenViewController& screen, ApplicationScreenWidget&, const Advance& advance) {
                screen.setupVPNState(ScreenState::off);
                screen.setupKillSwitch(killSwitch);
                screen.setupQuality(shownQuality, shownQuality == nullptr);
                advance(500ms);
                screen.setupVPNState(state);
                advance(at);
            };
    };
    // Off is set twice here and the second wait is 0 ms, so this shows the screen 500 ms after its
    // start.
    addRow(sheet, "off", after(ScreenState::off, 0ms, false, nullptr));
    addRow(sheet, "enabling 0.75 s", after(ScreenState::enabling, 750ms, false, nullptr));
    addRow(sheet, "on, kill switch, quality", after(ScreenState::on, 1500ms, true, &quality));
    addRow(sheet, "disabling", after(ScreenState::disabling, 750ms, true, &quality));
    write(sheet, "shell/main-screen.png");
}

// The drawer open on each tab, then shut with the pointer resting on a tab.
TEST_F(ScreenGallery, Drawer) {
    testbed_desktop::GallerySheet sheet(4);
    const auto open = [](DrawerItemIdentifier item) -> Stage {
        return
            [=](ApplicationScreenViewController& screen, ApplicationScreenWidget&, const Advance& advance) {
                screen.select(item);
                // Enough for the drawer's chained steps of 0.2 s each to finish, so the tab is
                // pictured fully open.
                advance(1000ms);
            };
    };
    addRow(sheet, "locations", open(DrawerItemIdentifier::location));
    addRow(sheet, "general", open(DrawerItemIdentifier::general));
    addRow(sheet, "privacy", open(DrawerItemIdentifier::privacy));
    addRow(sheet, "advanced", open(DrawerItemIdentifier::advanced));
    addRow(sheet, "tooltip",
           [](ApplicationScreenViewController&, ApplicationScreenWidget& shown, const Advance& advance) {
               // addRow hid the window, and a hidden widget gets no pointer events.
               shown.window()->show();
               testbed_desktop::drainUi();
               auto& tab = shown.drawer()->tab(DrawerItemIdentifier::general);
               // From off the window onto the tab, so that the tab sees the pointer enter.
               QCursor::setPos(-100, -100);
               // Lets the first move be handled by itself, before the pointer jumps to the tab.
               testbed_desktop::drainUi();
               QCursor::setPos(tab.mapToGlobal(tab.rect().center()));
               testbed_desktop::drainUi();
               advance(300ms);
           });
    // The pointer is shared by the whole process; left on the tab's place it could hover over a
    // widget of a later test.
    QCursor::setPos(-100, -100);
    write(sheet, "shell/drawer.png");
}

}  // namespace
