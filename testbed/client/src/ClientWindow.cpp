/*
 * Drives the client's window with mouse clicks and key strokes, from whichever first-start screen
 * is showing to the main screen. Each action waits for the widget it needs to be shown, and
 * widgets are looked up anew on each poll because the screens replace one another. The full
 * sign-in chains the walk to the form, the typing and the wait for the main screen, and reports
 * the first of them that fails.
 */
#include "testbed/ClientWindow.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <chrono>
#include <utility>

#include "facetta/ApplicationScreenWidget.h"
#include "facetta/AuthorizationFormWidgets.h"
#include "facetta/AuthorizationStepWidgets.h"
#include "facetta/DrawerWidget.h"
#include "facetta/HoverButton.h"
#include "facetta/InfoView.h"
#include "facetta/TextFieldView.h"
#include "testbed/BedBackend.h"
#include "testbed_desktop/WaitForUi.h"

namespace testbed {

using namespace std::chrono_literals;

std::expected<facetta::SignInWidget*, WindowSignInFailure> openTheSignInForm() {
    facetta::SignInWidget* form = nullptr;
    // The longest way is welcome, policy, new account, form: three clicks, with the form found on
    // the fourth pass, so five passes leave one to spare. A window already at the form ends the
    // loop on the first pass without a click.
    for (int step = 0; step < 5 && form == nullptr; ++step) {
        QWidget* page = nullptr;
        facetta::HoverButton* next = nullptr;
        const bool ready = testbed_desktop::waitForUi(
            [&] {
                if ((form = shownWidget<facetta::SignInWidget>())) return true;
                if (auto* welcome = shownWidget<facetta::OnboardingWidget>()) {
                    page = welcome;
                    next = welcome->continueButton;
                } else if (auto* policy = shownWidget<facetta::PersonalInformationPolicyWidget>()) {
                    page = policy;
                    next = policy->agreeButton;
                    // Repeated on each poll with the maximum read afresh, so a page whose range
                    // grows during layout still ends up at its bottom before the button's state is
                    // checked.
                    policy->scrollView->verticalScrollBar()->setValue(
                        policy->scrollView->verticalScrollBar()->maximum());
                } else if (auto* signUp = shownWidget<facetta::SignUpWidget>()) {
                    page = signUp;
                    next = signUp->signInButton;
                }
                return next != nullptr && next->isEnabled();
            },
            20s);
        if (!ready) return std::unexpected(WindowSignInFailure::noWayToTheForm);
        if (form) break;
        QTest::mouseClick(next, Qt::LeftButton);
        // Without this wait the next pass could find the same page still shown and click its
        // button a second time.
        if (!testbed_desktop::waitForUi([&] { return !page->isVisible(); }))
            return std::unexpected(WindowSignInFailure::aStepStayed);
    }
    if (form == nullptr) return std::unexpected(WindowSignInFailure::noWayToTheForm);
    return form;
}

void sendTheSignInForm(facetta::SignInWidget& form, const QString& email, const QString& password) {
    for (auto [field, text] :
         {std::pair{form.emailView->textField, email}, std::pair{form.passwordView->textField, password}}) {
        // The click gives the field the focus; selecting all and deleting clears it, and does
        // nothing to an empty one.
        QTest::mouseClick(field, Qt::LeftButton);
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClicks(field, text);
    }
    QTest::mouseClick(form.actionButton, Qt::LeftButton);
}

bool awaitTheMainScreen(const QString& location) {
    return testbed_desktop::waitForUi(
        [&] {
            auto* screen = shownWidget<facetta::ApplicationScreenWidget>();
            // The text must match exactly. A main screen showing another location keeps the wait
            // going until the bound.
            return screen && screen->infoView().countryLabel().text() == location;
        },
        20s);
}

std::optional<WindowSignInFailure> signInThroughTheWindow(const QString& location) {
    const auto form = openTheSignInForm();
    if (!form) return form.error();
    sendTheSignInForm(**form, QString::fromUtf8(kBedAccount), QString::fromUtf8(kBedPassword));
    // A main screen that came up with a different location is reported as noMainScreen too.
    if (!awaitTheMainScreen(location)) return WindowSignInFailure::noMainScreen;
    return std::nullopt;
}

}  // namespace testbed
