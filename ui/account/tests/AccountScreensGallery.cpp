/*
 * Draws the account screens in chosen states and writes the pictures to sheets for inspection.
 * writeScreenSheet() does the shared work: for each state and each of four variants it makes a
 * controller, shows its view, runs the state's stage function on it and takes a picture. The tests
 * supply a file name, a way to make the controller and the stages. Scheme, palette and layout
 * direction are process-wide, so they are set before a screen is made and put back after the last
 * one. Time is virtual, so animations are stepped, not waited for.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QGraphicsEffect>
#include <QImageReader>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <chrono>
#include <filesystem>
#include <functional>
#include <vector>

#include "bedrune_testing/FakeSecretStore.h"
#include "facetta/AccountDetailsWidget.h"
#include "facetta/AccountViewModel.h"
#include "facetta/AppearancePalette.h"
#include "facetta/AuthorizationFormWidgets.h"
#include "facetta/AuthorizationStepWidgets.h"
#include "facetta/AuthorizationTabViewController.h"
#include "facetta/Checkbox.h"
#include "facetta/ErrorBox.h"
#include "facetta/Palette.h"
#include "facetta/PasscodeView.h"
#include "facetta/Storyboard.h"
#include "facetta/TextFieldView.h"
#include "pantrel/FontService.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/desktop/Appearance.h"
#include "platform/dispatch/ScopedVirtualClock.h"
#include "testbed/ScopedHome.h"
#include "testbed_desktop/GallerySheet.h"
#include "testbed_desktop/WaitForUi.h"

namespace {

using namespace std::chrono_literals;

// One column of a sheet. The tag starts with a space because it is appended to the state's name:
// "error" in dark and right to left becomes "error dark rtl".
struct Variant {
    platform::ColorScheme scheme;
    Qt::LayoutDirection direction;
    QString tag() const {
        return QString(scheme == platform::ColorScheme::dark ? " dark" : " light") +
               (direction == Qt::RightToLeft ? " rtl" : "");
    }
};
// The number of entries matches the 4 given to GallerySheet and the 4 in the width check. A
// variant added here needs both changed, or the states no longer fill one row each.
constexpr Variant kVariants[] = {{platform::ColorScheme::light, Qt::LeftToRight},
                                 {platform::ColorScheme::dark, Qt::LeftToRight},
                                 {platform::ColorScheme::light, Qt::RightToLeft},
                                 {platform::ColorScheme::dark, Qt::RightToLeft}};

// Puts a screen in one of its states, given its freshly loaded widget, under a virtual clock.
using Stage = std::function<void(QWidget& screen, platform::ScopedVirtualClock& clock)>;
// A state written with two values keeps settle at true; only the transition frames pass a third.
struct State {
    QString name;
    Stage stage;
    // Lets every animation end before the picture; a transition's frames are taken mid-way.
    bool settle = true;
};

QImage pictureOfScreen(QWidget& widget) {
    // Drawn at twice the logical size, so 370 x 100 becomes 740 x 200 pixels; with the pixel ratio
    // set, render() still works in logical units.
    QImage image(widget.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    // Rendering with DrawChildren omits the widget's own background, which this fill replaces.
    image.fill(facetta::Palette::applicationBackgroundEndColor());
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// One row per state, one column per appearance and direction; each cell a screen made afresh.
void writeScreenSheet(const std::string& file,
                      const std::function<std::shared_ptr<pantrel::ViewController>()>& makeController,
                      const std::vector<State>& states) {
    testbed::ScopedHome home;
    platform::UserDefaults::resetForTesting();
    pantrel::FontService::setup(pantrel::FontService::Family::primary(), "Lato");
    // Saved once before the loop. Each variant takes its highlight from here, not from the palette
    // the previous variant installed, and the end of the function restores it.
    const QPalette original = QApplication::palette();
    testbed_desktop::GallerySheet sheet(4);
    for (const State& state : states) {
        for (const Variant& variant : kVariants) {
            // Scheme, palette and direction are all in place before the controller is made, so the
            // screen is built under them and not switched afterwards.
            platform::Appearance::shared().set(variant.scheme);
            QApplication::setPalette(
                facetta::applicationPalette(variant.scheme, original.color(QPalette::Highlight)));
            QGuiApplication::setLayoutDirection(variant.direction);
            // A new clock for each cell, declared before the controller and widget so that it
            // outlives both.
            platform::ScopedVirtualClock clock;
            const auto controller = makeController();
            std::unique_ptr<QWidget> widget = facetta::loadView(controller);
            // Sets a minimum, not a fixed size: a view 300 wide grows to 370, while one 480 wide
            // stays as it is.
            widget->resize(std::max(widget->width(), 370), std::max(widget->height(), 100));
            // The calls follow a screen's life: about to appear, shown, queued work done,
            // appeared. The stage comes after them, so it starts from a screen that has finished
            // appearing, with whatever focus that gave it.
            controller->viewWillAppear();
            widget->show();
            widget->activateWindow();
            testbed_desktop::drainUi();
            controller->viewDidAppear();
            state.stage(*widget, clock);
            // Every rise, fade and mark has ended.
            if (state.settle) clock.advance(1s);
            // Runs work queued by the stage or by the clock, so the picture includes it.
            testbed_desktop::drainUi();
            sheet.add(state.name + variant.tag(), pictureOfScreen(*widget));
            // The widget goes while its controller and clock still exist, and the drain after it
            // runs leftover work here instead of in the next cell.
            widget.reset();
            testbed_desktop::drainUi();
        }
    }
    // Put back before the assertions, because a failed ASSERT returns at once and would leave
    // later tests with the last variant's settings.
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    QApplication::setPalette(original);
    platform::Appearance::shared().set(platform::ColorScheme::light);
    platform::UserDefaults::resetForTesting();
    const auto written = sheet.write("account/" + file);
    // A failure here ends this function only, so a test that writes two sheets still goes on to
    // the second.
    ASSERT_FALSE(written.empty());
    EXPECT_TRUE(std::filesystem::exists(written));
    // The four columns are at least 370 wide each, so the sheet must measure at least 4 x 370 =
    // 1480 pixels.
    EXPECT_GE(QImageReader(QString::fromStdString(written.string())).size().width(), 4 * 370);
}

// Faded in. QWidget::render() offsets a child drawn through a graphics effect, so the picture is
// taken with the effect, by then at full opacity, turned off.
void showError(facetta::ErrorPresentable& screen, platform::ScopedVirtualClock& clock, const QString& text) {
    screen.showError(text);
    // Virtual time, so the fade costs no real wait. It has to run here, before the effect is
    // switched off, and not in the later settling step.
    clock.advance(600ms);
    testbed_desktop::drainUi();
    // Relies on the error box having a graphics effect once showError() has run.
    screen.errorBox()->graphicsEffect()->setEnabled(false);
}

// For states that need nothing beyond loading and appearing.
const Stage kUnchanged = [](QWidget&, platform::ScopedVirtualClock&) {};

// Each controller gets its own fake secret store, so no cell sees credentials from another and the
// real keyring is not involved. Filled fields come from the stages alone.
std::shared_ptr<pantrel::ViewController> makeSignIn() {
    return facetta::SignInViewController::create(
        facetta::CredentialsProvider::create(bedrune::FakeSecretStore::create()));
}

TEST(AccountScreensGallery, SignIn) {
    writeScreenSheet("sign-in.png", makeSignIn,
                     {{"empty", kUnchanged},
                      {"prefilled, box on",
                       [](QWidget& screen, platform::ScopedVirtualClock&) {
                           // A cast to a reference throws if the loaded view has another type, so
                           // a wrong screen stops the test instead of being drawn. The other
                           // stages rely on the same.
                           auto& form = dynamic_cast<facetta::SignInWidget&>(screen);
                           form.fill("user@tavrin.test", "secret password");
                           form.setRememberMeChecked(true);
                       }},
                      {"both fields refused",
                       [](QWidget& screen, platform::ScopedVirtualClock& clock) {
                           auto& form = dynamic_cast<facetta::SignInWidget&>(screen);
                           form.fill("user@tavrin", "secret");
                           // The accents are set directly on the widget; no sign-in is attempted
                           // and no answer is needed to reach this state.
                           form.setEmailAccented(true);
                           form.setPasswordAccented(true);
                           showError(form, clock, "The email or password is incorrect.");
                       }},
                      {"processing", [](QWidget& screen, platform::ScopedVirtualClock&) {
                           auto& form = dynamic_cast<facetta::SignInWidget&>(screen);
                           form.fill("user@tavrin.test", "secret password");
                           // Set by hand too, with no request running, so nothing ends the
                           // processing state before the picture is taken.
                           form.setProcessing(true);
                           form.setSecondaryControlsEnabled(false);
                       }}});
}

TEST(AccountScreensGallery, SignUp) {
    writeScreenSheet(
        "sign-up.png", [] { return facetta::SignUpViewController::create(); },
        {{"empty", kUnchanged}, {"error", [](QWidget& screen, platform::ScopedVirtualClock& clock) {
                                     auto& form = dynamic_cast<facetta::SignUpWidget&>(screen);
                                     // The stage enters no address, so this shows the accent on an
                                     // untouched field; the reset-password stage enters one first.
                                     form.setEmailAccented(true);
                                     showError(form, clock, "This email is already taken.");
                                 }}});
}

TEST(AccountScreensGallery, ResetPassword) {
    writeScreenSheet(
        "reset-password.png", [] { return facetta::ResetPasswordViewController::create(); },
        {{"empty", kUnchanged}, {"error", [](QWidget& screen, platform::ScopedVirtualClock& clock) {
                                     auto& form = dynamic_cast<facetta::ResetPasswordWidget&>(screen);
                                     form.emailTextView->textField->setText("user@tavrin");
                                     // The text was set by the program and not typed, so
                                     // validation is called explicitly, before the accent goes on.
                                     form.emailTextView->validate();
                                     form.setEmailAccented(true);
                                     showError(form, clock, "Enter a valid email address.");
                                 }}});
}

TEST(AccountScreensGallery, Codes) {
    // The first state needs no stage: focus in the first cell is what appearing leaves behind.
    writeScreenSheet("code.png", [] { return facetta::AuthenticationCodeViewController::create(); },
                     {{"focus in the first cell", kUnchanged},
                      {"three digits",
                       [](QWidget&, platform::ScopedVirtualClock&) {
                           for (const QChar digit : QStringLiteral("123")) {
                               // Focus moves on after each digit, so the target is looked up again
                               // for every key, and the drain lets that move happen before the
                               // next one.
                               QTest::keyClicks(QApplication::focusWidget(), QString(digit));
                               testbed_desktop::drainUi();
                           }
                       }},
                      {"refused", [](QWidget& screen, platform::ScopedVirtualClock& clock) {
                           auto& step = dynamic_cast<facetta::CodeStepWidget&>(screen);
                           // Refused without any digit entered, so this row shows the accent on
                           // empty cells.
                           step.setCodeAccented(true);
                           showError(step, clock, "The code is wrong or has expired.");
                       }}});
    // A second sheet can follow in the same test because the first call has put the shared
    // settings back.
    writeScreenSheet(
        "recovery-code.png", [] { return facetta::RecoveryCodeViewController::create(); },
        {{"empty", kUnchanged}, {"refused", [](QWidget& screen, platform::ScopedVirtualClock& clock) {
                                     // Both code screens load a CodeStepWidget, but this one is
                                     // filled through its single codeField, not by typing into
                                     // cells.
                                     auto& step = dynamic_cast<facetta::CodeStepWidget&>(screen);
                                     step.codeField->textField->setText("ABCD-EFGH");
                                     step.codeField->validate();
                                     step.setCodeAccented(true);
                                     showError(step, clock, "The recovery code is not valid.");
                                 }}});
}

TEST(AccountScreensGallery, OnboardingAndConsent) {
    writeScreenSheet("onboarding.png", [] { return facetta::OnboardingViewController::create(); },
                     {{"welcome", kUnchanged}});
    writeScreenSheet("consent.png", [] { return facetta::PersonalInformationPolicyViewController::create(); },
                     {{"top", kUnchanged},
                      {"end", [](QWidget& screen, platform::ScopedVirtualClock&) {
                           auto& consent = dynamic_cast<facetta::PersonalInformationPolicyWidget&>(screen);
                           QScrollBar* bar = consent.scrollView->verticalScrollBar();
                           // The stage runs after the view has been shown and its queued work
                           // done, so the scroll range is known by now and its maximum is the end
                           // of the text.
                           bar->setValue(bar->maximum());
                       }}});
}

TEST(AccountScreensGallery, AccountDetails) {
    writeScreenSheet(
        "account-details.png",
        [] {
            const auto controller = facetta::AccountDetailsViewController::create();
            // The model has no authentication service. That is enough here, because the picture
            // needs only the address and no button is pressed.
            controller->setAccountViewModel(facetta::AccountViewModel::create(nullptr, "user@tavrin.test"));
            return controller;
        },
        {{"signed in", kUnchanged}});
}

// Sign-in to sign-up: both pages shrunk and half faded mid-way, the outgoing one leaving towards
// the trailing edge.
TEST(AccountScreensGallery, Transition) {
    // Makes a stage for one moment of the move. The elapsed time is captured by value, since the
    // returned closure is used after this call has ended.
    const auto moveAfter = [](std::chrono::milliseconds elapsed) {
        return [elapsed](QWidget& screen, platform::ScopedVirtualClock& clock) {
            // The stage receives only the widget, so the container is reached through the
            // controller that the widget holds.
            auto& container = dynamic_cast<facetta::AuthorizationTabViewController&>(
                *dynamic_cast<facetta::ControllerWidget&>(screen).controller());
            // The destination comes first and the page being left second.
            container.move(facetta::TabItemIdentifier::signUp, facetta::TabItemIdentifier::signIn);
            // Work queued by the move runs before time advances, so the elapsed time counts from a
            // started animation; the second drain applies the result.
            testbed_desktop::drainUi();
            clock.advance(elapsed);
            testbed_desktop::drainUi();
        };
    };
    // The false in each state turns off the settling second. With it all three moves would have
    // run to their end and the rows would look alike.
    writeScreenSheet("transition.png",
                     [] {
                         return facetta::initial<facetta::AuthorizationTabViewController>(
                             facetta::Storyboard::authorization);
                     },
                     {{"0 s", moveAfter(0ms), false},
                      {"0.15 s", moveAfter(150ms), false},
                      {"0.3 s", moveAfter(300ms), false}});
}

}  // namespace
