/*
 * Builds the bottom strip of the window: help and bug report buttons at one end, an update button
 * at the other and a banner with spinner, text and button in the middle. Clicks go to callbacks
 * set by the owner or, for mail, through compose() to an external mail program. The banner and the
 * update button carry their logical alpha in a dynamic property, and pop() animates them by moving
 * a snapshot in the overlay while the live widget is hidden. That alpha changes as soon as a pop
 * starts, so showing and hiding decide by it and not by what is on screen.
 */
#include "facetta/BottomPanel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>

#include "facetta/AlertPresenter.h"
#include "facetta/AnimationHelpers.h"
#include "facetta/BackgroundButtonCells.h"
#include "facetta/Environment.h"
#include "facetta/HoverButton.h"
#include "facetta/LayerOverlay.h"
#include "facetta/Localized.h"
#include "facetta/Open.h"
#include "facetta/Palette.h"
#include "facetta/Spinner.h"
#include "pantrel/FontService.h"
#include "platform/animation/Layer.h"
#include "platform/dispatch/MainLoop.h"

namespace facetta {
namespace {

// Dynamic property with the logical alpha of a part; it is a state marker and does not make the
// widget translucent.
constexpr char kAlphaProperty[] = "tavrinAlpha";
// Dynamic property that counts the pops of a part, so that the end of an older animation can tell
// it has been overtaken.
constexpr char kPopGenerationProperty[] = "tavrinPopGeneration";
constexpr int kPanelMargin = 16;
constexpr int kBannerSpinnerSide = 20;

QFont panelFont(pantrel::FontService::Style style, double size) {
    return pantrel::FontService::font(pantrel::FontService::Family::primary(), style, size);
}

HoverButton* makePanelButton(QWidget* parent, ColorBackgroundButtonCell::Style style) {
    auto cell = std::make_unique<ColorBackgroundButtonCell>();
    cell->applyStyle(style);
    // Room on both sides of the title.
    cell->widthInset = 20;
    auto* button = new HoverButton(parent, std::move(cell));
    button->setFont(panelFont(pantrel::FontService::Style::medium, 13));
    button->setFixedHeight(28);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// A hidden widget normally gives up its room in a layout. Retaining the size keeps the neighbours
// from jumping while a part is hidden, including during a pop, when only its snapshot is drawn.
void keepPlaceWhenHidden(QWidget& widget) {
    QSizePolicy policy = widget.sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    widget.setSizePolicy(policy);
}

}  // namespace

// A part whose alpha was never set counts as fully visible, so the missing property reads as 1.0.
double alphaOf(const QWidget& part) {
    const QVariant alpha = part.property(kAlphaProperty);
    return alpha.isValid() ? alpha.toDouble() : 1.0;
}

// Switches a part at once, without animation. Any alpha above 0 shows the widget fully: 0.3 is
// stored as 0.3 but looks the same as 1.0.
void setAlpha(QWidget& part, double alpha) {
    part.setProperty(kAlphaProperty, alpha);
    part.setVisible(alpha > 0);
}

BottomPanel::BottomPanel(QWidget* parent) : QWidget(parent) {
    setFixedHeight(kHeight);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(kPanelMargin, 0, kPanelMargin, 0);
    layout->setSpacing(8);

    auto* support = makePanelButton(this, ColorBackgroundButtonCell::Style::support);
    supportButton_ = support;
    auto* bugReport = makePanelButton(this, ColorBackgroundButtonCell::Style::support);
    bugReportButton_ = bugReport;
    updateButton_ = makePanelButton(this, ColorBackgroundButtonCell::Style::account);

    bannerStack_ = new QWidget(this);
    auto* banner = new QHBoxLayout(bannerStack_);
    banner->setContentsMargins(0, 0, 0, 0);
    banner->setSpacing(8);
    bannerLabel_ = new QLabel(bannerStack_);
    // Plain text keeps Qt from reading markup in a message, which the default automatic format
    // could do.
    bannerLabel_->setTextFormat(Qt::PlainText);
    bannerLabel_->setFont(panelFont(pantrel::FontService::Style::regular, 12));
    QPalette palette = bannerLabel_->palette();
    palette.setColor(QPalette::WindowText, Palette::regularTextColor());
    bannerLabel_->setPalette(palette);
    bannerSpinner_ = new Spinner(bannerStack_);
    bannerSpinner_->setFixedSize(kBannerSpinnerSide, kBannerSpinnerSide);
    bannerSpinner_->color = Palette::regularTextColor();
    bannerButton_ = makePanelButton(bannerStack_, ColorBackgroundButtonCell::Style::account);
    banner->addWidget(bannerSpinner_);
    banner->addWidget(bannerLabel_);
    banner->addWidget(bannerButton_);

    layout->addWidget(supportButton_);
    layout->addWidget(bugReportButton_);
    // The equal stretches on both sides of the banner share the spare width, so the banner floats
    // between the button groups.
    layout->addStretch(1);
    layout->addWidget(bannerStack_);
    layout->addStretch(1);
    layout->addWidget(updateButton_);
    // These are the two parts that start hidden and come and go later, so their slots must stay
    // reserved.
    for (QWidget* part : {static_cast<QWidget*>(bannerStack_), static_cast<QWidget*>(updateButton_)}) {
        keepPlaceWhenHidden(*part);
    }

    overlay_ = new LayerOverlay(this);

    // Both parts start at alpha 0, which is what lets the first showBanner() pop the banner in.
    setAlpha(*bannerStack_, 0);
    setAlpha(*updateButton_, 0);
    updateButton_->setEnabled(false);
    // Right to left the layout mirrors the row; the buttons' images (none yet) would follow it.
    bugReportButton_->setVisible(Environment::shouldUseSupportLinks());
    supportButton_->setText(localized("application_screen.help"));
    bugReportButton_->setText(localized("application_screen.bug_report"));
    updateButton_->setText(localized("application_screen.update"));

    connect(updateButton_, &QAbstractButton::clicked, this, [this] { updateClick(); });
    connect(bannerButton_, &QAbstractButton::clicked, this, [this] { bannerClick(); });
    connect(supportButton_, &QAbstractButton::clicked, this, [this] { supportClick(); });
    connect(bugReportButton_, &QAbstractButton::clicked, this, [this] { bugReportClick(); });
}

// Fills just the exposed rectangle, at 20 percent opacity, so whatever lies behind the panel shows
// through.
void BottomPanel::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    QColor fill = Palette::secondaryBlockColor();
    fill.setAlphaF(0.2F);
    painter.fillRect(event->rect(), fill);
}

void BottomPanel::updateClick() {
    if (updateAction) updateAction();
}

void BottomPanel::bannerClick() {
    if (bannerAction) bannerAction();
}

// With support links on, the click belongs to supportAction, and nothing happens if none is set;
// no mail is composed as a fallback. With links off it opens a support mail.
void BottomPanel::supportClick() {
    if (Environment::shouldUseSupportLinks()) {
        if (supportAction) supportAction();
        return;
    }
    compose(SupportMailKind::support);
}

void BottomPanel::bugReportClick() { compose(SupportMailKind::bugReport); }

// Turns the support address and the facts about this device into a mailto address and hands it to
// the system. A missing address and a failed open end in the same alert.
void BottomPanel::compose(SupportMailKind kind) {
    const auto showFailure = [] {
        AlertPresenter::shared().presentAlert(
            AlertPresenter::Custom{QStringLiteral("Unable to send email"),
                                   QStringLiteral("No e-mail program could open the message.")});
    };
    if (!supportAddress) {
        showFailure();
        return;
    }
    // The result arrives through a callback, which captures just the stateless showFailure and not
    // the panel, so it does not depend on the panel still existing.
    open(mailtoAddress(*supportAddress, supportMail(kind, DeviceFacts::current())),
         [showFailure](bool opened) {
             if (!opened) showFailure();
         });
}

// Banner with a button and no spinner. The action is stored before the banner appears, so a click
// finds the one that belongs to this message.
void BottomPanel::showBanner(const QString& message, const QString& buttonTitle,
                             std::function<void()> action) {
    platform::requireMainThread("BottomPanel.showBanner");
    bannerLabel_->setText(message);
    bannerButton_->setText(buttonTitle);
    bannerAction = std::move(action);
    bannerButton_->show();
    bannerSpinner_->hide();
    // A banner already showing just changes its content. One that is popping out has alpha 0
    // already, so it pops in again and the newer pop takes over.
    if (alphaOf(*bannerStack_) == 0) popIn(*bannerStack_);
}

// Banner with a spinner in place of the button, for a message that asks nothing of the user.
void BottomPanel::showBanner(const QString& message) {
    platform::requireMainThread("BottomPanel.showBanner");
    bannerLabel_->setText(message);
    bannerSpinner_->show();
    bannerButton_->hide();
    if (alphaOf(*bannerStack_) != 0) return;
    QPointer<BottomPanel> self(this);
    // The spinner starts once the pop is over, because until then a still snapshot stands in for
    // the live banner. The guarded pointer covers a panel destroyed during the animation.
    popIn(*bannerStack_, [self] {
        if (self && !self->bannerSpinner_->isAnimating()) self->bannerSpinner_->startAnimating();
    });
}

// Can be called with no banner showing: the alpha check then skips the pop.
void BottomPanel::hideBanner() {
    bannerSpinner_->stopAnimating();
    if (alphaOf(*bannerStack_) != 0) popOut(*bannerStack_);
}

void BottomPanel::popIn(QWidget& part, std::function<void()> completion) {
    pop(part, true, std::move(completion));
}

// The alpha is 0 from the start of a pop out, so a second call during the animation does not
// restart it.
void BottomPanel::popOut(QWidget& part) {
    if (alphaOf(part) == 0) return;
    pop(part, false, {});
}

// The live part cannot be scaled: its snapshot, centred where the part sits, animates in the
// overlay while the part itself stays hidden.
void BottomPanel::pop(QWidget& part, bool in, std::function<void()> completion) {
    // Applies pending layout changes first, so that the snapshot and the frame below are taken
    // from up-to-date geometry.
    layout()->activate();
    // An unset property converts to 0, so the first pop of a part gets generation 1.
    const qulonglong generation = part.property(kPopGenerationProperty).toULongLong() + 1;
    part.setProperty(kPopGenerationProperty, generation);
    // Records the final state before the animation runs. The property is written directly because
    // setAlpha() would also change the visibility, which is handled separately here.
    part.setProperty(kAlphaProperty, in ? 1.0 : 0.0);
    // The part is shown just long enough to be captured, then hidden so that it is not seen beside
    // its own snapshot.
    part.setVisible(true);
    const QImage snapshot = snapshotOf(part);
    part.setVisible(false);
    // The part may sit inside a nested parent, so its position is mapped to the panel's
    // coordinates, which the overlay layer's position is worked out from.
    const QRectF frame(part.parentWidget()->mapTo(this, part.pos()), QSizeF(part.size()));

    auto layer = platform::Layer::create();
    Transaction::withoutImplicitAnimation([&] {
        layer->contents = snapshot;
        layer->anchorPoint = {0.5, 0.5};
        layer->setValue("bounds", QRectF(QPointF(), frame.size()));
        // Layer coordinates run upwards while Qt's run downwards, hence the flip: in a panel 60
        // high, a centre at y 20 becomes 40. With the anchor in the middle, position means the
        // centre, and scaling grows from there.
        layer->setValue("position", QPointF(frame.center().x(), height() - frame.center().y()));
        // The layer itself holds the end value, so it does not flash back to the start value if it
        // is drawn once the animation is over.
        layer->setValue("opacity", in ? 1.0 : 0.0);
        overlay_->root()->addSublayer(layer);
    });
    auto scale = animation(AnimationKind::scaleXY, in ? 0.0 : 1.0, in ? 1.0 : 0.0, kPopDuration);
    auto opacity = animation(AnimationKind::opacity, in ? 0.0 : 1.0, in ? 1.0 : 0.0, kPopDuration);
    setTimingFunction(scale.timingFunction, MediaTimingFunction::easeInEaseOut);
    setTimingFunction(opacity.timingFunction, MediaTimingFunction::easeInEaseOut);
    auto group = platform::Animation::group({}, kPopDuration);
    with(group, {scale, opacity});

    QPointer<BottomPanel> self(this);
    QPointer<QWidget> live(&part);
    Transaction::write(
        [&] { layer->add(group, "1"); },
        [self, live, layer, generation, completion = std::move(completion)] {
            // The snapshot goes away even if a later pop has taken over, so overtaken pops leave
            // no layers behind.
            layer->removeFromSuperlayer();
            // A part popped again meanwhile belongs to the later pop.
            if (self && live && live->property(kPopGenerationProperty).toULongLong() == generation) {
                // Visibility follows the alpha as it is now, so a setAlpha() made during the
                // animation is respected.
                live->setVisible(alphaOf(*live) > 0);
                self->overlay_->update();
            }
            // Runs even when the pop was overtaken or the panel is gone, so a completion must
            // check for itself what it touches.
            if (completion) completion();
        });
    overlay_->raise();
    overlay_->update();
}

}  // namespace facetta
