#include "PaneParts.h"

#include <QLabel>
#include <QVBoxLayout>

#include "facetta/Checkbox.h"
#include "facetta/CustomPopUpButton.h"
#include "facetta/Palette.h"
#include "facetta/PopUpAdapter.h"
#include "pantrel/FontService.h"

namespace facetta::pane_parts {

namespace {

constexpr int kPaneMargin = 20;
constexpr int kPaneSpacing = 8;
constexpr int kPopUpHeight = 26;

QLabel* makeText(QWidget* parent, const QString& text, pantrel::FontService::Style style, double pixelSize,
                 const QColor& color) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(pantrel::FontService::font(pantrel::FontService::Family::primary(), style, pixelSize));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

}  // namespace

void paintGround(QWidget& pane) {
    QPalette palette = pane.palette();
    palette.setColor(QPalette::Window, Palette::regularBlockColor());
    palette.setColor(QPalette::Base, Palette::regularBlockColor());
    pane.setPalette(palette);
    pane.setAutoFillBackground(true);
}

QVBoxLayout* makeColumn(QWidget& pane) {
    auto* column = new QVBoxLayout(&pane);
    column->setContentsMargins(kPaneMargin, kPaneMargin, kPaneMargin, kPaneMargin);
    column->setSpacing(kPaneSpacing);
    return column;
}

QLabel* makeTitle(QWidget* parent, const QString& text) {
    return makeText(parent, text, pantrel::FontService::Style::bold, 18, Palette::regularTextColor());
}

QLabel* makeCaption(QWidget* parent, const QString& text) {
    return makeText(parent, text, pantrel::FontService::Style::semibold, 13, Palette::regularTextColor());
}

QLabel* makeDescription(QWidget* parent, const QString& text) {
    return makeText(parent, text, pantrel::FontService::Style::regular, 12, Palette::secondaryTextColor());
}

Checkbox* makeCheck(QWidget* parent, const QString& title) {
    auto* check = new Checkbox(parent);
    check->setStyle(Checkbox::Style::regularCheckbox);
    check->setText(title);
    check->setFont(pantrel::FontService::font(pantrel::FontService::Family::primary(),
                                              pantrel::FontService::Style::semibold, 14));
    return check;
}

CustomPopUpButton* makePopUp(QWidget* parent) {
    auto* popUp = new CustomPopUpButton(parent);
    popUp->cell().defaultColorize();
    popUp->setFixedHeight(kPopUpHeight);
    popUp->setFont(pantrel::FontService::font(pantrel::FontService::Family::primary(),
                                              pantrel::FontService::Style::regular, 13));
    return popUp;
}

std::unique_ptr<PopUpAdapter> addCaptionedPopUp(QWidget& pane, QVBoxLayout& column, const QString& caption) {
    column.addWidget(makeCaption(&pane, caption));
    auto* button = makePopUp(&pane);
    column.addWidget(button);
    return std::make_unique<PopUpAdapter>(*button);
}

}  // namespace facetta::pane_parts
