/*
 * Line edits that paint a caret in a colour of their own: a proxy style shrinks Qt's caret to
 * nothing, and paintEvent draws a one-pixel bar in its place. The password and search fields
 * inherit this, and the search field also reports gaining and losing focus.
 */
#include "facetta/CursorColorTextField.h"

#include <QPainter>
#include <QProxyStyle>

namespace facetta {
namespace {

// The application's style with a zero-wide caret.
class NoCaretStyle : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        if (metric == PM_TextCursorWidth) return 0;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

// Qt's caret rectangle reaches 5 pixels before the caret's own column.
constexpr int kCaretRectLead = 5;

}  // namespace

CursorColorTextField::CursorColorTextField(QWidget* parent) : QLineEdit(parent) {
    auto* style = new NoCaretStyle;
    // setStyle does not take ownership, so the field is made the parent and deletes the style with
    // itself.
    style->setParent(this);
    setStyle(style);
}

void CursorColorTextField::setCursorColor(const QColor& color) {
    cursorColor_ = color;
    update();
}

void CursorColorTextField::paintEvent(QPaintEvent* event) {
    QLineEdit::paintEvent(event);
    if (!hasFocus() || isReadOnly()) return;
    const QRect caret = cursorRect();
    QPainter painter(this);
    // A caret rectangle starting at x 15 puts the bar at x 20.
    painter.fillRect(QRect(caret.left() + kCaretRectLead, caret.top(), 1, caret.height()), cursorColor_);
}

SecureCursorColorTextField::SecureCursorColorTextField(QWidget* parent) : CursorColorTextField(parent) {
    setEchoMode(QLineEdit::Password);
}

void SearchTextField::focusInEvent(QFocusEvent* event) {
    CursorColorTextField::focusInEvent(event);
    if (respondBlock) respondBlock(true);
}

void SearchTextField::focusOutEvent(QFocusEvent* event) {
    CursorColorTextField::focusOutEvent(event);
    if (respondBlock) respondBlock(false);
}

}  // namespace facetta
