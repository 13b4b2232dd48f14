#pragma once

#include <QDialog>
#include <memory>

#include "facetta/UpdateDialogController.h"
#include "pantrel/ViewLifetime.h"

class QLabel;

namespace facetta {

class HoverButton;

// The update dialog: a parentless dialog shown with open(), never exec(), that stays hidden
// between checks, drawn as the interface is (its blue, its fonts, its buttons). Its buttons, Enter
// (the chosen button) and Esc go to the controller.
class UpdateDialogWidget final : public QDialog, public UpdateDialogView {
public:
    explicit UpdateDialogWidget(std::shared_ptr<UpdateDialogController> controller,
                                QWidget* parent = nullptr);

    const std::shared_ptr<UpdateDialogController>& controller() const { return controller_; }

    void present(const UpdateDialogContent& content) override;
    void dismiss() override;

    HoverButton* installButton() const { return install_; }
    HoverButton* skipButton() const { return skip_; }
    HoverButton* laterButton() const { return later_; }
    HoverButton* doneButton() const { return done_; }
    // The button Enter presses: install for an offer, done for a notice.
    HoverButton* chosenButton() const { return chosen_; }

protected:
    // Esc and the window's close button.
    void reject() override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    const std::shared_ptr<UpdateDialogController> controller_;
    QLabel* icon_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* message_ = nullptr;
    HoverButton* install_ = nullptr;
    HoverButton* skip_ = nullptr;
    HoverButton* later_ = nullptr;
    HoverButton* done_ = nullptr;
    HoverButton* chosen_ = nullptr;
    pantrel::ViewLifetime<UpdateDialogView> lifetime_{*this};
};

}  // namespace facetta
