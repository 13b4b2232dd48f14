#include "facetta/WLANPopoverWidget.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "facetta/ButtonCells.h"
#include "facetta/ContentRegistry.h"
#include "facetta/FrameworkBundle.h"
#include "facetta/HoverButton.h"
#include "pantrel/FontService.h"

namespace facetta {
namespace {

const bool kWLANPopoverWidgetRegistered = [] {
    ContentRegistry::shared().add(std::string(kFrameworkBundleIdentifier),
                                  std::string(WLANPopoverViewController::kTypeName),
                                  [](QObject*) { return std::make_unique<WLANPopoverWidget>(); });
    return true;
}();

// A network's name is outside text: never read as markup, wrapped wherever it must be.
QLabel* promptLabel(QWidget* parent, pantrel::FontService::Style style, double pixelSize) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(pantrel::FontService::font(pantrel::FontService::Family::primary(), style, pixelSize));
    return label;
}

constexpr int kCloseSide = 20;

}  // namespace

WLANPopoverWidget::WLANPopoverWidget(QWidget* parent)
    : ControllerWidget(parent),
      heading_(promptLabel(this, pantrel::FontService::Style::semibold, 14)),
      question_(promptLabel(this, pantrel::FontService::Style::regular, 13)),
      rules_(new QComboBox(this)),
      close_(new HoverButton(this, std::make_unique<AttributedTextButtonCell>())) {
    close_->setText(QStringLiteral("✕"));
    close_->cell().font = pantrel::FontService::font(pantrel::FontService::Family::primary(),
                                                     pantrel::FontService::Style::regular, 13);
    close_->setFixedSize(kCloseSide, kCloseSide);
    close_->setCursor(Qt::PointingHandCursor);
    tintClose();
    auto* top = new QHBoxLayout;
    top->addWidget(heading_, 1);
    top->addWidget(close_, 0, Qt::AlignTop);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 16);
    layout->setSpacing(8);
    layout->addLayout(top);
    layout->addWidget(question_);
    layout->addWidget(rules_);
    // The shown item counts too: choosing the prompt item answers "none".
    connect(rules_, &QComboBox::activated, this, [this](int index) {
        if (controller_) controller_->select(rules_->itemText(index));
    });
    connect(close_, &QAbstractButton::clicked, this, [this] {
        if (controller_) controller_->close();
    });
}

void WLANPopoverWidget::bind(std::shared_ptr<pantrel::ViewController> controller) {
    ControllerWidget::bind(controller);
    controller_ = std::dynamic_pointer_cast<WLANPopoverViewController>(controller);
    if (controller_) controller_->setView(lifetime_.view());
}

void WLANPopoverWidget::changeEvent(QEvent* event) {
    ControllerWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) tintClose();
}

void WLANPopoverWidget::tintClose() {
    const QColor text = palette().color(QPalette::WindowText);
    QColor faded = text;
    faded.setAlphaF(0.6f);
    // Fainter at rest, full under the pointer and pressed: either reads on the prompt's ground.
    auto* cell = close_->cellAs<AttributedTextButtonCell>();
    cell->textTheme =
        StateColors::with(faded, faded, text, text, StateColors::ReplacementPolicy::sameAsEnabled);
    close_->update();
}

void WLANPopoverWidget::setTexts(const QString& heading, const QString& question) {
    heading_->setText(heading);
    question_->setText(question);
}

void WLANPopoverWidget::setRuleItems(const std::vector<QString>& titles) {
    rules_->clear();
    for (const auto& title : titles) rules_->addItem(title);
    rules_->setCurrentIndex(0);
}

void WLANPopoverWidget::fitToContents() { adjustSize(); }

}  // namespace facetta
