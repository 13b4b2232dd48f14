#pragma once

#include <QImage>
#include <QLabel>
#include <string_view>

#include "facetta/TitledTextFieldView.h"

class QStackedLayout;

namespace facetta {

class CursorColorTextField;
class HoverButton;
class SecureCursorColorTextField;

// The account screens' plain field: the accent shows in its box's colour and its placeholder.
class TextFieldView : public TitledTextFieldView {
public:
    static constexpr std::string_view kTypeName = "TextFieldView";

    TextFieldView(Construction construction, QWidget* parent = nullptr);

    void setupNormalPlaceholder(const QString& text) override;
    void setAccented(bool accented) override;

protected:
    void customInit() override;
};

// A password field with an eye button that swaps a dotted field for a plain one holding the same
// text. `textField` always names the shown field, so whatever reads, enables or fills the field
// reaches the one the user sees. Its content puts both fields into `fieldStack`.
class SecureTextFieldView : public TitledTextFieldView {
public:
    static constexpr std::string_view kTypeName = "SecureTextFieldView";

    SecureTextFieldView(Construction construction, QWidget* parent = nullptr);

    // Outlets.
    SecureCursorColorTextField* secureTextField = nullptr;
    CursorColorTextField* unsecureTextField = nullptr;
    QStackedLayout* fieldStack = nullptr;
    HoverButton* eyeButton = nullptr;

    // Only the dotted field shows the placeholders.
    void setupNormalPlaceholder(const QString& text) override;
    void setAccented(bool accented) override;
    void setupEyeImages(const QImage& openEye, const QImage& eye);
    // Emptying the field hides the password again and disables the eye.
    void validate() override;
    void showPassword(bool readable);
    bool isPasswordShown() const;
    void eyeClick();

protected:
    void customInit() override;

private:
    QImage openEyeImage_;
    QImage eyeImage_;
};

// A text in the desktop's accent colour, lightened a little.
class AccentedTextField : public QLabel {
public:
    explicit AccentedTextField(QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyAccentColor();
    bool shownOnce_ = false;
};

}  // namespace facetta
