/*
 * Draws the confirmation sheet: a wrapped message above a centred pair of buttons, at a fixed
 * width. A factory registered at start-up creates the widget, and bind() then connects it to its
 * controller. From there texts flow from the controller into the setters, and clicks flow back as
 * agree() or disagree(). The height follows the message, which is measured again each time it is
 * set.
 */
#include "facetta/ConfirmationSheetWidget.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>

#include "facetta/BackgroundButtonCells.h"
#include "facetta/ContentRegistry.h"
#include "facetta/GradientViews.h"
#include "facetta/HoverButton.h"
#include "facetta/Palette.h"
#include "pantrel/FontService.h"

namespace facetta {
namespace {

constexpr int kSheetMargin = 24;
constexpr int kSheetButtonHeight = 36;

// The constant exists for its side effect: initializing it registers the widget factory under the
// controller's type name. The factory ignores its argument and returns a widget without a parent.
const bool kConfirmationSheetContentRegistered = [] {
    ContentRegistry::shared().add(std::string(kFrameworkBundleIdentifier),
                                  std::string(ConfirmationSheetViewController::kTypeName),
                                  [](QObject*) { return std::make_unique<ConfirmationSheetWidget>(); });
    return true;
}();

// Gives both buttons the same font, height and minimum width; the cell passed in makes the
// difference in look, and the button takes ownership of it.
HoverButton* makeSheetButton(QWidget* parent, std::unique_ptr<ButtonCell> cell) {
    auto* button = new HoverButton(parent, std::move(cell));
    button->setFont(pantrel::FontService::font(pantrel::FontService::Family::primary(),
                                               pantrel::FontService::Style::semibold, 14));
    button->setFixedHeight(kSheetButtonHeight);
    button->setMinimumWidth(110);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

}  // namespace

ConfirmationSheetWidget::ConfirmationSheetWidget(QWidget* parent) : ControllerWidget(parent) {
    setFixedWidth(kWidth);
    // The ground view fills the whole sheet through a layout without margins; the padding belongs
    // to the inner layout, so the background reaches the edges.
    auto* ground = new SheetView(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(ground);

    auto* layout = new QVBoxLayout(ground);
    layout->setContentsMargins(kSheetMargin, kSheetMargin, kSheetMargin, kSheetMargin);
    layout->setSpacing(20);
    messageField_ = new QLabel(ground);
    // Shows the message literally, even if it contains something that looks like markup.
    messageField_->setTextFormat(Qt::PlainText);
    messageField_->setWordWrap(true);
    messageField_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    messageField_->setFont(pantrel::FontService::font(pantrel::FontService::Family::primary(),
                                                      pantrel::FontService::Style::regular, 14));
    QPalette palette = messageField_->palette();
    palette.setColor(QPalette::WindowText, Palette::regularTextColor());
    messageField_->setPalette(palette);
    layout->addWidget(messageField_);

    auto disagreeCell = std::make_unique<ColorBackgroundButtonCell>();
    disagreeCell->applyStyle(ColorBackgroundButtonCell::Style::support);
    disagreeButton_ = makeSheetButton(ground, std::move(disagreeCell));
    auto agreeCell = std::make_unique<GradientBackgroundButtonCell>();
    agreeCell->applyStyle(GradientBackgroundButtonStyle::regularGreen);
    agreeButton_ = makeSheetButton(ground, std::move(agreeCell));
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(12);
    // The stretches at both ends keep the buttons centred, also when the disagree button is hidden
    // and the agree button stands alone.
    buttons->addStretch();
    buttons->addWidget(disagreeButton_);
    buttons->addWidget(agreeButton_);
    buttons->addStretch();
    layout->addLayout(buttons);

    // The controller is looked up at click time through a weak pointer, so a click before bind()
    // or after the controller is gone does nothing.
    QObject::connect(agreeButton_, &QAbstractButton::clicked, this, [this] {
        if (auto controller = controller_.lock()) controller->agree();
    });
    QObject::connect(disagreeButton_, &QAbstractButton::clicked, this, [this] {
        if (auto controller = controller_.lock()) controller->disagree();
    });
}

// A controller of another type leaves controller_ empty, so the buttons then do nothing. Otherwise
// the controller is given this view, which it keeps weakly, so these two links do not keep either
// side alive.
void ConfirmationSheetWidget::bind(std::shared_ptr<pantrel::ViewController> controller) {
    ControllerWidget::bind(controller);
    auto sheet = std::dynamic_pointer_cast<ConfirmationSheetViewController>(controller);
    controller_ = sheet;
    if (sheet) sheet->setView(lifetime_.view());
}

// A new text can wrap to a different number of lines, so the size is worked out again at once.
void ConfirmationSheetWidget::setMessage(const QString& message) {
    messageField_->setText(message);
    fit();
}

void ConfirmationSheetWidget::setAgreeTitle(const QString& title) { agreeButton_->setText(title); }

// Without a title the button is hidden, which leaves agreeing as the one button; an empty but
// present title still shows it.
void ConfirmationSheetWidget::setDisagreeTitle(const std::optional<QString>& title) {
    disagreeButton_->setText(title.value_or(QString()));
    disagreeButton_->setVisible(title.has_value());
}

// The field takes the height its text needs at the sheet's width, and the sheet follows.
void ConfirmationSheetWidget::fit() {
    // Takes off the left and right margins, 2 * 24 = 48 pixels; a sheet 400 wide would leave 352
    // for the text.
    const int textWidth = kWidth - 2 * kSheetMargin;
    // Qt reports -1 when a widget has no height for a width, so the result is held at 0 or more.
    messageField_->setFixedSize(textWidth, std::max(0, messageField_->heightForWidth(textWidth)));
    adjustSize();
    // When the sheet sits inside another window, that window must shrink or grow with it. A sheet
    // that is its own window was resized just above.
    if (window() != this) window()->adjustSize();
}

}  // namespace facetta
