/*
 * Runs the sign-in and code steps with pointer and keyboard input sent by xdotool, so events reach
 * the widgets through the X server and the focused window. Input and answers arrive later than the
 * calls that cause them, so the tests poll for a step's effect before relying on it. The scripted
 * program records the actions it is asked for and gives the refusal queued beforehand; the tests
 * compare those records and the fields' text, focus and caret.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QLineEdit>
#include <QTest>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "../ScriptedProgram.h"
#include "facetta/AuthorizationFormWidgets.h"
#include "facetta/AuthorizationStepWidgets.h"
#include "facetta/AuthorizationTabWidget.h"
#include "facetta/CursorColorTextField.h"
#include "facetta/HoverButton.h"
#include "facetta/PasscodeView.h"
#include "facetta/SlideTabWidget.h"
#include "facetta/Storyboard.h"
#include "facetta/TextFieldView.h"
#include "testbed_desktop/WaitForUi.h"
#include "testbed_desktop/Xdotool.h"

namespace {

using namespace std::chrono_literals;

using account_test::ScriptedProgram;
using facetta::TabItemIdentifier;
using testbed_desktop::xdotool;
namespace action = facetta::authorization_action;

// The signed-out steps as the storyboard makes them, in a window of the program's size at a known
// place, answered by the program on a worker thread; input comes from the X server.
class AccountX11 : public ::testing::Test {
protected:
    void SetUp() override {
        container->setDelegate(program);
        std::unique_ptr<QWidget> view = facetta::loadView(container);
        steps.reset(dynamic_cast<facetta::AuthorizationTabWidget*>(view.release()));
        ASSERT_TRUE(steps);
        signIn = dynamic_cast<facetta::SignInWidget*>(steps->tabView()->widget(0));
        codeStep = dynamic_cast<facetta::CodeStepWidget*>(steps->tabView()->widget(5));
        // The pages are picked by index, so a page of another type at 0 or 5 makes its cast null
        // and stops the test here.
        ASSERT_TRUE(signIn != nullptr && codeStep != nullptr);
        steps->setGeometry(100, 100, 370, 575);
        container->viewWillAppear();
        steps->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(steps.get()));
        container->viewDidAppear();
        steps->activateWindow();
        // Keys from the X server go to the focused window, and activation is granted some time
        // after the request, so typing earlier could miss this window.
        ASSERT_TRUE(testbed_desktop::waitForUi([this] { return steps->isActiveWindow(); }, 10s));
        testbed_desktop::drainUi();
    }
    void TearDown() override {
        // Destroys the widgets first, so work still queued runs with the views gone but the
        // container and the program alive.
        steps.reset();
        testbed_desktop::drainUi();
    }

    // Without --sync, which waits for a move that never comes when the pointer is there already.
    static bool clickOn(const QWidget* widget) {
        const QPoint at = widget->mapToGlobal(widget->rect().center());
        // The click lands wherever the server has the pointer, so it is sent only once the pointer
        // is seen at the target; a failed move or wait skips it.
        return xdotool({"mousemove", std::to_string(at.x()), std::to_string(at.y())}) &&
               testbed_desktop::waitForUi([&] { return QCursor::pos() == at; }, 10s) &&
               xdotool({"click", "1"});
    }
    static bool type(const std::string& text) { return xdotool({"type", "--delay", "20", text}); }
    static bool focusIn(const QWidget* widget) {
        return testbed_desktop::waitForUi([&] { return QApplication::focusWidget() == widget; }, 10s);
    }
    QWidget* cell(int index) const { return codeStep->passcodeView->numberViews().at(index)->textField(); }
    // The count is the total since the test began and must match exactly. Waiting for it also
    // keeps back() from being called on an empty list.
    bool requested(std::size_t count) const {
        return testbed_desktop::waitForUi([&] { return program->requests().size() == count; }, 10s);
    }

    std::shared_ptr<facetta::AuthorizationTabViewController> container =
        facetta::initial<facetta::AuthorizationTabViewController>(facetta::Storyboard::authorization);
    std::shared_ptr<ScriptedProgram> program = std::make_shared<ScriptedProgram>();
    std::unique_ptr<facetta::AuthorizationTabWidget> steps;
    facetta::SignInWidget* signIn = nullptr;
    facetta::CodeStepWidget* codeStep = nullptr;
};

TEST_F(AccountX11, SignInOnALockedAccountLeadsToTheCodeWhichTakesTypingAndAPastedCode) {
    ASSERT_TRUE(clickOn(signIn->emailView->textField));
    ASSERT_TRUE(type(" user@tavrin.test "));
    ASSERT_TRUE(xdotool({"key", "Tab"}));
    ASSERT_TRUE(focusIn(signIn->passwordView->textField));
    ASSERT_TRUE(type("secret password"));
    // Queued before the click, because the worker thread may handle the request before the test
    // gets any further.
    program->answerNext(ScriptedProgram::refusal(facetta::AuthorizationErrorReason::locked));
    ASSERT_TRUE(clickOn(signIn->actionButton));
    ASSERT_TRUE(requested(1));
    // The spaces typed around the address are gone, while the one inside the password is kept.
    EXPECT_EQ(program->requests().back(),
              facetta::AuthorizationItemAction(action::login{"user@tavrin.test", "secret password"}));

    ASSERT_TRUE(
        testbed_desktop::waitForUi([&] { return steps->tabView()->currentWidget() == codeStep; }, 10s));
    ASSERT_TRUE(focusIn(cell(0)));
    // At once, as a password manager types it: the keys come before the main queue's next turn.
    ASSERT_TRUE(xdotool({"type", "--delay", "0", "123456"}));
    ASSERT_TRUE(testbed_desktop::waitForUi([&] { return codeStep->code() == "123456"; }, 10s));
    EXPECT_TRUE(focusIn(cell(5)));

    program->answerNext(ScriptedProgram::refusal(facetta::AuthorizationErrorReason::password));
    ASSERT_TRUE(clickOn(codeStep->submitButton));
    ASSERT_TRUE(requested(2));
    EXPECT_EQ(program->requests().back(), facetta::AuthorizationItemAction(action::otpCheck{"123456"}));
    // The button coming back shows that the refusal has been handled, so its effects cannot mix
    // with the paste that follows.
    ASSERT_TRUE(testbed_desktop::waitForUi([&] { return codeStep->submitButton->isEnabled(); }, 10s));

    // A pasted code stops before its first non-digit, and the cell that would have held it has focus.
    QApplication::clipboard()->setText("12a456");
    codeStep->passcodeView->clear();
    ASSERT_TRUE(clickOn(cell(0)));
    ASSERT_TRUE(focusIn(cell(0)));
    ASSERT_TRUE(xdotool({"key", "ctrl+v"}));
    ASSERT_TRUE(focusIn(cell(2)));
    EXPECT_EQ(codeStep->code(), "12");
    // Looks again once queued work has run, so digits from after the "a" cannot slip in late. The
    // request count staying at 2 shows that the partial code was not submitted.
    testbed_desktop::drainUi();
    EXPECT_EQ(codeStep->code(), "12");
    EXPECT_EQ(program->requests().size(), 2u);
}

TEST_F(AccountX11, ThePasswordTypedAcrossTheEyeStaysWholeWithTheCaretAtItsEnd) {
    facetta::SecureTextFieldView* password = signIn->passwordView;
    ASSERT_TRUE(clickOn(password->textField));
    ASSERT_TRUE(type("secret"));
    ASSERT_TRUE(clickOn(password->eyeButton));
    ASSERT_TRUE(testbed_desktop::waitForUi([&] { return password->isPasswordShown(); }, 10s));
    // The field is not clicked again, so the x reaches the password only if the toggle gave focus
    // to the readable edit.
    ASSERT_TRUE(type("x"));
    ASSERT_TRUE(clickOn(password->eyeButton));
    ASSERT_TRUE(testbed_desktop::waitForUi([&] { return !password->isPasswordShown(); }, 10s));

    QLineEdit* secure = password->secureTextField;
    EXPECT_EQ(secure->text(), "secretx");
    EXPECT_TRUE(focusIn(secure));
    // Six characters and the x put the caret at 7. No selection may remain either, since the next
    // key typed would replace it.
    EXPECT_EQ(secure->cursorPosition(), 7);
    EXPECT_FALSE(secure->hasSelectedText());
}

}  // namespace
