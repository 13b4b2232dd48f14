#include "facetta/UpdateDialogWidget.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "facetta/Localized.h"
#include "platform/dispatch/MainLoop.h"

namespace facetta {
namespace {

constexpr int kUpdateDialogWidth = 440;
constexpr int kUpdateIconSize = 48;

}  // namespace

UpdateDialogWidget::UpdateDialogWidget(std::shared_ptr<UpdateDialogController> controller, QWidget* parent)
    : QDialog(parent), controller_(std::move(controller)) {
    icon_ = new QLabel(this);
    icon_->setFixedSize(kUpdateIconSize, kUpdateIconSize);
    title_ = new QLabel(this);
    QFont titleFont = title_->font();
    titleFont.setBold(true);
    titleFont.setPixelSize(15);
    title_->setFont(titleFont);
    title_->setWordWrap(true);
    title_->setTextFormat(Qt::PlainText);
    message_ = new QLabel(this);
    message_->setWordWrap(true);
    message_->setTextFormat(Qt::PlainText);

    auto* buttons = new QDialogButtonBox(this);
    install_ = buttons->addButton(localized("update.install"), QDialogButtonBox::AcceptRole);
    later_ = buttons->addButton(localized("update.later"), QDialogButtonBox::RejectRole);
    skip_ = buttons->addButton(localized("update.skip"), QDialogButtonBox::ResetRole);
    done_ = buttons->addButton(localized("update.done"), QDialogButtonBox::AcceptRole);
    connect(install_, &QPushButton::clicked, this, [this] { controller_->didClickInstall(); });
    connect(skip_, &QPushButton::clicked, this, [this] { controller_->didClickSkip(); });
    connect(later_, &QPushButton::clicked, this, [this] { controller_->didClickLater(); });
    connect(done_, &QPushButton::clicked, this, [this] { controller_->didClickDone(); });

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
    layout->addWidget(buttons);
    setFixedWidth(kUpdateDialogWidth);

    controller_->setView(lifetime_.view());
}

void UpdateDialogWidget::present(const UpdateDialogContent& content) {
    platform::requireMainThread("UpdateDialogWidget");
    const bool offer = content.kind == UpdateDialogContent::Kind::offer;
    const auto icon = content.kind == UpdateDialogContent::Kind::error ? QStyle::SP_MessageBoxWarning
                                                                       : QStyle::SP_MessageBoxInformation;
    icon_->setPixmap(style()->standardIcon(icon, nullptr, this).pixmap(kUpdateIconSize, kUpdateIconSize));
    setWindowTitle(content.title);
    title_->setText(content.title);
    message_->setText(content.message);
    install_->setVisible(offer);
    skip_->setVisible(offer);
    later_->setVisible(offer);
    done_->setVisible(!offer);
    QPushButton* chosen = offer ? install_ : done_;
    for (auto* button : {install_, skip_, later_, done_}) button->setDefault(button == chosen);
    // adjustSize() would measure the wrapped message at its hinted width, narrower than ours, and
    // leave a gap under a message that fits on one line.
    layout()->activate();
    resize(kUpdateDialogWidth,
           hasHeightForWidth() ? heightForWidth(kUpdateDialogWidth) : sizeHint().height());
    open();
    raise();
    activateWindow();
    chosen->setFocus();
}

void UpdateDialogWidget::dismiss() {
    platform::requireMainThread("UpdateDialogWidget");
    QDialog::reject();
}

void UpdateDialogWidget::reject() {
    controller_->didClose();
    QDialog::reject();
}

}  // namespace facetta
