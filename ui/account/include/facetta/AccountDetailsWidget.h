#pragma once

#include <memory>

#include "facetta/AccountDetailsViewController.h"
#include "facetta/ControllerWidget.h"
#include "pantrel/ViewLifetime.h"

class QLabel;

namespace facetta {

class Box;
class GradientSeparator;
class HoverButton;

// The account block: the e-mail address and sign-out in a bordered box, then the management
// heading and its button between separators.
class AccountDetailsWidget : public ControllerWidget, public AccountDetailsView {
public:
    explicit AccountDetailsWidget(QWidget* parent = nullptr);

    void bind(std::shared_ptr<pantrel::ViewController> controller) override;

    void setTitles(const QString& signOut, const QString& accountHeading, const QString& manage) override;
    void alignSignOutRight() override;
    void setEmail(const QString& email) override;

    // Outlets.
    Box* backgroundBox = nullptr;
    QLabel* emailField = nullptr;
    HoverButton* signOutButton = nullptr;
    GradientSeparator* topSeparator = nullptr;
    GradientSeparator* bottomSeparator = nullptr;
    Box* accountSeparator = nullptr;
    QLabel* accountLabel = nullptr;
    HoverButton* manageButton = nullptr;

private:
    std::shared_ptr<AccountDetailsViewController> controller_;
    pantrel::ViewLifetime<AccountDetailsView> lifetime_{*this};
};

}  // namespace facetta
