#pragma once

#include <QDialog>
#include <memory>

#include "facetta/UpdateDialogController.h"
#include "pantrel/ViewLifetime.h"

class QLabel;
class QPushButton;

namespace facetta {

// The update dialog: a parentless dialog shown with open(), never exec(), that stays hidden
// between checks. Its buttons and Esc go to the controller.
class UpdateDialogWidget final : public QDialog, public UpdateDialogView {
public:
    explicit UpdateDialogWidget(std::shared_ptr<UpdateDialogController> controller,
                                QWidget* parent = nullptr);

    const std::shared_ptr<UpdateDialogController>& controller() const { return controller_; }

    void present(const UpdateDialogContent& content) override;
    void dismiss() override;

    QPushButton* installButton() const { return install_; }
    QPushButton* skipButton() const { return skip_; }
    QPushButton* laterButton() const { return later_; }
    QPushButton* doneButton() const { return done_; }

protected:
    // Esc and the window's close button.
    void reject() override;

private:
    const std::shared_ptr<UpdateDialogController> controller_;
    QLabel* icon_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* message_ = nullptr;
    QPushButton* install_ = nullptr;
    QPushButton* skip_ = nullptr;
    QPushButton* later_ = nullptr;
    QPushButton* done_ = nullptr;
    pantrel::ViewLifetime<UpdateDialogView> lifetime_{*this};
};

}  // namespace facetta
