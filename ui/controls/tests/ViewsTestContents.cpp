/*
 * Builds by hand the widget trees that four views use as their contents. Each function casts the
 * owner to its view, hangs boxes, labels and fields under one new root widget, points the view's
 * outlets at them and returns the root to the caller, who owns it. The outlets refer to children
 * of that root and so are good only while it lives. The owner must be of the view type that the
 * function expects.
 */
#include "ViewsTestContents.h"

#include <QGuiApplication>
#include <QLabel>
#include <QStyle>

#include "facetta/ApplicationMenuTooltipView.h"
#include "facetta/Box.h"
#include "facetta/CursorColorTextField.h"
#include "facetta/ErrorBox.h"
#include "facetta/LayoutConstraint.h"
#include "facetta/SearchView.h"
#include "facetta/TitledTextFieldView.h"

namespace views_test {
namespace {

// Fields lie on their boxes, as the screens build them.
void clearGround(QLineEdit& field) {
    field.setFrame(false);
    QPalette palette = field.palette();
    // A line edit paints its ground with the Base role; making it transparent lets the box show
    // through, while the text keeps its colour.
    palette.setColor(QPalette::Base, Qt::transparent);
    field.setPalette(palette);
}

}  // namespace

std::unique_ptr<QObject> titledFieldContent(QObject* owner) {
    auto* view = dynamic_cast<facetta::TitledTextFieldView*>(owner);
    auto content = std::make_unique<QWidget>();
    auto* box = new facetta::Box(content.get());
    box->setGeometry(0, 30, 240, 40);
    box->setCornerRadius(6);
    auto* field = new facetta::CursorColorTextField(box);
    field->setGeometry(8, 8, 224, 24);
    clearGround(*field);
    // The title spans y 40 to 56, within the field's 38 to 62. Mirroring in the width of 240 turns
    // x 16 into 240 - 16 - 120 = 104. The direction is read once, here, so it must be set before
    // the content is built.
    auto* title = new QLabel(content.get());
    title->setTextFormat(Qt::PlainText);
    // The title rests over the field's text, at its leading side.
    title->setGeometry(QStyle::visualRect(QGuiApplication::layoutDirection(), QRect(0, 0, 240, 80), QRect(16, 40, 120, 16)));
    view->box = box;
    view->textField = field;
    view->title = title;
    return content;
}

std::unique_ptr<QObject> searchContent(QObject* owner) {
    auto* view = static_cast<facetta::SearchView*>(owner);
    auto content = std::make_unique<QWidget>();
    auto* search = new facetta::Box(content.get());
    search->setGeometry(0, 0, 200, 40);
    auto* box = new facetta::Box(search);
    box->setGeometry(4, 4, 192, 32);
    box->setBorderWidth(1);
    // Half the height of 32, which makes the ends round.
    box->setCornerRadius(16);
    auto* image = new QLabel(box);
    image->setGeometry(6, 8, 16, 16);
    auto* field = new facetta::SearchTextField(box);
    // Positions are relative to the parent box: 28 here is 32 in the view, and leaves 6 after the
    // image, which ends at 22.
    field->setGeometry(28, 4, 160, 24);
    clearGround(*field);
    view->searchBox = search;
    view->textFieldBox = box;
    view->imageView = image;
    view->searchTextField = field;
    return content;
}

std::unique_ptr<QObject> errorBoxContent(QObject* owner, bool withText) {
    auto* view = static_cast<facetta::ErrorBox*>(owner);
    auto content = std::make_unique<QWidget>();
    auto* box = new facetta::Box(content.get());
    box->setGeometry(0, 0, 240, 32);
    box->setCornerRadius(4);
    view->errorBox = box;
    // Without text the view's errorTextField outlet is left untouched.
    if (withText) {
        auto* text = new QLabel(box);
        text->setGeometry(10, 6, 220, 20);
        view->errorTextField = text;
    }
    return content;
}

std::unique_ptr<QObject> tooltipContent(QObject* owner) {
    auto* view = static_cast<facetta::ApplicationMenuTooltipView*>(owner);
    auto content = std::make_unique<QWidget>();
    auto* box = new facetta::Box(content.get());
    box->setGeometry(0, 0, 150, 30);
    auto* text = new QLabel(QStringLiteral("Settings"), box);
    text->setTextFormat(Qt::PlainText);
    auto* shift = new facetta::LayoutConstraint(30, content.get());
    // The label follows the constant: 30 puts it at x 36, 0 at x 6.
    shift->apply = [text](qreal constant) { text->setGeometry(static_cast<int>(constant) + 6, 5, 100, 20); };
    // The constructor was given 30 before there was an apply function, so the value is set again
    // now that there is one.
    shift->setConstant(30);
    view->box = box;
    view->tooltipField = text;
    view->leadingShift = shift;
    return content;
}

}  // namespace views_test
