/*
 * Shows a message and two buttons in a Qt panel whose texts arrive through the
 * ConfirmationSheetView setters. The controller comes in through bind, and the member kept for it
 * is weak, so that member does not keep it alive.
 */
#pragma once

#include <QLabel>
#include <memory>

#include "facetta/ConfirmationSheetViewController.h"
#include "facetta/ControllerWidget.h"

namespace facetta {

class HoverButton;

// The confirmation sheet: a rounded panel with the message above the disagree and agree buttons.
class ConfirmationSheetWidget : public ControllerWidget, public ConfirmationSheetView {
public:
    static constexpr int kWidth = 340;

    explicit ConfirmationSheetWidget(QWidget* parent = nullptr);

    void bind(std::shared_ptr<pantrel::ViewController> controller) override;

    void setMessage(const QString& message) override;
    void setAgreeTitle(const QString& title) override;
    void setDisagreeTitle(const std::optional<QString>& title) override;

    QLabel& messageField() const { return *messageField_; }
    HoverButton& agreeButton() const { return *agreeButton_; }
    HoverButton& disagreeButton() const { return *disagreeButton_; }

private:
    void fit();

    // The accessors dereference these three pointers unchecked, so the constructor must set them
    // all.
    QLabel* messageField_;
    HoverButton* agreeButton_;
    HoverButton* disagreeButton_;
    std::weak_ptr<ConfirmationSheetViewController> controller_;
    // Declared last, so it is destroyed before the other members.
    pantrel::ViewLifetime<ConfirmationSheetView> lifetime_{*this};
};

}  // namespace facetta
