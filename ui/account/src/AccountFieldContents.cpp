// The contents of the account fields and the error box, registered when the library loads: a
// field is 300 × 56, its text on a white line that turns red with the accent, its title resting
// over the text until it rises above it.
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedLayout>
#include <QStyle>

#include "facetta/Box.h"
#include "facetta/ContentRegistry.h"
#include "facetta/CursorColorTextField.h"
#include "facetta/ErrorBox.h"
#include "facetta/FrameworkBundle.h"
#include "facetta/HoverButton.h"
#include "facetta/TextFieldView.h"
#include "pantrel/FontService.h"

namespace facetta {
namespace {

constexpr int kFieldWidth = 300;
constexpr int kFieldHeight = 56;
const QRect kFieldTextFrame(0, 22, kFieldWidth, 28);

QRect leadingFrame(const QRect& frame) {
    return QStyle::visualRect(QGuiApplication::layoutDirection(), QRect(0, 0, kFieldWidth, kFieldHeight),
                              frame);
}

QFont fieldFont(double pixelSize) {
    return pantrel::FontService::font(pantrel::FontService::Family::primary(),
                                      pantrel::FontService::Style::regular, pixelSize);
}

void makeTransparent(QLineEdit& field) {
    field.setFrame(false);
    field.setFont(fieldFont(16));
    QPalette palette = field.palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    field.setPalette(palette);
}

// The parts both fields share: the line, the title at rest over the text.
std::unique_ptr<QWidget> fieldContent(TitledTextFieldView& view) {
    auto content = std::make_unique<QWidget>();
    content->setFixedSize(kFieldWidth, kFieldHeight);
    auto* line = new Box(content.get());
    line->setGeometry(0, kFieldHeight - 4, kFieldWidth, 2);
    view.box = line;
    auto* title = new QLabel(content.get());
    title->setTextFormat(Qt::PlainText);
    title->setFont(fieldFont(12));
    title->setGeometry(kFieldTextFrame.adjusted(0, 6, 0, -6));
    view.title = title;
    return content;
}

const bool kAccountFieldContentsRegistered = [] {
    const std::string bundle(kFrameworkBundleIdentifier);
    ContentRegistry::shared().add(bundle, std::string(TextFieldView::kTypeName), [](QObject* owner) {
        auto& view = dynamic_cast<TitledTextFieldView&>(*owner);
        auto content = fieldContent(view);
        auto* field = new CursorColorTextField(content.get());
        makeTransparent(*field);
        field->setGeometry(kFieldTextFrame);
        view.textField = field;
        view.title->raise();
        return std::unique_ptr<QObject>(content.release());
    });
    ContentRegistry::shared().add(bundle, std::string(SecureTextFieldView::kTypeName), [](QObject* owner) {
        auto& view = dynamic_cast<SecureTextFieldView&>(*owner);
        auto content = fieldContent(view);
        auto* fields = new QWidget(content.get());
        fields->setGeometry(leadingFrame(kFieldTextFrame.adjusted(0, 0, -32, 0)));
        auto* stack = new QStackedLayout(fields);
        auto* secure = new SecureCursorColorTextField;
        auto* plain = new CursorColorTextField;
        makeTransparent(*secure);
        makeTransparent(*plain);
        stack->addWidget(secure);
        stack->addWidget(plain);
        // Placed now: the view lines its title up with the field as it takes the content.
        stack->setGeometry(fields->rect());
        auto* eye = new HoverButton(content.get());
        eye->setGeometry(leadingFrame(QRect(kFieldWidth - 26, kFieldTextFrame.y() + 3, 22, 22)));
        eye->setCursor(Qt::PointingHandCursor);
        // A click on the eye leaves the focus in the field, which the swap then hands on with the
        // caret: typing goes on where it was.
        eye->setFocusPolicy(Qt::NoFocus);
        view.textField = secure;
        view.secureTextField = secure;
        view.unsecureTextField = plain;
        view.fieldStack = stack;
        view.eyeButton = eye;
        view.title->raise();
        return std::unique_ptr<QObject>(content.release());
    });
    ContentRegistry::shared().add(bundle, std::string(ErrorBox::kTypeName), [](QObject* owner) {
        auto& view = dynamic_cast<ErrorBox&>(*owner);
        auto content = std::make_unique<QWidget>();
        content->setFixedWidth(kFieldWidth);
        auto* layout = new QHBoxLayout(content.get());
        layout->setContentsMargins(0, 0, 0, 0);
        auto* box = new Box(content.get());
        box->setCornerRadius(6);
        layout->addWidget(box);
        auto* boxLayout = new QHBoxLayout(box);
        boxLayout->setContentsMargins(12, 8, 12, 8);
        auto* text = new QLabel(box);
        text->setWordWrap(true);
        text->setAlignment(Qt::AlignCenter);
        text->setFont(fieldFont(13));
        boxLayout->addWidget(text);
        view.errorBox = box;
        view.errorTextField = text;
        return std::unique_ptr<QObject>(content.release());
    });
    return true;
}();

}  // namespace
}  // namespace facetta
