#pragma once

#include <QApplication>
#include <QWidget>
#include <expected>
#include <optional>

namespace facetta {
class SignInWidget;
}

namespace testbed {

// The screens' widgets have no meta-objects of their own: found by their C++ type among the shown
// ones.
template <class Widget>
Widget* shownWidget() {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        for (QWidget* child : top->findChildren<QWidget*>()) {
            auto* widget = dynamic_cast<Widget*>(child);
            if (widget && widget->isVisible()) return widget;
        }
    }
    return nullptr;
}

// Where the walk to the main screen stopped.
enum class WindowSignInFailure {
    noWayToTheForm,  // no step led on to the sign-in form
    aStepStayed,     // a step's button was clicked but the step stayed shown
    noMainScreen,    // the form was sent but the main screen with the optimal location never came
};

// A first start leads through the welcome, the personal-information policy and the new account's
// form to the sign-in form; the form once shown, or where the way stopped. Runs on the GUI thread,
// as clicks and keys of Qt's own.
std::expected<facetta::SignInWidget*, WindowSignInFailure> openTheSignInForm();

// Types the e-mail and the password into the form, in place of what its fields held, and sends it.
void sendTheSignInForm(facetta::SignInWidget& form, const QString& email, const QString& password);

// The first line of the main screen's location before the account chose one.
inline const QString kOptimalLocationLine = QStringLiteral("Optimal Location");

// True once the main screen shows with the account's location (the first line of its location:
// the optimal location, or the chosen one's country), within the bound.
bool awaitTheMainScreen(const QString& location = kOptimalLocationLine);

// The sign-in form opened, the test account typed into it and sent: the main screen follows with
// the account's location. Nothing when the main screen showed.
std::optional<WindowSignInFailure> signInThroughTheWindow(const QString& location = kOptimalLocationLine);

}  // namespace testbed
