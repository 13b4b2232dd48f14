/*
 * Shows the connection's state, address, location and quality, and passes clicks on two buttons to
 * handlers kept by action. The constructor builds the widgets and ends in the off state; after
 * that the owner pushes changes in through apply and the setup methods, and nothing is polled. The
 * first show event starts the status pulse and settles whether the details button is seen. State
 * changes before that only restyle the view, so an undisplayed view runs no status pulse.
 */
#include "facetta/InfoView.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "facetta/BackgroundButtonCells.h"
#include "facetta/Box.h"
#include "facetta/Environment.h"
#include "facetta/GradientViews.h"
#include "facetta/HoverButton.h"
#include "facetta/Localized.h"
#include "facetta/Palette.h"
#include "facetta/PulseAnimator.h"
#include "facetta/QualityView.h"
#include "pantrel/FontService.h"
#include "pantrel/LocalizationAdapter.h"
#include "platform/dispatch/MainLoop.h"

namespace facetta {
namespace {

constexpr int kIndicatorSide = 10;
constexpr int kKillSwitchSide = 6;
// In logical pixels; setupLocation renders the flag at twice this for dense screens.
constexpr int kFlagWidth = 32;
constexpr QSize kQualitySize(44, 12);
// Above and below a pill's title, so that the pill is more than its text.
constexpr int kPillPadding = 4;

// Builds a label with the shared alignment, font and colour; the caller sets its text and puts it
// in a layout. The parent owns it.
QLabel* makeInfoLabel(QWidget* parent, pantrel::FontService::Style style, double size, const QColor& color) {
    auto* label = new QLabel(parent);
    // Left to itself QLabel guesses the format, and an outside name holding tags would be drawn as
    // rich text.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(pantrel::readingSideAlignment() | Qt::AlignVCenter);
    label->setFont(pantrel::FontService::font(pantrel::FontService::Family::primary(), style, size));
    // The palette is edited as a copy and set back, so only the text colour differs from what the
    // label had.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// Builds a pill-shaped button with no title or click connection; the constructor adds both. The
// cell is styled first because its ownership then moves into the button.
HoverButton* makeInfoButton(QWidget* parent) {
    auto cell = std::make_unique<ColorBackgroundButtonCell>();
    cell->applyStyle(ColorBackgroundButtonCell::Style::support);
    // Room on both sides of the title.
    cell->widthInset = 20;
    auto* button = new HoverButton(parent, std::move(cell));
    button->setFont(pantrel::FontService::font(pantrel::FontService::Family::primary(),
                                               pantrel::FontService::Style::medium, 12));
    // The height follows the font set just above, so the font must come first: a 15-pixel line
    // gives 15 + 2 * 4 = 23.
    button->setFixedHeight(QFontMetrics(button->font()).height() + 2 * kPillPadding);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

}  // namespace

// Maps a state to the gradient's two colours and the key of its status text. Both transitions
// share the yellow pair, so only the text tells connecting from disconnecting.
InfoStateStyle infoStateStyle(ScreenState state) {
    switch (state) {
        case ScreenState::on:
            return {QColor(23, 211, 148), QColor(85, 255, 194), "application_screen.vpn_state.on"};
        case ScreenState::off:
            return {QColor(252, 1, 1), QColor(255, 57, 57), "application_screen.vpn_state.off"};
        case ScreenState::enabling:
            return {QColor(255, 199, 1), QColor(254, 223, 1), "application_screen.vpn_state.connecting"};
        case ScreenState::disabling:
            return {QColor(255, 199, 1), QColor(254, 223, 1), "application_screen.vpn_state.disconnecting"};
    }
    // Reached only by a value outside the enumerators. With no default case above, compilers can
    // warn when a new state is left out.
    return {};
}

// Builds the state line and the endpoint block, then wires pulses and clicks. The widgets are
// owned by their Qt parents, the two animators by this view.
InfoView::InfoView(QWidget* parent)
    : QWidget(parent),
      killSwitchPulsator_(std::make_unique<PulseAnimator>()),
      indicatorPulsator_(std::make_unique<PulseAnimator>()) {
    using Style = pantrel::FontService::Style;
    const QColor text = Palette::regularTextColor();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);

    // The state line: indicator, status, and the kill switch's own indicator.
    auto* stateRow = new QHBoxLayout();
    stateRow->setSpacing(8);
    statusIndicator_ = new GradientBox(this);
    statusIndicator_->setFixedSize(kIndicatorSide, kIndicatorSide);
    // Half the side makes the square a circle: 10 / 2.0 gives a radius of 5.
    statusIndicator_->cornerRadius = kIndicatorSide / 2.0;
    statusIndicator_->borderWidth = 1;
    statusIndicator_->startColorLocation = 0;
    statusIndicator_->endColorLocation = 1;
    statusLabel_ = makeInfoLabel(this, Style::bold, 20, text);
    // The dot and its caption share one container so that setupKillSwitch can show or hide them
    // together. The 12-pixel gap before them is the container's own margin, so it goes when they
    // are hidden.
    killSwitchStack_ = new QWidget(this);
    auto* killSwitchRow = new QHBoxLayout(killSwitchStack_);
    killSwitchRow->setContentsMargins(12, 0, 0, 0);
    killSwitchRow->setSpacing(6);
    killSwitchIndicator_ = new Box(killSwitchStack_);
    killSwitchIndicator_->setFixedSize(kKillSwitchSide, kKillSwitchSide);
    killSwitchIndicator_->setCornerRadius(kKillSwitchSide / 2.0);
    killSwitchIndicator_->setFillColor(Palette::killSwitchIndicatorColor());
    killSwitchIndicator_->setBorderColor(Palette::killSwitchIndicatorColor());
    // The green dot says which switch is on; its green as text all but vanishes on the blue.
    auto* killSwitchLabel = makeInfoLabel(killSwitchStack_, Style::medium, 12, text);
    killSwitchLabel->setText(localized("application_screen.killswitch_indicator"));
    killSwitchRow->addWidget(killSwitchIndicator_);
    killSwitchRow->addWidget(killSwitchLabel);
    stateRow->addWidget(statusIndicator_);
    stateRow->addWidget(statusLabel_);
    stateRow->addWidget(killSwitchStack_);
    // Takes the spare width, keeping the indicators and texts together at the start of the line.
    stateRow->addStretch(1);
    layout->addLayout(stateRow);

    // The endpoint: the public address above the location.
    auto* endpointBox = new Box(this);
    endpointBox->setFillColor(Palette::secondaryBlockColor());
    endpointBox->setCornerRadius(8);
    auto* endpoint = new QVBoxLayout(endpointBox);
    endpoint->setContentsMargins(14, 10, 14, 10);
    endpoint->setSpacing(8);
    auto* ipRow = new QHBoxLayout();
    auto* ipLabel = makeInfoLabel(endpointBox, Style::regular, 12, text);
    ipLabel->setText(localized("application_screen.ip_title"));
    ipTextField_ = makeInfoLabel(endpointBox, Style::semibold, 12, text);
    ipTextField_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A selectable label centres its line with the font's leading below the text, a plain one
    // without: as much room above puts the address on the caption's baseline.
    ipTextField_->setContentsMargins(0, qRound(QFontMetricsF(ipTextField_->font()).leading()), 0, 0);
    detailsButton_ = makeInfoButton(endpointBox);
    detailsButton_->setText(localized("application_screen.details_title"));
    ipRow->addWidget(ipLabel);
    ipRow->addWidget(ipTextField_);
    ipRow->addStretch(1);
    ipRow->addWidget(detailsButton_);
    endpoint->addLayout(ipRow);
    auto* separator = new Box(endpointBox);
    separator->setFixedHeight(1);
    separator->setFillColor(Palette::infoSeparatorColor());
    endpoint->addWidget(separator);

    auto* locationRow = new QHBoxLayout();
    locationRow->setSpacing(10);
    flagImageView_ = new QLabel(endpointBox);
    // A fixed width keeps the names in the same place whichever flag is shown, or when there is
    // none.
    flagImageView_->setFixedWidth(kFlagWidth);
    flagImageView_->setAlignment(Qt::AlignCenter);
    auto* names = new QVBoxLayout();
    names->setSpacing(2);
    countryLabel_ = makeInfoLabel(endpointBox, Style::semibold, 14, text);
    cityLabel_ = makeInfoLabel(endpointBox, Style::regular, 12, text);
    names->addWidget(countryLabel_);
    names->addWidget(cityLabel_);
    qualityView_ = new QualityView(endpointBox);
    // Wide enough that the crossed-out sign, fitted to the two units the bars leave it, reads.
    qualityView_->setFixedSize(kQualitySize);
    locationButton_ = makeInfoButton(endpointBox);
    locationButton_->setText(localized("application_screen.change_location"));
    locationRow->addWidget(flagImageView_);
    // The names alone stretch, which pushes the quality bars and the button to the far end.
    locationRow->addLayout(names, 1);
    locationRow->addWidget(qualityView_);
    locationRow->addWidget(locationButton_);
    endpoint->addLayout(locationRow);
    layout->addWidget(endpointBox);

    for (auto* pulsator : {killSwitchPulsator_.get(), indicatorPulsator_.get()}) {
        pulsator->setPulseCount(1);
        pulsator->setAnimationDuration(1);
    }
    killSwitchPulsator_->pulseColor = Palette::killSwitchIndicatorColor();
    // Holds only until the apply call below, which puts the start colour of the off state in its
    // place.
    indicatorPulsator_->pulseColor = Palette::systemRedColor();
    // The pulses attach to the indicators, so these lines must come after both indicators are
    // made.
    killSwitchPulsator_->setPulseView(killSwitchIndicator_);
    indicatorPulsator_->setPulseView(statusIndicator_);

    // Naming this view as the context makes Qt drop the connection when the view is destroyed, so
    // the lambda can't outlive it.
    connect(locationButton_, &QAbstractButton::clicked, this, [this] { locationClick(); });
    connect(detailsButton_, &QAbstractButton::clicked, this, [this] { detailsClick(); });
    // Stays hidden until setupKillSwitch reports it running.
    killSwitchStack_->hide();
    // Comes last because apply uses the status label, the indicator and its pulsator, which must
    // all exist by now.
    apply(ScreenState::off);
}

// Defined here, where PulseAnimator is a complete type, as deleting it through unique_ptr
// requires.
InfoView::~InfoView() = default;

// Qt sends this on every showing, but the flag lets only the first one through. Later hiding and
// showing neither restarts the pulse nor reads the environment again.
void InfoView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (shownInWindow_) return;
    shownInWindow_ = true;
    indicatorPulsator_->start();
    statusIndicator_->isVertical = true;
    statusIndicator_->update();
    // Read at the first showing rather than in the constructor, so the environment may be
    // configured after the view is made. A change after that showing doesn't reach the button.
    detailsButton_->setVisible(Environment::shouldUseSupportLinks());
}

// Puts the whole status line into one state: the text, the gradient, the border and the pulse
// colour come from the same style. The old pulse is stopped before its colour changes and started
// again at the end, so no pulse runs with mixed colours.
void InfoView::apply(ScreenState state) {
    platform::requireMainThread("InfoView.apply");
    indicatorPulsator_->stop();
    const InfoStateStyle style = infoStateStyle(state);
    statusLabel_->setText(localized(style.textKey));
    indicatorPulsator_->pulseColor = style.start;
    statusIndicator_->setTheme(SimpleGradient::with(style.start, style.end));
    statusIndicator_->borderColor = style.start;
    statusIndicator_->update();
    // Only a shown view pulses; its first showing starts the pulse.
    if (shownInWindow_) indicatorPulsator_->start();
}

// The row is shown before its pulse starts, and the pulse is stopped before the row goes, so it
// never runs on a hidden indicator.
void InfoView::setupKillSwitch(bool running) {
    if (running) {
        killSwitchStack_->show();
        killSwitchPulsator_->start();
    } else {
        killSwitchPulsator_->stop();
        killSwitchStack_->hide();
    }
}

// Fills the flag and both name lines together, so nothing of the previous location remains.
void InfoView::setupLocation(const QString& title, const QImage& image,
                             const std::optional<QString>& subtitle) {
    countryLabel_->setText(title);
    // Scaled to 64 pixels wide and then marked as ratio 2, so it takes 32 logical pixels: a 128 by
    // 96 image becomes 64 by 48 and is laid out as 32 by 24.
    QPixmap flag = QPixmap::fromImage(image.scaledToWidth(kFlagWidth * 2, Qt::SmoothTransformation));
    flag.setDevicePixelRatio(2);
    flagImageView_->setPixmap(flag);
    cityLabel_->setText(subtitle.value_or(QString()));
    // Only an absent subtitle hides the line; an empty one that is present keeps its place.
    cityLabel_->setVisible(subtitle.has_value());
}

void InfoView::setupIP(const QString& address) { ipTextField_->setText(address); }

// The quality is handed on even when the view is to be hidden, so hiding doesn't skip an update.
// The pointer is passed on unchecked.
void InfoView::setupQuality(const QualityRepresentable* quality, bool shouldHide) {
    qualityView_->setup(quality);
    qualityView_->setVisible(!shouldHide);
}

void InfoView::locationClick() { run(Action::location); }

void InfoView::detailsClick() { run(Action::details); }

// An action with no handler, or with an empty one, does nothing. The second test matters because
// calling an empty std::function throws.
void InfoView::run(Action action) const {
    if (const auto found = actions_.find(action); found != actions_.end() && found->second) found->second();
}

}  // namespace facetta
