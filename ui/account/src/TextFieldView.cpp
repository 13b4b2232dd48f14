/*
 * Builds on the titled field view of the base class with a plain text field, a password field that
 * swaps two line edits, and a label coloured from the palette's highlight. Setup and accent calls
 * go to the base first, then refresh the box colour or placeholder shown here. In the password
 * view textField points at the edit on screen, so validation, toggling and outside readers share
 * that one pointer. customInit() sets it first and showPassword() moves it from then on.
 */
#include "facetta/TextFieldView.h"

#include <QEvent>
#include <QStackedLayout>

#include "facetta/CursorColorTextField.h"
#include "facetta/HoverButton.h"
#include "facetta/Palette.h"
#include "pantrel/Geometry.h"
#include "platform/error/Fatal.h"

namespace facetta {
namespace {

void useRegularTextColors(QLineEdit& field) {
    QPalette palette = field.palette();
    palette.setColor(QPalette::Text, Palette::regularTextColor());
    field.setPalette(palette);
    // A plain QLineEdit skips this and keeps the cursor colour it has.
    if (auto* colored = dynamic_cast<CursorColorTextField*>(&field)) {
        colored->setCursorColor(Palette::regularTextColor());
    }
}

void accentBox(TitledTextFieldView& view, bool accented) {
    // A view without a box is left alone. Removing the accent goes back to the view's own
    // borderColor(), not to a fixed colour.
    if (view.box) view.box->setFillColor(accented ? Palette::applicationErrorColor() : view.borderColor());
}

}  // namespace

TextFieldView::TextFieldView(Construction construction, QWidget* parent)
    : TitledTextFieldView(construction, parent) {}

void TextFieldView::customInit() {
    TitledTextFieldView::customInit();
    useRegularTextColors(*textField);
}

void TextFieldView::setupNormalPlaceholder(const QString& text) {
    TitledTextFieldView::setupNormalPlaceholder(text);
    // Runs after the base call, so normalPlaceholder is read as the base has left it.
    showPlaceholder(*textField, normalPlaceholder);
}

void TextFieldView::setAccented(bool accented) {
    TitledTextFieldView::setAccented(accented);
    accentBox(*this, accented);
    showPlaceholder(*textField, accented ? accentedPlaceholder : normalPlaceholder);
}

SecureTextFieldView::SecureTextFieldView(Construction construction, QWidget* parent)
    : TitledTextFieldView(construction, parent) {}

void SecureTextFieldView::customInit() {
    TitledTextFieldView::customInit();
    // The outlets are checked before their first use below, so a missing one is reported by its
    // name.
    if (secureTextField == nullptr)
        platform::fatal("SecureTextFieldView: outlet secureTextField is not connected");
    if (unsecureTextField == nullptr) {
        platform::fatal("SecureTextFieldView: outlet unsecureTextField is not connected");
    }
    if (fieldStack == nullptr) platform::fatal("SecureTextFieldView: outlet fieldStack is not connected");
    if (eyeButton == nullptr) platform::fatal("SecureTextFieldView: outlet eyeButton is not connected");
    // The base became the delegate of the field its content named; it takes the other one too.
    if (textField != secureTextField) observeField(*secureTextField);
    if (textField != unsecureTextField) observeField(*unsecureTextField);
    // showPassword() reads textField, so it must name one of the two edits before the call below.
    // With the secure one here that call copies nothing: it only raises the field and sets the
    // image.
    textField = secureTextField;
    eyeButton->setEnabled(false);
    useRegularTextColors(*secureTextField);
    useRegularTextColors(*unsecureTextField);
    QObject::connect(eyeButton, &QAbstractButton::clicked, this, [this] { eyeClick(); });
    showPassword(false);
}

void SecureTextFieldView::setupNormalPlaceholder(const QString& text) {
    TitledTextFieldView::setupNormalPlaceholder(text);
    // Only the secure field gets the placeholder: validate() returns to it whenever the text is
    // empty, which is when a placeholder shows.
    showPlaceholder(*secureTextField, normalPlaceholder);
}

void SecureTextFieldView::setAccented(bool accented) {
    TitledTextFieldView::setAccented(accented);
    accentBox(*this, accented);
    showPlaceholder(*secureTextField, accented ? accentedPlaceholder : normalPlaceholder);
}

void SecureTextFieldView::setupEyeImages(const QImage& openEye, const QImage& eye) {
    openEyeImage_ = openEye;
    eyeImage_ = eye;
    // The images may come after a field was chosen, so the one for the current state is set at
    // once.
    eyeButton->setImage(isPasswordShown() ? openEyeImage_ : eyeImage_);
}

// The state is derived from the pointer, so there is no separate flag to keep in step.
bool SecureTextFieldView::isPasswordShown() const { return textField == unsecureTextField; }

void SecureTextFieldView::eyeClick() { showPassword(!isPasswordShown()); }

void SecureTextFieldView::validate() {
    if (!textField->text().isEmpty()) {
        eyeButton->setEnabled(true);
    } else {
        eyeButton->setEnabled(false);
        // Emptying a readable field hides it again, so a password typed next starts out hidden.
        showPassword(false);
    }
    // Comes last, so the base sees textField after a possible switch.
    TitledTextFieldView::validate();
}

void SecureTextFieldView::showPassword(bool readable) {
    QLineEdit* shown = textField;
    QLineEdit* next = readable ? static_cast<QLineEdit*>(unsecureTextField) : secureTextField;
    // Focus, cursor and selection are read before the stack switches, because hiding the focused
    // field takes its focus away.
    const bool editing = shown->hasFocus();
    const int cursor = shown->cursorPosition();
    int anchor = cursor;
    if (shown->hasSelectedText()) {
        const int start = shown->selectionStart();
        // The anchor is the end of the selection opposite the cursor. With characters 2 to 5
        // selected and the cursor at 2, the anchor is 2 + 3 = 5 and setSelection(5, -3) puts the
        // cursor back at 2; with the cursor at 5 it is setSelection(2, 3).
        anchor = cursor == start ? start + static_cast<int>(shown->selectedText().size()) : start;
    }
    // Skipped when the field stays the same, since setText() would clear its undo history and move
    // the cursor to the end.
    if (next != shown) {
        next->setText(shown->text());
        // The hidden field would otherwise stay enabled while the screen has disabled the shown
        // one, and take edits in the middle of a request.
        next->setEnabled(shown->isEnabled());
        // The base keeps the shown field's text at the leading edge; the other follows it.
        next->setAlignment(shown->alignment());
    }
    textField = next;
    fieldStack->setCurrentWidget(next);
    eyeButton->setImage(readable ? openEyeImage_ : eyeImage_);
    if (editing && next != shown) {
        // A Tab focus reason would make QLineEdit select all its text; this one does not. With
        // nothing selected the length below is 0 and only the cursor is placed.
        next->setFocus(Qt::OtherFocusReason);
        next->setSelection(anchor, cursor - anchor);
    }
}

AccentedTextField::AccentedTextField(QWidget* parent) : QLabel(parent) {}

void AccentedTextField::showEvent(QShowEvent* event) {
    QLabel::showEvent(event);
    // Later shows need no work, as changeEvent() follows the palette from then on.
    if (shownOnce_) return;
    shownOnce_ = true;
    applyAccentColor();
}

void AccentedTextField::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) applyAccentColor();
}

// Setting the colour changes the palette again: only a different colour is set, which ends it.
void AccentedTextField::applyAccentColor() {
    // Derived from Highlight, which this method leaves untouched, so the nested call raised by
    // setPalette() computes the same colour and stops at the comparison.
    const QColor color = pantrel::highlight(palette().color(QPalette::Highlight), 0.2);
    if (palette().color(QPalette::WindowText) == color) return;
    QPalette changed = palette();
    changed.setColor(QPalette::WindowText, color);
    setPalette(changed);
}

}  // namespace facetta
