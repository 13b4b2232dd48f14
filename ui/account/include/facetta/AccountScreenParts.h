#pragma once

#include <QString>
#include <Qt>

#include "facetta/ControllerWidget.h"
#include "pantrel/FontService.h"

class QBoxLayout;
class QLabel;
class QVBoxLayout;

namespace facetta {

class ErrorBox;
class HoverButton;
class SecureTextFieldView;
class TextFieldView;
class TitledTextFieldView;

// The signed-out steps' page: the application's background gradient behind a column of the
// step's parts, 300 wide in the middle of a 370 × 575 page.
class AuthorizationPage : public ControllerWidget {
public:
    explicit AuthorizationPage(QWidget* parent = nullptr);
    QVBoxLayout* column() const { return column_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* column_ = nullptr;
};

namespace account_parts {

constexpr int kColumnWidth = 300;

QLabel* label(QWidget* parent, pantrel::FontService::Style style, double pixelSize, bool secondary = false,
              Qt::Alignment alignment = Qt::AlignHCenter);
// The green button of a step's main action.
HoverButton* actionButton(QWidget* parent);
// A text button in the text colour, underlined or not.
HoverButton* linkButton(QWidget* parent, bool underlined, double pixelSize = 13);
// A line of a label and a link, centred.
QBoxLayout* linkLine(QLabel* label, HoverButton* link);
// The account fields in the forms' colours.
TextFieldView* emailField(QWidget* parent);
SecureTextFieldView* passwordField(QWidget* parent);
void colorField(TitledTextFieldView& field);
ErrorBox* errorBox(QWidget* parent);

}  // namespace account_parts
}  // namespace facetta
