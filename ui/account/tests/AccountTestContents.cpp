/*
 * Builds the widget trees for three facetta controls by hand and puts them in the shared
 * ContentRegistry while a ScopedFieldContents lives. A builder receives the control as owner, lays
 * out children at fixed places in a bare QWidget, stores pointers to them in the owner and returns
 * the root, which owns the children through Qt's parent links. The owner has to be of the class
 * the content is meant for.
 */
#include "AccountTestContents.h"

#include <QGuiApplication>
#include <QLabel>
#include <QStackedLayout>
#include <QStyle>

#include "facetta/Box.h"
#include "facetta/ContentRegistry.h"
#include "facetta/CursorColorTextField.h"
#include "facetta/ErrorBox.h"
#include "facetta/HoverButton.h"
#include "facetta/TextFieldView.h"

namespace account_test {
namespace {

// Takes away the frame and the base colour, so whatever lies behind the field shows through.
void clearGround(QLineEdit& field) {
    field.setFrame(false);
    QPalette palette = field.palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    field.setPalette(palette);
}

// Mirrors a rectangle within the 240 wide content when the layout runs right to left: x 16 with
// width 120 becomes 240 - 16 - 120 = 104. The direction is read once, at building time.
QRect leading(const QRect& rect) {
    return QStyle::visualRect(QGuiApplication::layoutDirection(), QRect(0, 0, 240, 80), rect);
}

// A child of the content, not of the box. It must be made after the box, since later siblings lie
// on top and the two overlap.
QLabel* titleLabel(QWidget& content) {
    auto* title = new QLabel(&content);
    title->setTextFormat(Qt::PlainText);
    title->setGeometry(leading(QRect(16, 40, 120, 16)));
    return title;
}

facetta::Box* fieldBox(QWidget& content) {
    auto* box = new facetta::Box(&content);
    box->setGeometry(0, 30, 240, 40);
    box->setCornerRadius(6);
    return box;
}

}  // namespace

std::unique_ptr<QObject> textFieldContent(QObject* owner) {
    auto* view = dynamic_cast<facetta::TextFieldView*>(owner);
    auto content = std::make_unique<QWidget>();
    auto* box = fieldBox(*content);
    auto* field = new facetta::CursorColorTextField(box);
    // 8 is left free on each side (240 - 2 × 8 = 224), so this place needs no mirroring.
    field->setGeometry(8, 8, 224, 24);
    clearGround(*field);
    view->box = box;
    view->textField = field;
    view->title = titleLabel(*content);
    return content;
}

std::unique_ptr<QObject> secureFieldContent(QObject* owner) {
    auto* view = dynamic_cast<facetta::SecureTextFieldView*>(owner);
    auto content = std::make_unique<QWidget>();
    auto* box = fieldBox(*content);
    auto* fields = new QWidget(box);
    // Ends at 204, 6 before the eye at 210. Mirrored, the eye takes 10 to 30 and the fields start
    // at 36, which keeps the gap.
    fields->setGeometry(leading(QRect(8, 8, 196, 24)));
    auto* stack = new QStackedLayout(fields);
    // Made without a parent; addWidget() below gives both to the widget that holds the stack.
    auto* secure = new facetta::SecureCursorColorTextField;
    auto* plain = new facetta::CursorColorTextField;
    clearGround(*secure);
    clearGround(*plain);
    // Added first, so it is the current page, in line with textField pointing to it below.
    stack->addWidget(secure);
    stack->addWidget(plain);
    // Placed now: the view lines its title up with the field as it takes the content.
    stack->setGeometry(fields->rect());
    auto* eye = new facetta::HoverButton(box);
    eye->setGeometry(leading(QRect(210, 10, 20, 20)));
    view->box = box;
    view->textField = secure;
    view->title = titleLabel(*content);
    view->secureTextField = secure;
    view->unsecureTextField = plain;
    view->fieldStack = stack;
    view->eyeButton = eye;
    return content;
}

std::unique_ptr<QObject> errorBoxContent(QObject* owner) {
    auto* view = dynamic_cast<facetta::ErrorBox*>(owner);
    auto content = std::make_unique<QWidget>();
    auto* box = new facetta::Box(content.get());
    box->setGeometry(0, 0, 240, 32);
    auto* text = new QLabel(box);
    text->setGeometry(10, 6, 220, 20);
    view->errorBox = box;
    view->errorTextField = text;
    return content;
}

namespace {

// Must name the same contents as the add and remove calls below, or a library content would not
// come back.
constexpr const char* kScopedContentNames[] = {"ErrorBox", "TextFieldView", "SecureTextFieldView"};

}  // namespace

// The library's own contents stand aside for the scope and come back after it.
ScopedFieldContents::ScopedFieldContents() {
    for (const char* name : kScopedContentNames) {
        // Looked up before the adds, while the name still leads to the earlier content. A name
        // without one is skipped and stays unregistered after the scope.
        if (auto nib = facetta::ContentRegistry::shared().find(kFacetta, name))
            saved_.push_back(std::move(*nib));
    }
    facetta::ContentRegistry::shared().add(kFacetta, "ErrorBox", errorBoxContent);
    facetta::ContentRegistry::shared().add(kFacetta, "TextFieldView", textFieldContent);
    facetta::ContentRegistry::shared().add(kFacetta, "SecureTextFieldView", secureFieldContent);
}

ScopedFieldContents::~ScopedFieldContents() {
    // The test contents go first, so that putting the saved ones back does not meet an entry of
    // the same name.
    facetta::ContentRegistry::shared().remove(kFacetta, "ErrorBox");
    facetta::ContentRegistry::shared().remove(kFacetta, "TextFieldView");
    facetta::ContentRegistry::shared().remove(kFacetta, "SecureTextFieldView");
    for (const facetta::Nib& nib : saved_)
        facetta::ContentRegistry::shared().add(kFacetta, nib.name, nib.builder);
}

}  // namespace account_test
