/*
 * Makes the shared pieces of the preference panes: ground, column, texts, check boxes and pop-ups,
 * each with its fonts, colours and spacing fixed here. The three kinds of text go through one
 * helper that also sets their disabled colour. Widgets are given a Qt parent, which owns them, so
 * callers hold plain pointers; only the adapter from addCaptionedPopUp belongs to the caller.
 */
#include "PaneParts.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

#include "facetta/Checkbox.h"
#include "facetta/CustomPopUpButton.h"
#include "facetta/Palette.h"
#include "facetta/PopUpAdapter.h"
#include "pantrel/FontService.h"
#include "pantrel/LocalizationAdapter.h"

namespace facetta::pane_parts {

namespace {

constexpr int kPaneMargin = 20;
constexpr int kPaneSpacing = 8;
constexpr int kPopUpHeight = 26;

QLabel* makeText(QWidget* parent, const QString& text, pantrel::FontService::Style style, double pixelSize,
                 const QColor& color) {
    auto* label = new QLabel(text, parent);
    // Keeps QLabel from guessing at rich text, so markup characters in a text appear as written.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(pantrel::readingSideAlignment() | Qt::AlignVCenter);
    label->setFont(pantrel::FontService::font(pantrel::FontService::Family::primary(), style, pixelSize));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    // Disabled, a text dims as a control's title does: its colour at half its alpha.
    QColor dimmed = color;
    // Relative to the colour's own alpha: 1.0 becomes 0.5 and 0.8 becomes 0.4.
    dimmed.setAlphaF(color.alphaF() * 0.5f);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, dimmed);
    label->setPalette(palette);
    return label;
}

// Keeps a widget enabled exactly while another is.
class EnabledFollower : public QObject {
public:
    // The follower owns this object, so the reference lives as long as it is needed. Qt drops the
    // filter when either side is destroyed. The first state is copied here, as no event announces
    // it.
    EnabledFollower(QWidget& follower, QWidget& leader) : QObject(&follower), follower_(follower) {
        leader.installEventFilter(this);
        follower_.setEnabled(leader.isEnabled());
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        // EnabledChange arrives after the state has changed, also when a parent widget caused it,
        // so isEnabled already gives the new value.
        if (event->type() == QEvent::EnabledChange)
            follower_.setEnabled(static_cast<QWidget*>(watched)->isEnabled());
        // The event is only observed; returning true would keep it from the leader.
        return false;
    }

private:
    QWidget& follower_;
};

}  // namespace

void paintGround(QWidget& pane) {
    QPalette palette = pane.palette();
    palette.setColor(QPalette::Window, Palette::regularBlockColor());
    palette.setColor(QPalette::Base, Palette::regularBlockColor());
    pane.setPalette(palette);
    // A child widget does not fill its background by default, so the palette alone would not show.
    pane.setAutoFillBackground(true);
}

QVBoxLayout* makeColumn(QWidget& pane) {
    // The layout installs itself on the pane and is owned by it, so the pane must not have a
    // layout yet.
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

QLabel* makeDescription(QWidget* parent, const QString& text, Checkbox& describing) {
    auto* label = makeDescription(parent, text);
    // Not a leak: the label takes ownership.
    new EnabledFollower(*label, describing);
    return label;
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
    // The adapter refers to the button without owning it, so it must not be used once the pane has
    // deleted the button.
    return std::make_unique<PopUpAdapter>(*button);
}

}  // namespace facetta::pane_parts
