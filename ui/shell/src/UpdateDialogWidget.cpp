/*
 * Draws the one dialog that serves as update offer, up-to-date notice and error notice. All
 * buttons are made up front, and present() swaps the texts, shows the set that fits the kind and
 * resizes the window. Clicks go to the controller, which calls dismiss() and answers the updater;
 * closing by other means passes through reject() and is reported as a close. The two ways out must
 * stay apart, or a click would be answered twice.
 */
#include "facetta/UpdateDialogWidget.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

#include "facetta/BackgroundButtonCells.h"
#include "facetta/HoverButton.h"
#include "facetta/Images.h"
#include "facetta/Localized.h"
#include "facetta/Palette.h"
#include "pantrel/FontService.h"
#include "platform/dispatch/MainLoop.h"

namespace facetta {
namespace {

constexpr int kUpdateDialogWidth = 440;
constexpr int kUpdateIconSize = 48;
constexpr int kButtonHeight = 30;
constexpr int kButtonPadding = 32;  // beside a button's title, both sides together

using Style = pantrel::FontService::Style;

QFont interfaceFont(Style style, double pixelSize) {
    return pantrel::FontService::font(pantrel::FontService::Family::primary(), style, pixelSize);
}

QLabel* whiteLabel(QWidget* parent, Style style, double pixelSize) {
    auto* label = new QLabel(parent);
    label->setWordWrap(true);
    // Plain text keeps Qt from reading markup into a message, such as an error description that
    // contains angle brackets.
    label->setTextFormat(Qt::PlainText);
    label->setFont(interfaceFont(style, pixelSize));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Palette::regularTextColor());
    label->setPalette(palette);
    return label;
}

// The green action button of the screens, or the white-outlined one beside it.
HoverButton* dialogButton(QWidget* parent, const QString& title, bool primary) {
    // Held by its base type so that both branches can hand their cell to the same button, which
    // takes ownership.
    std::unique_ptr<AttributedTextButtonCell> cell;
    if (primary) {
        auto green = std::make_unique<GradientBackgroundButtonCell>();
        // The style is applied while the pointer still has the concrete cell type.
        green->applyStyle(GradientBackgroundButtonStyle::regularGreen);
        cell = std::move(green);
    } else {
        auto outlined = std::make_unique<ColorBackgroundButtonCell>();
        outlined->applyStyle(ColorBackgroundButtonCell::Style::accountManage);
        cell = std::move(outlined);
    }
    auto* button = new HoverButton(parent, std::move(cell));
    button->cell().font = interfaceFont(Style::semibold, 13);
    button->setText(title);
    button->setFixedHeight(kButtonHeight);
    // Font and title are set first so that the size hint can take them into account. A hint 60
    // wide gives a minimum of 92.
    button->setMinimumWidth(button->sizeHint().width() + kButtonPadding);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

}  // namespace

UpdateDialogWidget::UpdateDialogWidget(std::shared_ptr<UpdateDialogController> controller, QWidget* parent)
    : QDialog(parent), controller_(std::move(controller)) {
    icon_ = new QLabel(this);
    icon_->setFixedSize(kUpdateIconSize, kUpdateIconSize);
    // Scales a pixmap of whatever size to the fixed 48 by 48 square.
    icon_->setScaledContents(true);
    title_ = whiteLabel(this, Style::bold, 15);
    message_ = whiteLabel(this, Style::regular, 13);

    install_ = dialogButton(this, localized("update.install"), true);
    later_ = dialogButton(this, localized("update.later"), false);
    skip_ = dialogButton(this, localized("update.skip"), false);
    done_ = dialogButton(this, localized("update.done"), true);
    connect(install_, &QAbstractButton::clicked, this, [this] { controller_->didClickInstall(); });
    connect(skip_, &QAbstractButton::clicked, this, [this] { controller_->didClickSkip(); });
    connect(later_, &QAbstractButton::clicked, this, [this] { controller_->didClickLater(); });
    connect(done_, &QAbstractButton::clicked, this, [this] { controller_->didClickDone(); });
    // Skipping apart on the leading side; the answers a person expects on the trailing one.
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addWidget(skip_);
    // The stretch takes up the spare width and so pushes the buttons after it to the trailing
    // edge.
    buttons->addStretch(1);
    buttons->addWidget(later_);
    buttons->addWidget(install_);
    // Install and Done can share the trailing place because present() never shows both.
    buttons->addWidget(done_);

    auto* texts = new QVBoxLayout;
    texts->addWidget(title_);
    texts->addWidget(message_);
    texts->addStretch();
    auto* content = new QHBoxLayout;
    content->setSpacing(16);
    content->addWidget(icon_, 0, Qt::AlignTop);
    content->addLayout(texts, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(16);
    layout->addLayout(content);
    layout->addLayout(buttons);
    setFixedWidth(kUpdateDialogWidth);

    // Comes last, when the children that present() touches all exist. The controller keeps the
    // view only weakly, while this dialog shares ownership of the controller.
    controller_->setView(lifetime_.view());
}

void UpdateDialogWidget::present(const UpdateDialogContent& content) {
    platform::requireMainThread("UpdateDialogWidget");
    // The icon is decoded when the dialog is first needed: every run makes the dialog at start-up,
    // few ever show it.
    if (icon_->pixmap().isNull()) {
        if (auto appIcon = Images::named("AppIcon")) icon_->setPixmap(QPixmap::fromImage(*appIcon));
    }
    const bool offer = content.kind == UpdateDialogContent::Kind::offer;
    setWindowTitle(content.title);
    title_->setText(content.title);
    message_->setText(content.message);
    // An offer shows Skip, Later and Install; the other kinds show Done alone.
    install_->setVisible(offer);
    skip_->setVisible(offer);
    later_->setVisible(offer);
    done_->setVisible(!offer);
    // The button that Return presses and that gets the focus below.
    chosen_ = offer ? install_ : done_;
    // adjustSize() would measure the wrapped message at its hinted width, narrower than ours, and
    // leave a gap under a message that fits on one line.
    layout()->activate();
    // Wrapped text has a height only for a given width, so it is asked for at the real 440.
    // Activating the layout first makes the new texts and hidden buttons count.
    resize(kUpdateDialogWidth,
           hasHeightForWidth() ? heightForWidth(kUpdateDialogWidth) : sizeHint().height());
    // open() returns at once, without waiting for a choice; that arrives later through the
    // controller.
    open();
    raise();
    activateWindow();
    chosen_->setFocus();
}

void UpdateDialogWidget::dismiss() {
    platform::requireMainThread("UpdateDialogWidget");
    // The qualified call goes past this class's reject(). Through it, a click on Install would
    // first report a close, which answers later and leaves no reply for install.
    QDialog::reject();
}

void UpdateDialogWidget::keyPressEvent(QKeyEvent* event) {
    // Enter is the keypad key. chosen_ is tested because it is set only once something is
    // presented.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && chosen_ != nullptr) {
        chosen_->click();
        return;
    }
    // Other keys keep Qt's handling, where Escape leads to reject().
    QDialog::keyPressEvent(event);
}

void UpdateDialogWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Built at each paint from the current height, so the end colour meets the bottom edge
    // whatever the message's length.
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, Palette::applicationBackgroundStartColor());
    gradient.setColorAt(1, Palette::applicationBackgroundEndColor());
    painter.fillRect(rect(), gradient);
}

// Escape and closing the window both arrive here, and the controller takes them as later.
void UpdateDialogWidget::reject() {
    controller_->didClose();
    QDialog::reject();
}

}  // namespace facetta
