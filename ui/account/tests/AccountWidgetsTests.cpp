/*
 * Loads the authorization screens as real widgets and works them with simulated keys, clicks and
 * scroll bar moves. Controllers are made first and loadScreen() builds the widget for one; the
 * checks then read the widget's children. The sign-in tests share a fixture that shows and
 * activates the window, because focus depends on it. Work queued on the GUI loop is drained before
 * results are read and before most widgets go away.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <chrono>
#include <memory>

#include "ScriptedProgram.h"
#include "acctora/AuthorizationError.h"
#include "bedrune_testing/FakeSecretStore.h"
#include "facetta/AuthorizationFormWidgets.h"
#include "facetta/AuthorizationStepWidgets.h"
#include "facetta/AuthorizationTabViewController.h"
#include "facetta/AuthorizationTabWidget.h"
#include "facetta/Checkbox.h"
#include "facetta/CursorColorTextField.h"
#include "facetta/ErrorBox.h"
#include "facetta/GradientSeparator.h"
#include "facetta/HoverButton.h"
#include "facetta/RootViewController.h"
#include "facetta/SlideTabWidget.h"
#include "facetta/Storyboard.h"
#include "facetta/TextFieldView.h"
#include "facetta/ThinScrollBar.h"
#include "platform/dispatch/ScopedVirtualClock.h"
#include "testbed_desktop/PixelProbe.h"
#include "testbed_desktop/WaitForUi.h"

namespace {

// Takes the controller's view and returns it as the expected class. The result is null if the view
// has another class, which several tests assert first.
template <class Widget>
std::unique_ptr<Widget> loadScreen(std::shared_ptr<pantrel::ViewController> controller) {
    std::unique_ptr<QWidget> view = facetta::loadView(std::move(controller));
    return std::unique_ptr<Widget>(dynamic_cast<Widget*>(view.release()));
}

TEST(AccountWidgets, TheStoryboardContainerLoadsEveryStepAndShowsSignIn) {
    const auto container =
        facetta::initial<facetta::AuthorizationTabViewController>(facetta::Storyboard::authorization);
    const auto widget = loadScreen<facetta::AuthorizationTabWidget>(container);
    ASSERT_TRUE(widget);
    EXPECT_EQ(widget->tabView()->count(), 7);
    EXPECT_TRUE(dynamic_cast<facetta::SignInWidget*>(widget->tabView()->currentWidget()));
    // Index 5 is one of the two code steps, as the order of the tabs puts them last.
    EXPECT_TRUE(dynamic_cast<facetta::CodeStepWidget*>(widget->tabView()->widget(5)));
    // The container loads its steps together, not each on its first showing.
    for (const auto& step : container->tabs()) EXPECT_TRUE(step->isViewLoaded());
    testbed_desktop::drainUi();
}

class SignInWidgetTest : public ::testing::Test {
protected:
    void SetUp() override {
        screen->setView({});
        // The view must be loaded before viewWillAppear(), and the window shown and active before
        // the tests click: Qt reports a focus widget just for an active window.
        widget = loadScreen<facetta::SignInWidget>(screen);
        screen->viewWillAppear();
        widget->show();
        widget->activateWindow();
        testbed_desktop::drainUi();
    }
    // Runs before the members are destroyed, so queued work still finds the widget and its
    // controller.
    void TearDown() override { testbed_desktop::drainUi(); }

    // Uses a fake secret store made for this test, so remembered credentials do not come from the
    // machine. Declared before the widget, so the widget is destroyed first.
    std::shared_ptr<facetta::SignInViewController> screen = facetta::SignInViewController::create(
        facetta::CredentialsProvider::create(bedrune::FakeSecretStore::create()));
    std::unique_ptr<facetta::SignInWidget> widget;
};

TEST_F(SignInWidgetTest, InFlightEveryControlIsDisabledAndTheEyeShowsNoEnabledField) {
    QTest::keyClicks(widget->emailView->textField, "user@tavrin.test");
    QTest::keyClicks(widget->passwordView->textField, "secret password");
    // Set directly, with no request, so the busy state lasts until the test ends it.
    screen->setProcessing(true);
    for (QWidget* control : std::initializer_list<QWidget*>{
             widget->emailView->textField, widget->passwordView->textField, widget->actionButton,
             widget->signUpButton, widget->forgotPassword, widget->rememberMe}) {
        EXPECT_FALSE(control->isEnabled()) << control->metaObject()->className();
    }
    // The eye swaps the fields; the one it shows must not take edits the request did not carry.
    widget->passwordView->eyeClick();
    EXPECT_TRUE(widget->passwordView->isPasswordShown());
    EXPECT_FALSE(widget->passwordView->textField->isEnabled());
    screen->setProcessing(false);
    EXPECT_TRUE(widget->rememberMe->isEnabled());
    // After the swap this is the plain field, so leaving the busy state must reach it too.
    EXPECT_TRUE(widget->passwordView->textField->isEnabled());
}

// The refusal as the account services make it, read through the string table the program ships.
TEST_F(SignInWidgetTest, AWrongPasswordShowsTheSentenceNotItsKey) {
    // Wires the real path: the screen asks the container, and the container passes the request to
    // the scripted program.
    const auto container = facetta::AuthorizationTabViewController::create();
    container->addStep(facetta::TabItemIdentifier::signIn, screen);
    screen->setDelegate(container);
    const auto program = std::make_shared<account_test::ScriptedProgram>();
    // The answer has to be in place before the click that sends the request.
    program->answerNext({platform::Error::from(acctora::AuthorizationError::wrongPasswordOrEmail),
                         facetta::AuthorizationErrorReason::emailAndPassword});
    container->setDelegate(program);
    QTest::keyClicks(widget->emailView->textField, "anna.lee@example.com");
    QTest::keyClicks(widget->passwordView->textField, "not-her-password");
    QTest::mouseClick(widget->actionButton, Qt::LeftButton);
    // The refusal comes back through the GUI loop, so the test waits for a text instead of reading
    // at once.
    ASSERT_TRUE(testbed_desktop::waitForUi([&] { return !widget->errorView->error().isEmpty(); }));
    EXPECT_EQ(widget->errorView->error().toStdString(), "The email or password is incorrect.");
    EXPECT_FALSE(widget->errorView->isHidden());
}

// A click on the eye must not take the focus: the swap hands it on only from a focused field.
TEST_F(SignInWidgetTest, ThePasswordTypedAcrossEyeClicksStaysWholeAndFocused) {
    facetta::SecureTextFieldView* password = widget->passwordView;
    QTest::mouseClick(password->textField, Qt::LeftButton);
    ASSERT_EQ(QApplication::focusWidget(), password->textField);
    // Keys go to whatever has the focus, not to a named field, so a lost focus shows up as missing
    // text.
    QTest::keyClicks(QApplication::focusWidget(), "secret");
    QTest::mouseClick(password->eyeButton, Qt::LeftButton);
    ASSERT_TRUE(password->isPasswordShown());
    ASSERT_EQ(QApplication::focusWidget(), password->unsecureTextField);
    // Typed into the plain field. "secret" plus "x" must return to the secure field as "secretx",
    // with the cursor at the end, position 7.
    QTest::keyClicks(QApplication::focusWidget(), "x");
    QTest::mouseClick(password->eyeButton, Qt::LeftButton);
    ASSERT_FALSE(password->isPasswordShown());
    EXPECT_EQ(password->secureTextField->text(), "secretx");
    EXPECT_EQ(QApplication::focusWidget(), password->secureTextField);
    EXPECT_EQ(password->secureTextField->cursorPosition(), 7);
}

TEST_F(SignInWidgetTest, OnlyTheUsersClickOnTheBoxCounts) {
    widget->setRememberMeChecked(true);
    EXPECT_TRUE(widget->isRememberMeChecked());
    // The box was checked from code just before, so one click has to turn it off.
    QTest::mouseClick(widget->rememberMe, Qt::LeftButton);
    EXPECT_FALSE(widget->isRememberMeChecked());
}

// The forms as the root holds them: leaving the main screen for sign-in is the sign-out, and the
// eye must find no password to show.
TEST(AccountWidgets, SigningOutEmptiesEveryPasswordAndTheEmailUnlessRemembered) {
    for (const bool remembered : {false, true}) {
        SCOPED_TRACE(remembered ? "remember me on" : "remember me off");
        // Each round has its own root, so the forms start empty both times.
        const auto root = facetta::RootViewController::create();
        const auto widget = loadScreen<facetta::AuthorizationTabWidget>(root->authorizationInitialController());
        ASSERT_TRUE(widget);
        auto* signIn = dynamic_cast<facetta::SignInWidget*>(widget->tabView()->widget(0));
        auto* signUp = dynamic_cast<facetta::SignUpWidget*>(widget->tabView()->widget(1));
        ASSERT_TRUE(signIn && signUp);
        testbed_desktop::drainUi();
        // The casts give both forms one common type, which the list in braces needs.
        for (facetta::AuthorizationFormWidget* form : {static_cast<facetta::AuthorizationFormWidget*>(signIn),
                                                        static_cast<facetta::AuthorizationFormWidget*>(signUp)}) {
            QTest::keyClicks(form->emailView->textField, "anna.lee@example.com");
            QTest::keyClicks(form->passwordView->textField, "correct-horse-battery");
            // Leaves the password in plain sight before the sign-out, so the checks below also
            // cover swapping back and disabling the eye.
            form->passwordView->validate();
            form->passwordView->eyeClick();
        }
        signIn->setRememberMeChecked(remembered);
        // The first call enters the sign-in story; the sign-out under test is the step back from
        // the application story.
        root->selectAuthorizationStory();
        root->selectApplicationStory();
        root->selectAuthorizationStory();

        for (facetta::AuthorizationFormWidget* form : {static_cast<facetta::AuthorizationFormWidget*>(signIn),
                                                        static_cast<facetta::AuthorizationFormWidget*>(signUp)}) {
            // Both fields are read because the eye swaps between two widgets, and a password left
            // in the hidden one would be shown by the next click.
            EXPECT_TRUE(form->passwordView->secureTextField->text().isEmpty());
            EXPECT_TRUE(form->passwordView->unsecureTextField->text().isEmpty());
            EXPECT_FALSE(form->passwordView->isPasswordShown());
            EXPECT_FALSE(form->passwordView->eyeButton->isEnabled());
        }
        // Remembering concerns the sign-in email alone; the sign-up email is emptied either way.
        EXPECT_EQ(signIn->emailView->textField->text(), remembered ? "anna.lee@example.com" : "");
        EXPECT_EQ(signUp->emailView->textField->text(), "");
        testbed_desktop::drainUi();
    }
}

// The tick of the checked box reads on the screen's blue (3:1), and the box keeps its gap. The
// tick grows in: it is read once it has (a picture at its first frame shows a dot or nothing).
TEST_F(SignInWidgetTest, TheRememberMeTickReadsOnTheBlue) {
    // Lets the tick's growth be advanced by hand, without real waiting.
    platform::ScopedVirtualClock clock;
    auto& box = *widget->rememberMe;
    // Draws the window at twice its size for finer pixels. The black fill gives any spot the
    // widget leaves unpainted a known colour.
    const auto picture = [&] {
        QImage image(widget->size() * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(Qt::black);
        widget->render(&image);
        return image;
    };
    // In picture pixels, hence the factor 2 on both position and size.
    const QRect boxArea(
        box.mapTo(widget.get(), box.cell().imageRect(QRectF(box.rect())).toRect().topLeft()) * 2,
        box.image().deviceIndependentSize().toSize() * 2);
    // The middle half of the box, inside its outline.
    const QRect inside = boxArea.adjusted(boxArea.width() / 4, boxArea.height() / 4, -boxArea.width() / 4,
                                          -boxArea.height() / 4);
    widget->setRememberMeChecked(false);
    testbed_desktop::drainUi();
    // Taken while the box is unchecked, so it is the colour the tick will be drawn on.
    const QColor ground = testbed_desktop::pixelAt(picture(), inside.center().x(), inside.center().y());
    widget->setRememberMeChecked(true);
    clock.advance(std::chrono::seconds(1));
    testbed_desktop::drainUi();
    // The strongest pixel counts, because the tick covers just part of the area and its edges are
    // blended.
    EXPECT_GE(testbed_desktop::strongestContrast(picture(), inside, ground), 3.0)
        << testbed_desktop::rgbaText(ground);
}

TEST(AccountWidgets, TheConsentTextScrollsAtTheStepsSizeAndAgreeWaitsForTheFirstScroll) {
    const auto screen = facetta::PersonalInformationPolicyViewController::create();
    const auto widget = loadScreen<facetta::PersonalInformationPolicyWidget>(screen);
    widget->resize(370, 575);
    widget->show();
    testbed_desktop::drainUi();
    screen->viewDidAppear();
    // The rest depends on a text too long for this size; one that fits would enable the button at
    // once.
    ASSERT_FALSE(widget->textFits());
    // The kit's slim bar, apart from the text it scrolls.
    const QScrollBar& bar = *widget->scrollView->verticalScrollBar();
    EXPECT_TRUE(bar.isVisible());
    EXPECT_LE(bar.width(), facetta::kThinScrollBarWidth);
    const QWidget& text = *widget->scrollView->widget();
    const int textRight = text.mapTo(widget->scrollView, text.contentsRect().topRight()).x();
    // right() in Qt is the last pixel inside, hence the - 1: text ending at 349 and a bar starting
    // at 356 leave 356 - 349 - 1 = 6 free pixels.
    EXPECT_GE(bar.mapTo(widget->scrollView, QPoint()).x() - textRight - 1, 6);
    EXPECT_FALSE(widget->agreeButton->isEnabled());
    EXPECT_TRUE(widget->topSeparator->isHidden());
    // 20 is past the 10 from which the top line shows, so one move tests both the button and the
    // separator.
    widget->scrollView->verticalScrollBar()->setValue(20);
    EXPECT_TRUE(widget->agreeButton->isEnabled());
    EXPECT_FALSE(widget->topSeparator->isHidden());
    widget->scrollView->verticalScrollBar()->setValue(0);
    // Scrolling back to the top must not take the consent button away again.
    EXPECT_TRUE(widget->agreeButton->isEnabled());
}

}  // namespace
