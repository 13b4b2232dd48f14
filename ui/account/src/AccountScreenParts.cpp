/*
 * Builds the common look of the account screens: a fixed-width column centred on a gradient page,
 * and factory functions for the labels, buttons and fields that go into it. Pages derive from
 * AuthorizationPage, create their parts with the account_parts functions and add them to the
 * column in their own order. Fonts, colours and heights are thus settled here, and a page only
 * changes what differs. The factories hand out raw pointers and pass the given parent on, so the
 * caller does not delete what it gets.
 */
#include "facetta/AccountScreenParts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

#include "facetta/BackgroundButtonCells.h"
#include "facetta/ButtonCells.h"
#include "facetta/ErrorBox.h"
#include "facetta/HoverButton.h"
#include "facetta/Images.h"
#include "facetta/Palette.h"
#include "facetta/TextFieldView.h"
#include "facetta/Theme.h"
#include "pantrel/Geometry.h"

namespace facetta {

AuthorizationPage::AuthorizationPage(QWidget* parent) : ControllerWidget(parent) {
    resize(370, 575);
    auto* outer = new QHBoxLayout(this);
    // The left and right margins are zero because the two stretches below centre the column
    // whatever the window's width.
    outer->setContentsMargins(0, 36, 0, 28);
    // Created without a parent: holder takes ownership in setLayout().
    column_ = new QVBoxLayout;
    column_->setSpacing(12);
    auto* holder = new QWidget(this);
    holder->setFixedWidth(account_parts::kColumnWidth);
    holder->setLayout(column_);
    column_->setContentsMargins(0, 0, 0, 0);
    outer->addStretch();
    outer->addWidget(holder);
    outer->addStretch();
}

void AuthorizationPage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Built anew on each paint from the current height, so the end colour stays on the bottom edge
    // after a resize.
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, Palette::applicationBackgroundStartColor());
    gradient.setColorAt(1, Palette::applicationBackgroundEndColor());
    painter.fillRect(rect(), gradient);
}

namespace account_parts {

QLabel* label(QWidget* parent, pantrel::FontService::Style style, double pixelSize, bool secondary,
              Qt::Alignment alignment) {
    auto* text = new QLabel(parent);
    // Without this QLabel guesses the format, and a text that looks like markup would be rendered
    // as rich text.
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    // Vertical centring is added to whatever the caller asks for, so a caller that wants text at
    // the top has to set the alignment again afterwards.
    text->setAlignment(alignment | Qt::AlignVCenter);
    text->setFont(pantrel::FontService::font(pantrel::FontService::Family::primary(), style, pixelSize));
    QPalette palette = text->palette();
    palette.setColor(QPalette::WindowText,
                     secondary ? Palette::secondaryTextColor() : Palette::regularTextColor());
    text->setPalette(palette);
    return text;
}

HoverButton* actionButton(QWidget* parent) {
    auto cell = std::make_unique<GradientBackgroundButtonCell>();
    auto* button = new HoverButton(parent, std::move(cell));
    // The cell now belongs to the button, so its style and font are set through the button and not
    // through the moved pointer.
    button->cellAs<GradientBackgroundButtonCell>()->applyStyle(GradientBackgroundButtonStyle::regularGreen);
    button->cell().font = pantrel::FontService::font(pantrel::FontService::Family::primary(),
                                                     pantrel::FontService::Style::semibold, 15);
    button->setFixedHeight(44);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

HoverButton* linkButton(QWidget* parent, bool underlined, double pixelSize) {
    // White text that fades when the link is disabled and dims, still readable, under the pointer.
    auto cell = std::make_unique<AttributedTextButtonCell>();
    cell->setupTextStyle(underlined ? AttributedTextButtonStyle::regularTextColorLink
                                    : AttributedTextButtonStyle::regularTextColor);
    auto* button = new HoverButton(parent, std::move(cell));
    button->cell().font = pantrel::FontService::font(pantrel::FontService::Family::primary(),
                                                     pantrel::FontService::Style::semibold, pixelSize);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// Centres a text and its link as one group between two stretches. The returned layout has no
// parent until the caller adds it to a column.
QBoxLayout* linkLine(QLabel* text, HoverButton* link) {
    auto* line = new QHBoxLayout;
    line->setSpacing(6);
    // label() turns wrapping on; between two stretches a wrapping label could be squeezed into
    // several lines.
    text->setWordWrap(false);
    line->addStretch();
    line->addWidget(text);
    line->addWidget(link);
    line->addStretch();
    return line;
}

void colorField(TitledTextFieldView& field) {
    field.placaholderColor = Palette::supportButtonColor();
    // The error red, even opaque, all but vanishes on the window's blue: its pale tint reads there
    // and still says "wrong" beside the red underline.
    field.accentedPlaceholderColor = pantrel::highlight(Palette::applicationErrorColor(), 0.7);
    field.accentedBorderColor = Palette::applicationErrorColor();
    field.setBorderColor(Palette::regularTextColor());
}

TextFieldView* emailField(QWidget* parent) {
    auto* field = CustomContentView::create<TextFieldView>(parent);
    colorField(*field);
    return field;
}

SecureTextFieldView* passwordField(QWidget* parent) {
    auto* field = CustomContentView::create<SecureTextFieldView>(parent);
    colorField(*field);
    field->setupEyeImages(Images::named(ImageName::openEye), Images::named(ImageName::eye));
    return field;
}

ErrorBox* errorBox(QWidget* parent) { return CustomContentView::create<ErrorBox>(parent); }

}  // namespace account_parts
}  // namespace facetta
