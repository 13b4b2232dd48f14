#include "facetta/WLANPopoverWidget.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <QtMath>

#include "PaneParts.h"
#include "facetta/ButtonCells.h"
#include "facetta/ContentRegistry.h"
#include "facetta/FrameworkBundle.h"
#include "facetta/HoverButton.h"
#include "facetta/Palette.h"
#include "pantrel/FontService.h"

namespace facetta {
namespace {

const bool kWLANPopoverWidgetRegistered = [] {
    ContentRegistry::shared().add(std::string(kFrameworkBundleIdentifier),
                                  std::string(WLANPopoverViewController::kTypeName),
                                  [](QObject*) { return std::make_unique<WLANPopoverWidget>(); });
    return true;
}();

constexpr int kCloseSide = 20;

// The close glyph in the kit's text colours: secondary at rest, regular under the pointer or pressed.
StateColors closeColors() {
    const QColor& rest = Palette::secondaryTextColor();
    const QColor& active = Palette::regularTextColor();
    return StateColors::with(rest, rest, active, active, StateColors::ReplacementPolicy::sameAsEnabled);
}

// Qt gives Lato its typographic ascent, above which the accents of capitals rise ("Ü"); a label
// clips to itself, so the first line of a network's name gets the font's line gap above it.
int accentRoom(const QFont& font) { return qCeil(QFontMetricsF(font).leading()); }

}  // namespace

WLANPopoverWidget::WLANPopoverWidget(QWidget* parent)
    : ControllerWidget(parent),
      // The texts and the pop-up are the preference panes' own, as is the ground: the prompt asks
      // for the rule the advanced pane lists, in the same look whatever the appearance.
      heading_(pane_parts::makeCaption(this, {})),
      question_(pane_parts::makeDescription(this, {})),
      rules_(pane_parts::makePopUp(this)),
      close_(new HoverButton(this, std::make_unique<AttributedTextButtonCell>())) {
    pane_parts::paintGround(*this);
    question_->setContentsMargins(0, accentRoom(question_->font()), 0, 0);
    close_->setText(QStringLiteral("✕"));
    close_->cell().font = pantrel::FontService::font(pantrel::FontService::Family::primary(),
                                                     pantrel::FontService::Style::regular, 13);
    close_->cellAs<AttributedTextButtonCell>()->textTheme = closeColors();
    close_->setFixedSize(kCloseSide, kCloseSide);
    close_->setCursor(Qt::PointingHandCursor);
    auto* top = new QHBoxLayout;
    top->addWidget(heading_, 1);
    top->addWidget(close_, 0, Qt::AlignTop);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 16);
    layout->setSpacing(8);
    layout->addLayout(top);
    layout->addWidget(question_);
    // A presenter's larger size leaves the texts at the top and the pop-up at the bottom.
    layout->addStretch(1);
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
