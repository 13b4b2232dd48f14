/*
 * Builds the privacy pane as a column of checkbox rows and gives the controller the view it
 * drives. Clicks go to the bound controller, which reads the state back through isOn. Much of the
 * code moves the pass-LAN row: a picture of it is animated on an overlay while the real row stays
 * in the layout undrawn, and at rest the picture goes and the real row is shown or hidden. A
 * movement can be turned round midway, and a generation number lets only the latest one finish.
 */
#include "facetta/PrivacyPreferencesWidget.h"

#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QLabel>
#include <QVBoxLayout>

#include "PaneParts.h"
#include "facetta/AnimationHelpers.h"
#include "facetta/Box.h"
#include "facetta/Checkbox.h"
#include "facetta/ContentRegistry.h"
#include "facetta/FrameworkBundle.h"
#include "facetta/LayerOverlay.h"
#include "facetta/Localized.h"
#include "facetta/Palette.h"
#include "facetta/PrivacyPreferencesViewController.h"

namespace facetta {

namespace {

// The initializer runs during static initialization, which registers the pane under its
// controller's type name before any code asks for it by name; the bool exists only to have
// something to initialize.
const bool kPrivacyPaneRegistered = [] {
    ContentRegistry::shared().add(std::string(kFrameworkBundleIdentifier),
                                  std::string(PrivacyPreferencesViewController::kTypeName),
                                  [](QObject*) { return std::make_unique<PrivacyPreferencesWidget>(); });
    return true;
}();

constexpr double kLANRowSmallScale = 0.2;
constexpr int kLANIndent = 24;
constexpr double kNoteCornerRadius = 6;

// The row's group: it grows and fades in together, or shrinks and fades out over its second half,
// each from where it stands now.
platform::Animation lanRowGroup(bool hidden, double fromScale, double fromOpacity) {
    const double duration = PrivacyPreferencesWidget::kLANRowDuration;
    platform::Animation scale =
        animation(AnimationKind::scaleXY, fromScale, hidden ? kLANRowSmallScale : 1.0, duration);
    platform::Animation fade =
        animation(AnimationKind::opacity, fromOpacity, hidden ? 0.0 : 1.0, hidden ? duration / 2 : duration);
    if (hidden) {
        fade.beginTime = duration / 2;
        // Opaque until its fade begins.
        fade.fillMode = platform::Animation::FillMode::backwards;
    }
    auto group = platform::Animation::group({}, duration);
    with(group, {scale, fade});
    // The finished group holds its last state until lanRowRests removes the animations.
    group.fillMode = platform::Animation::FillMode::forwards;
    group.isRemovedOnCompletion = false;
    setTimingFunction(group.timingFunction, MediaTimingFunction::easeOut);
    return group;
}

}  // namespace

PrivacyPreferencesWidget::PrivacyPreferencesWidget(QWidget* parent) : ControllerWidget(parent) {
    using namespace pane_parts;
    paintGround(*this);
    auto* column = makeColumn(*this);
    column->addWidget(makeTitle(this, localized("preferences.privacy.title")));

    // Both the row and its checkbox are recorded: hiding acts on the row, so title and description
    // go together, while state and enabling act on the checkbox.
    const auto addRow = [&](Control which, const QString& title, const QString& description) {
        auto* row = new QWidget(this);
        auto* rowColumn = new QVBoxLayout(row);
        rowColumn->setContentsMargins(0, 0, 0, 0);
        rowColumn->setSpacing(4);
        auto* check = makeCheck(row, title);
        rowColumn->addWidget(check);
        rowColumn->addWidget(makeDescription(row, description, *check));
        controls_[which] = {row, check};
        column->addWidget(row);
        // Unlike toggled, clicked is not emitted when the checked state is set from code, so a
        // state set by the controller does not come back to it as an action.
        connect(check, &QAbstractButton::clicked, this, [this, which] {
            if (!controller_) return;
            if (which == Control::killSwitch || which == Control::passLAN) {
                controller_->killSwitchStatusAction();
            } else {
                controller_->adBlockStatusAction();
            }
        });
    };
    addRow(Control::blockAds, localized("preferences.privacy.adblock.title"),
           localized("preferences.privacy.adblock.description"));
    addRow(Control::blockMaliciousWebsites, localized("preferences.privacy.malicious_websites.title"),
           localized("preferences.privacy.malicious_websites.description"));
    addRow(Control::blockTracking, localized("preferences.privacy.antitracking.title"),
           localized("preferences.privacy.antitracking.description"));

    auto* note = new Box(this);
    note->setFillColor(Palette::secondaryBlockColor());
    note->setCornerRadius(kNoteCornerRadius);
    auto* noteColumn = new QVBoxLayout(note);
    noteColumn->setContentsMargins(10, 8, 10, 8);
    noteColumn->addWidget(makeDescription(note, localized("preferences.privacy.openvpn_restriction")));
    restrictionNote_ = note;
    column->addWidget(note);

    column->addSpacing(8);
    addRow(Control::killSwitch, localized("preferences.privacy.killswitch.title"),
           localized("preferences.privacy.killswitch.description"));
    addRow(Control::passLAN, localized("preferences.privacy.pass_lan.title"),
           localized("preferences.privacy.pass_lan.description"));
    // Indented under the kill switch it belongs to, from the reading side: margins are not
    // mirrored right to left by themselves.
    controls_.at(Control::passLAN).row->setContentsMargins(QGuiApplication::isRightToLeft()
                                                               ? QMargins(0, 0, kLANIndent, 0)
                                                               : QMargins(kLANIndent, 0, 0, 0));
    column->addStretch(1);

    // Created after the rows and raised, so that the moving picture is drawn above them.
    overlay_ = new LayerOverlay(this);
    overlay_->raise();
}

PrivacyPreferencesWidget::~PrivacyPreferencesWidget() = default;

// A controller of another type leaves controller_ null, and clicks then do nothing.
void PrivacyPreferencesWidget::bind(std::shared_ptr<pantrel::ViewController> controller) {
    ControllerWidget::bind(controller);
    controller_ = std::dynamic_pointer_cast<PrivacyPreferencesViewController>(controller);
    if (!controller_) return;
    controller_->setView(lifetime_.view());
}

// A state other than on reads as false. The lookup by at throws for a control without a row, so a
// new Control needs an addRow call in the constructor.
bool PrivacyPreferencesWidget::isOn(Control control) const {
    return controls_.at(control).check->state() == ControlStateValue::on;
}

void PrivacyPreferencesWidget::setOn(Control control, bool on) {
    controls_.at(control).check->setState(on ? ControlStateValue::on : ControlStateValue::off);
}

void PrivacyPreferencesWidget::setEnabled(Control control, bool enabled) {
    controls_.at(control).check->setEnabled(enabled);
}

void PrivacyPreferencesWidget::setHidden(Control control, bool hidden) {
    controls_.at(control).row->setHidden(hidden);
}

void PrivacyPreferencesWidget::setRestrictionNoteHidden(bool hidden) { restrictionNote_->setHidden(hidden); }

// Settles at once when there is nothing to animate, joins a movement already going the same way,
// and otherwise starts a new one or turns the present one round. Completions gathered on the way
// run together when the last movement rests.
void PrivacyPreferencesWidget::animateLANRow(bool hidden, std::function<void()> completion) {
    QWidget& row = *controls_.at(Control::passLAN).row;
    const bool moving = snapshot_ != nullptr;
    // isHidden reports the row's own setting, even while the pane around it is not on screen;
    // isVisible asks about the pane itself.
    if (!moving && (row.isHidden() == hidden || !isVisible())) {
        // Nothing to watch before the pane is on screen: the row takes its place at once.
        row.setHidden(hidden);
        if (completion) completion();
        return;
    }
    if (completion) lanCompletions_.push_back(std::move(completion));
    if (moving && lanTargetHidden_ == hidden) return;
    lanTargetHidden_ = hidden;
    // Tells movements apart when they end: if showing is number 5 and hiding interrupts it as 6,
    // the end of 5 no longer matches in lanRowRests and is ignored.
    const std::uint64_t generation = ++lanGeneration_;

    // The live row cannot be scaled: its picture moves in its place while the row itself is
    // laid out but not drawn.
    row.setGraphicsEffect(nullptr);
    // Shown even when it is about to hide, since the picture needs its size and place; lanRowRests
    // does the hiding.
    row.show();
    // The layout is run now, so that the geometry read below already counts the row in.
    if (layout()) layout()->activate();
    overlay_->setGeometry(rect());
    overlay_->raise();
    double fromScale = hidden ? 1.0 : kLANRowSmallScale;
    double fromOpacity = hidden ? 1.0 : 0.0;
    // A movement turned round starts from what is on screen: a row caught at scale 0.6 shrinks
    // from 0.6 and does not jump to 1.0 first.
    if (snapshot_) {
        const auto now = snapshot_->presentation();
        fromScale = now.transform.scaleX;
        fromOpacity = now.opacity;
    } else {
        snapshot_ = platform::Layer::create();
        // With y pointing up, this is the top-left corner, so the row grows out of that corner and
        // shrinks back into it.
        snapshot_->anchorPoint = {0, 1};
        overlay_->root()->addSublayer(snapshot_);
    }
    // Widget coordinates run down and layer coordinates run up, hence the subtraction below: a row
    // whose top is at 300 in a pane 500 high is placed at 200.
    const QRect frame(row.mapTo(this, QPoint()), row.size());
    // The layer takes its final values at once, and the group added below plays from the starting
    // values towards them.
    platform::Transaction::withoutImplicitAnimation([&] {
        snapshot_->contents = snapshotOf(row);
        snapshot_->setValue("bounds", QRectF(QPointF(), QSizeF(frame.size())));
        // Its top-left corner, y up.
        snapshot_->setValue("position", QPointF(frame.left(), height() - frame.top()));
        snapshot_->setValue("opacity", hidden ? 0.0 : 1.0);
        snapshot_->setValue("transform.scale.xy", hidden ? kLANRowSmallScale : 1.0);
    });
    // The row owns the effect and deletes it when another effect or null is set.
    auto* effect = new QGraphicsOpacityEffect(&row);
    effect->setOpacity(0);
    row.setGraphicsEffect(effect);

    // Becomes null when the widget is destroyed, so an animation that ends later does nothing.
    QPointer<PrivacyPreferencesWidget> self(this);
    platform::Transaction::write(
        [&] { snapshot_->add(lanRowGroup(hidden, fromScale, fromOpacity), "lanRow"); },
        [self, generation] {
            if (self) self->lanRowRests(generation);
        });
    overlay_->update();
}

void PrivacyPreferencesWidget::lanRowRests(std::uint64_t generation) {
    // A later movement replaced this one and rests in its own time.
    if (generation != lanGeneration_) return;
    QWidget& row = *controls_.at(Control::passLAN).row;
    row.setGraphicsEffect(nullptr);
    row.setHidden(lanTargetHidden_);
    if (snapshot_) {
        snapshot_->removeAllAnimations();
        snapshot_->removeFromSuperlayer();
        snapshot_.reset();
    }
    overlay_->update();
    // The list is emptied before its completions run, so one that calls animateLANRow again can
    // add to it without disturbing this loop. By then the picture is gone, and such a call starts
    // from rest.
    for (auto& completion : std::exchange(lanCompletions_, {})) completion();
}

}  // namespace facetta
