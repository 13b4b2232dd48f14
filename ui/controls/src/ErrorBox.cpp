/*
 * Shows an error message in a coloured box, using content loaded by the base class. customInit
 * prepares the colours and the label; the text is read and set through textField(), which stops
 * the program if the label is not connected.
 */
#include "facetta/ErrorBox.h"

#include "facetta/Palette.h"
#include "platform/error/Fatal.h"

namespace facetta {

ErrorBox::ErrorBox(Construction construction, QWidget* parent) : CustomContentView(construction, parent) {}

void ErrorBox::customInit() {
    // Has to come first: it loads the content, and the outlets are checked right after it.
    CustomContentView::customInit();
    if (!errorBox) platform::fatal("ErrorBox: outlet errorBox is not connected");
    errorBox->setFillColor(Palette::applicationErrorColor());
    QLabel& field = textField();
    // A message may carry outside text (an address, a server's words).
    field.setTextFormat(Qt::PlainText);
    QPalette palette = field.palette();
    palette.setColor(QPalette::WindowText, Palette::regularTextColor());
    field.setPalette(palette);
}

QLabel& ErrorBox::textField() const {
    if (!errorTextField) platform::fatal("ErrorBox: outlet errorTextField is not connected");
    return *errorTextField;
}

QString ErrorBox::error() const { return textField().text(); }

void ErrorBox::setError(const QString& error) { textField().setText(error); }

}  // namespace facetta
