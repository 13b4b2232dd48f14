#include "testbed/ClientWindow.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <chrono>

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

std::optional<WindowSignInFailure> signInThroughTheWindow() {
    facetta::SignInWidget* form = nullptr;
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
                    policy->scrollView->verticalScrollBar()->setValue(
                        policy->scrollView->verticalScrollBar()->maximum());
                } else if (auto* signUp = shownWidget<facetta::SignUpWidget>()) {
                    page = signUp;
                    next = signUp->signInButton;
                }
                return next != nullptr && next->isEnabled();
            },
            20s);
        if (!ready) return WindowSignInFailure::noWayToTheForm;
        if (form) break;
        QTest::mouseClick(next, Qt::LeftButton);
        if (!testbed_desktop::waitForUi([&] { return !page->isVisible(); }))
            return WindowSignInFailure::aStepStayed;
    }
    if (form == nullptr) return WindowSignInFailure::noWayToTheForm;
    QTest::mouseClick(form->emailView->textField, Qt::LeftButton);
    QTest::keyClicks(form->emailView->textField, QString::fromUtf8(kBedAccount));
    QTest::mouseClick(form->passwordView->textField, Qt::LeftButton);
    QTest::keyClicks(form->passwordView->textField, QString::fromUtf8(kBedPassword));
    QTest::mouseClick(form->actionButton, Qt::LeftButton);
    const bool shown = testbed_desktop::waitForUi(
        [] {
            auto* screen = shownWidget<facetta::ApplicationScreenWidget>();
            return screen && screen->infoView().countryLabel().text() == QStringLiteral("Optimal Location");
        },
        20s);
    if (!shown) return WindowSignInFailure::noMainScreen;
    return std::nullopt;
}

}  // namespace testbed
