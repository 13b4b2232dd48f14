#pragma once

#include <QColor>
#include <QLineEdit>
#include <functional>

namespace facetta {

// A text field whose caret takes a colour of its own (white unless set). Qt draws the caret in the
// text colour, so the style's caret is made zero wide and the field paints a steady one while it
// has the focus.
class CursorColorTextField : public QLineEdit {
public:
    explicit CursorColorTextField(QWidget* parent = nullptr);

    QColor cursorColor() const { return cursorColor_; }
    void setCursorColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor cursorColor_ = Qt::white;
};

// The same for a secret: its characters are not shown.
class SecureCursorColorTextField : public CursorColorTextField {
public:
    explicit SecureCursorColorTextField(QWidget* parent = nullptr);
};

// The search box's field: tells `respondBlock` whether it is being edited each time the focus comes
// or goes.
class SearchTextField : public CursorColorTextField {
public:
    using CursorColorTextField::CursorColorTextField;

    std::function<void(bool editing)> respondBlock;

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};

}  // namespace facetta
