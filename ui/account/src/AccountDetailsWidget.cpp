/*
 * Lays out the account block in code and joins it to its controller. `bind` hands the widget to
 * the controller as its view; from then on texts come in through `setTitles` and `setEmail`, and
 * clicks go out to `signOut` and `manage`. The constructor leaves the labels and buttons without
 * text, so nothing readable shows until the controller has sent it.
 */
#include "facetta/AccountDetailsWidget.h"

#include <QLabel>
#include <QVBoxLayout>

#include "facetta/Box.h"
#include "facetta/ContentRegistry.h"
#include "facetta/FrameworkBundle.h"
#include "facetta/GradientSeparator.h"
#include "facetta/HoverButton.h"
#include "facetta/Palette.h"
#include "pantrel/FontService.h"

namespace facetta {
namespace {

// The key is the controller's type name, not the widget's, so the content is found from the
// controller it belongs to.
const bool kAccountDetailsWidgetRegistered = [] {
    ContentRegistry::shared().add(std::string(kFrameworkBundleIdentifier),
                                  std::string(AccountDetailsViewController::kTypeName),
                                  [](QObject*) { return std::make_unique<AccountDetailsWidget>(); });
    return true;
}();

QFont accountFont(pantrel::FontService::Style style, double pixelSize) {
    return pantrel::FontService::font(pantrel::FontService::Family::primary(), style, pixelSize);
}

QLabel* makeAccountLabel(QWidget* parent, pantrel::FontService::Style style) {
    auto* label = new QLabel(parent);
    // The address is the user's own text.
    label->setTextFormat(Qt::PlainText);
    label->setFont(accountFont(style, 14));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Palette::regularTextColor());
    label->setPalette(palette);
    return label;
}

HoverButton* makeAccountButton(QWidget* parent, pantrel::FontService::Style style, Qt::Alignment alignment) {
    auto* button = new HoverButton(parent);
    button->cell().font = accountFont(style, 13);
    button->cell().titleAttributes.foregroundColor = Palette::regularTextColor();
    button->cell().alignment = alignment | Qt::AlignVCenter;
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedHeight(24);
    return button;
}

}  // namespace

AccountDetailsWidget::AccountDetailsWidget(QWidget* parent) : ControllerWidget(parent) {
    // The height is shared out by hand: 152 less the margins of 10 and 4 leaves 138, the five gaps
    // of 8 between six rows take 40, and the three one-pixel lines and the 24-pixel manage button
    // take 27. That leaves 71 for the box and the account heading, so another row or a larger font
    // has to fit in there or the fixed size must grow.
    setFixedSize(280, 152);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 10, 0, 4);
    layout->setSpacing(8);

    backgroundBox = new Box(this);
    backgroundBox->setCornerRadius(6);
    backgroundBox->setBorderWidth(1);
    backgroundBox->setBorderColor(Palette::secondaryBorderColor());
    backgroundBox->setFillColor(Palette::regularBlockColor());
    auto* boxLayout = new QVBoxLayout(backgroundBox);
    boxLayout->setContentsMargins(12, 6, 12, 4);
    boxLayout->setSpacing(0);
    emailField = makeAccountLabel(backgroundBox, pantrel::FontService::Style::semibold);
    signOutButton = makeAccountButton(backgroundBox, pantrel::FontService::Style::regular, Qt::AlignLeft);
    boxLayout->addWidget(emailField);
    boxLayout->addWidget(signOutButton);
    // The outer layout has no side margins, so that the gradient separators span all 280 pixels.
    // The box therefore gets its inset from a row of its own: 280 - 2 × 10 = 260 wide.
    auto* boxRow = new QHBoxLayout;
    boxRow->setContentsMargins(10, 0, 10, 0);
    boxRow->addWidget(backgroundBox);
    layout->addLayout(boxRow);

    topSeparator = CustomContentView::create<GradientSeparator>(this);
    topSeparator->setFixedHeight(1);
    layout->addWidget(topSeparator);

    accountLabel = makeAccountLabel(this, pantrel::FontService::Style::regular);
    accountLabel->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    layout->addWidget(accountLabel);
    accountSeparator = new Box(this);
    accountSeparator->setFixedHeight(1);
    accountSeparator->setFillColor(Palette::secondaryBorderColor());
    auto* separatorRow = new QHBoxLayout;
    separatorRow->setContentsMargins(40, 0, 40, 0);
    separatorRow->addWidget(accountSeparator);
    layout->addLayout(separatorRow);
    manageButton = makeAccountButton(this, pantrel::FontService::Style::semibold, Qt::AlignHCenter);
    layout->addWidget(manageButton);

    bottomSeparator = CustomContentView::create<GradientSeparator>(this);
    bottomSeparator->setFixedHeight(1);
    layout->addWidget(bottomSeparator);
    topSeparator->setup(Palette::secondaryBorderColor());
    bottomSeparator->setup(Palette::secondaryBorderColor());

    // `controller_` is read at the click, not captured, so a later `bind` takes effect without
    // reconnecting, and a click before any `bind` does nothing.
    connect(signOutButton, &QAbstractButton::clicked, this, [this] {
        if (controller_) controller_->signOut();
    });
    connect(manageButton, &QAbstractButton::clicked, this, [this] {
        if (controller_) controller_->manage();
    });
}

// A controller of another type makes the cast null: the buttons then do nothing and no view is
// set. The widget keeps its controller alive while the controller only locks the view when needed,
// so the two don't hold each other in a cycle.
void AccountDetailsWidget::bind(std::shared_ptr<pantrel::ViewController> controller) {
    ControllerWidget::bind(controller);
    controller_ = std::dynamic_pointer_cast<AccountDetailsViewController>(controller);
    if (controller_) controller_->setView(lifetime_.view());
}

void AccountDetailsWidget::setTitles(const QString& signOut, const QString& accountHeading,
                                     const QString& manage) {
    signOutButton->setText(signOut);
    accountLabel->setText(accountHeading);
    manageButton->setText(manage);
}

// Qt swaps a plain AlignRight to the left in right-to-left layouts, which is where this is called;
// AlignAbsolute keeps it on the physical right. The cell's field is set directly, so the repaint
// is requested here.
void AccountDetailsWidget::alignSignOutRight() {
    signOutButton->cell().alignment = Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter;
    signOutButton->update();
}

void AccountDetailsWidget::setEmail(const QString& email) { emailField->setText(email); }

}  // namespace facetta
