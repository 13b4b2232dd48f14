// The connect button over its background, the quality indicator, the spinner, the pulse and the
// selection highlight of the controls' sheet.
#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <chrono>

#include "ControlsGallery.h"
#include "facetta/QualityView.h"
#include "facetta/RoundedPulsView.h"
#include "facetta/SelectionableView.h"
#include "facetta/Spinner.h"
#include "facetta/VPNButton.h"
#include "facetta/VPNButtonBackgroundView.h"
#include "platform/dispatch/ScopedVirtualClock.h"
#include "testbed_desktop/WaitForUi.h"

namespace controls_gallery {
namespace {

using namespace std::chrono_literals;
using facetta::ScreenState;

// Shown once so that the layers exist, then hidden, so that stepping the clock paints nothing:
// the pictures are rendered on demand.
void showOnce(QWidget& widget) {
    widget.show();
    // Lets the events of showing be handled before the widget is hidden again.
    testbed_desktop::drainUi();
    widget.hide();
}

// Moves virtual time in small steps, running what became due at each, so chained animations keep
// their times.
void advance(platform::ScopedVirtualClock& clock, std::chrono::milliseconds by) {
    // The last step is cut to what is left: 25 ms runs as 10, 10 and 5. Subtracting a full 10 then
    // takes the rest below zero, which ends the loop.
    for (auto left = by; left > 0ms; left -= 10ms) {
        clock.advance(std::min(left, 10ms));
        testbed_desktop::drainUi();
    }
}

// Takes a single button through its states on one clock. Each picture depends on the time spent
// before it, so changing or reordering a wait alters the later ones too.
void addConnectButton(testbed_desktop::GallerySheet& sheet, const QString& suffix) {
    // Declared before the window, so it is in place when the widgets start their animations and is
    // destroyed only after them.
    platform::ScopedVirtualClock clock;
    // The breathing disc is inset in its host by 1.6 times a fifth of its height and grows 1.6
    // times: a host 2.7 times the button's size lets it reach 45 pixels beyond the button's edge.
    QWidget window;
    window.resize(320, 320);
    auto* background = new facetta::VPNButtonBackgroundView(&window);
    background->setGeometry(0, 0, 320, 320);
    // Created after the background, so as the later sibling it is stacked on top. The window owns
    // both. At 100, 100 with a side of 120 its centre is the window's, 160, 160.
    auto* button = new facetta::VPNButton(&window);
    button->setGeometry(100, 100, 120, 120);
    button->setPulse(background);
    showOnce(window);
    button->applyState(ScreenState::off);
    advance(clock, 500ms);
    sheet.add("connect off" + suffix, picture(window));

    button->animateTo(ScreenState::enabling);
    // Handles pending events without moving the clock, so the picture shows the very start of the
    // transition.
    testbed_desktop::drainUi();
    sheet.add("connect enabling 0 s" + suffix, picture(window));
    // The disc breathes: at three moments of its first cycle.
    for (const int at : {500, 1000, 1500}) {
        // The step is the same each time and the loop value only names the picture. The two agree
        // because the steps add up to 500, 1000 and 1500.
        advance(clock, 500ms);
        sheet.add(QStringLiteral("connect enabling %1 s").arg(at / 1000.0) + suffix, picture(window));
    }
    // Another 1500 ms on top of the 1500 already run makes the 3 s in the name.
    advance(clock, 1500ms);
    sheet.add("connect enabling 3 s" + suffix, picture(window));

    button->animateTo(ScreenState::on);
    advance(clock, 4000ms);
    sheet.add("connect on" + suffix, picture(window));

    button->animateTo(ScreenState::disabling);
    advance(clock, 750ms);
    sheet.add("connect disabling" + suffix, picture(window));

    button->animateTo(ScreenState::off);
    advance(clock, 4000ms);
    // The centre of the 120 by 120 button, in its own coordinates.
    const QPointF inside(60, 60);
    QMouseEvent press(QEvent::MouseButtonPress, inside, button->mapToGlobal(inside), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // Delivered directly to the button, so it arrives although the window is hidden.
    QApplication::sendEvent(button, &press);
    advance(clock, 200ms);
    sheet.add("connect pressed" + suffix, picture(window));
    // Dragged out before the release, so that no click changes anything after the picture.
    const QPointF outside(190, 190);
    QMouseEvent drag(QEvent::MouseMove, outside, button->mapToGlobal(outside), Qt::LeftButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(button, &drag);
    // The button being released is named, but the set of buttons still held is empty, as Qt
    // reports it for a real release.
    QMouseEvent release(QEvent::MouseButtonRelease, outside, button->mapToGlobal(outside), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(button, &release);
    advance(clock, 500ms);
}

// Fixed text and percentage, so the pictures differ only by the level given.
struct Quality : facetta::QualityRepresentable {
    explicit Quality(facetta::QualityFillLevel level, bool cross = false) : level_(level), cross_(cross) {}
    double percentageValue() const override { return 50; }
    QString stringValue() const override { return QStringLiteral("Good"); }
    facetta::QualityFillLevel level() const override { return level_; }
    bool shouldShowCross() const override { return cross_; }
    facetta::QualityFillLevel level_;
    bool cross_;
};

void addQuality(testbed_desktop::GallerySheet& sheet, const QString& suffix) {
    for (const auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        // Set before the view is built, so it is laid out in this direction from the start.
        QGuiApplication::setLayoutDirection(direction);
        for (const auto level : {facetta::QualityFillLevel::empty, facetta::QualityFillLevel::first,
                                 facetta::QualityFillLevel::second, facetta::QualityFillLevel::third}) {
            platform::ScopedVirtualClock clock;
            facetta::QualityView view;
            view.qualityColor = facetta::Palette::regularTextColor();
            view.qualityBackgroundColor = facetta::Palette::qualityBackground();
            view.resize(88, 24);
            showOnce(view);
            // Passed to the view by address, so it is kept in scope until the picture has been
            // taken.
            const Quality quality(level);
            view.setup(&quality);
            advance(clock, 500ms);
            sheet.add(QStringLiteral("quality %1").arg(static_cast<int>(level)) + directionSuffix(direction) + suffix,
                      picture(view));
        }
    }
    // The direction is shared by the whole application, so it is put back for the sheets drawn
    // next.
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}

void addSpinnerAndPulse(testbed_desktop::GallerySheet& sheet, const QString& suffix) {
    platform::ScopedVirtualClock clock;
    facetta::Spinner spinner;
    spinner.resize(48, 48);
    showOnce(spinner);
    spinner.startAnimating();
    // As with the connect button, the value is only a label: two steps of 300 ms reach 300 and
    // 600.
    for (const int at : {300, 600}) {
        advance(clock, 300ms);
        sheet.add(QStringLiteral("spinner %1 s").arg(at / 1000.0) + suffix, picture(spinner));
    }
    // Stopped before the pulse begins, because both run on the same clock.
    spinner.stopAnimating();

    facetta::RoundedPulsView pulse;
    pulse.resize(100, 100);
    showOnce(pulse);
    pulse.animate();
    for (const int at : {500, 1000}) {
        advance(clock, 500ms);
        sheet.add(QStringLiteral("pulse %1 s").arg(at / 1000.0) + suffix, picture(pulse));
    }
    pulse.stop();
    // Gives whatever is still running after the stop 4 s of virtual time to finish while the view
    // and the clock exist.
    advance(clock, 4000ms);
}

void addSelection(testbed_desktop::GallerySheet& sheet, const QString& suffix) {
    for (const auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        QGuiApplication::setLayoutDirection(direction);
        platform::ScopedVirtualClock clock;
        facetta::SelectionableView view;
        view.resize(200, 120);
        // The rows are empty widgets owned by the view. They only supply the geometry that the
        // highlight moves to.
        auto* first = new QWidget(&view);
        first->setGeometry(10, 12, 180, 36);
        auto* second = new QWidget(&view);
        second->setGeometry(10, 72, 180, 36);
        showOnce(view);
        view.move(first);
        advance(clock, 300ms);
        const QString tag = directionSuffix(direction) + suffix;
        sheet.add("selection first row" + tag, picture(view));
        view.move(second);
        // Caught 100 ms after the move begins. The further 200 ms below make up the same 300 ms
        // that the first row was given.
        advance(clock, 100ms);
        sheet.add("selection sliding" + tag, picture(view));
        advance(clock, 200ms);
        sheet.add("selection second row" + tag, picture(view));
    }
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}

}  // namespace

// The order of the calls is the order of the pictures in the sheet. The suffix ends every name, so
// runs with different suffixes stay apart.
void addButtons(testbed_desktop::GallerySheet& sheet, const QString& suffix) {
    addConnectButton(sheet, suffix);
    addQuality(sheet, suffix);
    addSpinnerAndPulse(sheet, suffix);
    addSelection(sheet, suffix);
}

}  // namespace controls_gallery
