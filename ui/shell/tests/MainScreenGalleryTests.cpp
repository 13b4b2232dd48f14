/*
 * Renders widgets of the main screen into sheets of pictures, one file for each test. A test
 * describes its rows as labelled stages; writeSheet() runs each stage four times, for two layout
 * directions and two colour schemes, each time with a fresh ground and a fresh virtual clock. A
 * stage builds its widget, hands it to the ground and sets its state; showing, advancing time,
 * taking the picture and cleaning up belong to writeSheet(). The checks cover only that a file of
 * some size was written, so the look itself is left to whoever opens the picture.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QVBoxLayout>
#include <chrono>
#include <filesystem>
#include <functional>

#include "facetta/AppearancePalette.h"
#include "facetta/BottomPanel.h"
#include "facetta/ConfirmationSheetViewController.h"
#include "facetta/ControllerWidget.h"
#include "facetta/CountryResolver.h"
#include "facetta/GradientViews.h"
#include "facetta/HoverButton.h"
#include "facetta/InfoView.h"
#include "facetta/LocationButton.h"
#include "facetta/Palette.h"
#include "facetta/PulseAnimator.h"
#include "facetta_testing/EnvironmentRestorer.h"
#include "facetta_testing/GalleryPictures.h"
#include "platform/desktop/Appearance.h"
#include "platform/dispatch/ScopedVirtualClock.h"
#include "testbed_desktop/GallerySheet.h"
#include "testbed_desktop/WaitForUi.h"
#include "testbed/ScopedHome.h"

namespace {

using namespace std::chrono_literals;

// The main window's blue ground under a part, as the screen shows it.
class ScreenGround : public facetta::GradientView {
public:
    explicit ScreenGround(const QSize& size) {
        angle = -90;
        cornerRadius = 0;
        // The colours are copied here, once, so the scheme has to be set before a ground is built.
        start = facetta::Palette::applicationBackgroundStartColor();
        end = facetta::Palette::applicationBackgroundEndColor();
        resize(size);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(12, 12, 12, 12);
    }
    // The layout makes the part a child of the ground, which then owns and deletes it; that is why
    // stages create widgets with plain new.
    void hold(QWidget* part) { layout()->addWidget(part); }
};

using Stage = std::function<void(ScreenGround&, platform::ScopedVirtualClock&)>;

// Each row in the four columns: light, dark, and both again right to left.
void writeSheet(const std::filesystem::path& file, const QSize& size,
                const std::vector<std::pair<QString, Stage>>& rows) {
    facetta_testing::EnvironmentRestorer environment;
    // The font setting goes to this home's defaults, not to those the tests beside it read.
    testbed::ScopedHome home;
    facetta_testing::ScopedInterfaceFont font;
    // Taken before the loop changes the palette: its highlight colour goes into the palettes of
    // both schemes, and the whole is put back at the end.
    const QPalette original = QApplication::palette();
    testbed_desktop::GallerySheet sheet(4);
    for (const auto& [label, stage] : rows) {
        for (const auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
            // Direction, scheme and palette are application-wide and come before the ground, so
            // that the widgets are built under them.
            QGuiApplication::setLayoutDirection(direction);
            for (const auto scheme : {platform::ColorScheme::light, platform::ColorScheme::dark}) {
                platform::Appearance::shared().set(scheme);
                QApplication::setPalette(
                    facetta::applicationPalette(scheme, original.color(QPalette::Highlight)));
                // Declared outside the inner block, so it outlives the ground and can still run
                // what the widgets leave behind.
                platform::ScopedVirtualClock clock;
                {
                    ScreenGround ground(size);
                    stage(ground, clock);
                    ground.show();
                    testbed_desktop::drainUi();
                    // Virtual time moves only when advanced, so each picture is taken at the same
                    // 500 ms of its animations. This is past the location button's turn, which the
                    // parts tests find finished after 250 ms.
                    clock.advance(500ms);
                    testbed_desktop::drainUi();
                    QString name = label + (scheme == platform::ColorScheme::dark ? " dark" : " light");
                    if (direction == Qt::RightToLeft) name += " RTL";
                    sheet.add(name, facetta_testing::pictureAt2x(ground));
                    // Without a meta-object of its own, the info view is found by its C++ type.
                    for (auto* child : ground.findChildren<QWidget*>()) {
                        if (auto* info = dynamic_cast<facetta::InfoView*>(child)) {
                            // The pulses have to be stopped while the view exists; it is destroyed
                            // with the ground at the end of this block.
                            info->indicatorPulsator().stop();
                            info->killSwitchPulsator().stop();
                        }
                    }
                }
                // Lets remaining finite animations run out on the virtual clock before it goes out
                // of scope.
                clock.advance(10s);
                testbed_desktop::drainUi();
            }
        }
    }
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    QApplication::setPalette(original);
    // Light is set outright, not the scheme that was in force before.
    platform::Appearance::shared().set(platform::ColorScheme::light);
    const auto written = sheet.write(file);
    ASSERT_FALSE(written.empty());
    // file_size() throws for a missing file, so existence is asserted first.
    ASSERT_TRUE(std::filesystem::exists(written));
    EXPECT_GT(std::filesystem::file_size(written), 10000u);
}

TEST(Gallery, Banners) {
    // The 24 is the ground's border, 12 above and 12 below, which leaves the panel exactly
    // kHeight.
    writeSheet("shell/banners.png", QSize(710, facetta::BottomPanel::kHeight + 24),
               {{"spinner banner",
                 [](ScreenGround& ground, auto&) {
                     auto* panel = new facetta::BottomPanel();
                     ground.hold(panel);
                     panel->showBanner("No internet connection. Waiting for the network…");
                 }},
                {"button banner",
                 [](ScreenGround& ground, auto&) {
                     auto* panel = new facetta::BottomPanel();
                     ground.hold(panel);
                     panel->showBanner("The service cannot be reached.", "Retry", [] {});
                 }},
                {"update button", [](ScreenGround& ground, auto&) {
                     auto* panel = new facetta::BottomPanel();
                     ground.hold(panel);
                     panel->updateButton().setEnabled(true);
                     panel->popIn(panel->updateButton());
                 }}});
}

TEST(Gallery, InfoView) {
    const auto flag = [] { return facetta::CountryResolver::flag("DE").value_or(QImage()); };
    const auto stageOf = [flag](facetta::ScreenState state, bool killSwitch, bool city) -> Stage {
        // The captures are copies, since the stage runs after stageOf() has returned, and more
        // than once.
        return [=](ScreenGround& ground, auto&) {
            auto* info = new facetta::InfoView();
            ground.hold(info);
            info->apply(state);
            info->setupKillSwitch(killSwitch);
            info->setupIP("203.0.113.24");
            info->setupLocation("Germany", flag(),
                                city ? std::optional<QString>("Frankfurt am Main") : std::nullopt);
        };
    };
    writeSheet("shell/info-view.png", QSize(420, 190),
               {{"off", stageOf(facetta::ScreenState::off, false, false)},
                {"enabling", stageOf(facetta::ScreenState::enabling, false, true)},
                {"on, kill switch", stageOf(facetta::ScreenState::on, true, true)},
                {"disabling", stageOf(facetta::ScreenState::disabling, true, true)}});
}

TEST(Gallery, LocationButton) {
    const auto stageOf = [](bool expanded, bool enabled) -> Stage {
        return [=](ScreenGround& ground, auto&) {
            auto* button = new facetta::LocationButton();
            // The fixed size keeps the layout from stretching the button: an 80 by 80 ground
            // leaves 56 by 56 inside its border.
            button->setFixedSize(48, 56);
            button->setupLocationImage(facetta::CountryResolver::flag("DE").value_or(QImage()));
            button->setEnabled(enabled);
            ground.hold(button);
            if (expanded) button->setExpanded(true);
        };
    };
    writeSheet("shell/location-button.png", QSize(80, 80),
               {{"collapsed", stageOf(false, true)},
                {"expanded", stageOf(true, true)},
                {"disabled", stageOf(false, false)}});
}

TEST(Gallery, ConfirmationSheet) {
    const auto stageOf = [](QString message, std::optional<QString> disagree) -> Stage {
        return [=](ScreenGround& ground, auto&) {
            auto sheet = facetta::ConfirmationSheetViewController::create();
            sheet->setAgreeTitle("Install");
            sheet->setDisagreeTitle(disagree);
            sheet->setMessage(message);
            // release() gives up the ownership that loadView() returned, and the ground takes it
            // over through its layout.
            ground.hold(facetta::loadView(sheet).release());
        };
    };
    writeSheet(
        "shell/confirmation-sheet.png", QSize(370, 260),
        {{"one button", stageOf("Tavrin needs its helper to connect. Install it now?", std::nullopt)},
         {"two buttons", stageOf("Tavrin needs its helper to connect. Install it now?", QString("Not now"))},
         {"long message",
          stageOf(QString("A long message that takes several lines, so that the field grows with it. ")
                      .repeated(3),
                  QString("Not now"))}});
}

}  // namespace
