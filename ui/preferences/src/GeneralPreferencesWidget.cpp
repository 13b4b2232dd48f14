/*
 * Builds the general preferences pane and ties it to its controller. The constructor stacks check
 * boxes and captioned pop-ups in one column and keeps them in maps keyed by Check and PopUp,
 * through which the remaining methods reach them. Control runs both ways: a click or a choice
 * calls an action on the controller, while the setters and getters let its side write and read the
 * controls. Until bind supplies a controller of the expected type, the controls can be used but
 * call nothing.
 */
#include "facetta/GeneralPreferencesWidget.h"

#include <QLabel>
#include <QVBoxLayout>

#include "PaneParts.h"
#include "facetta/Checkbox.h"
#include "facetta/ContentRegistry.h"
#include "facetta/CustomPopUpButton.h"
#include "facetta/FrameworkBundle.h"
#include "facetta/GeneralPreferencesViewController.h"
#include "facetta/Localized.h"

namespace facetta {

namespace {

// The constant exists for its initialiser, which runs during static initialisation and stores a
// factory under the bundle identifier and type name. The factory ignores its argument and returns
// a widget without a parent, owned by the caller.
const bool kGeneralPaneRegistered = [] {
    ContentRegistry::shared().add(std::string(kFrameworkBundleIdentifier),
                                  std::string(GeneralPreferencesViewController::kTypeName),
                                  [](QObject*) { return std::make_unique<GeneralPreferencesWidget>(); });
    return true;
}();

}  // namespace

GeneralPreferencesWidget::GeneralPreferencesWidget(QWidget* parent) : ControllerWidget(parent) {
    using namespace pane_parts;
    paintGround(*this);
    auto* column = makeColumn(*this);
    column->addWidget(makeTitle(this, localized("preferences.general.title")));

    const auto addCheck = [&](Check which, const QString& title, const QString& description) {
        auto* check = makeCheck(this, title);
        checks_[which] = check;
        column->addWidget(check);
        column->addWidget(makeDescription(this, description, *check));
        // The handler captures the key by value because it outlives this constructor's locals.
        // QAbstractButton sends clicked for a click and not when code changes the checked state.
        connect(check, &QAbstractButton::clicked, this, [this, which] {
            if (!controller_) return;
            switch (which) {
                case Check::startup:
                    controller_->startupAction();
                    break;
                case Check::notifications:
                    controller_->notificationAction();
                    break;
                case Check::autoconnect:
                    controller_->autoconnectAction();
                    break;
            }
        });
    };
    const auto addPopUp = [&](PopUp which, const QString& caption) {
        popUps_[which] = addCaptionedPopUp(*this, *column, caption);
        connect(&popUps_[which]->popUp(), &QComboBox::activated, this, [this, which] {
            if (!controller_) return;
            if (which == PopUp::protocol) {
                controller_->protocolAction();
            } else {
                // Both autoconnect pop-ups, location and protocol, report through the same action
                // as the autoconnect check box, so the controller is not told which of the three
                // was touched.
                controller_->autoconnectAction();
            }
        });
    };

    addCheck(Check::startup, localized("preferences.general.startup.title"),
             localized("preferences.general.startup.description"));
    addCheck(Check::notifications, localized("preferences.general.notifications.title"),
             localized("preferences.general.notifications.description"));
    addPopUp(PopUp::protocol, localized("preferences.general.protocol.title"));
    column->addSpacing(8);
    addCheck(Check::autoconnect, localized("preferences.general.auto_connection.title"),
             localized("preferences.general.auto_connection.description"));
    addPopUp(PopUp::autoconnectLocation, localized("preferences.general.choose_location.title"));
    // No stored choice: the list's first entry, the optimal location, is what it stands for.
    popUps_.at(PopUp::autoconnectLocation)
        ->popUp()
        .setPlaceholderText(localized("locations.optimal_location"));
    addPopUp(PopUp::autoconnectProtocol, localized("preferences.general.choose_protocol.title"));
    column->addStretch(1);
}

GeneralPreferencesWidget::~GeneralPreferencesWidget() = default;

void GeneralPreferencesWidget::bind(std::shared_ptr<pantrel::ViewController> controller) {
    ControllerWidget::bind(controller);
    // A null controller or one of another type leaves controller_ null. The handlers test for that
    // on each call, so rebinding needs no reconnecting.
    controller_ = std::dynamic_pointer_cast<GeneralPreferencesViewController>(controller);
    if (!controller_) return;
    controller_->setView(lifetime_.view());
}

CustomPopUpButton& GeneralPreferencesWidget::popUp(PopUp popUp) const {
    // The downcast holds because addCaptionedPopUp builds the adapter on a CustomPopUpButton. at()
    // throws for a key the constructor did not add.
    return static_cast<CustomPopUpButton&>(popUps_.at(popUp)->popUp());
}

bool GeneralPreferencesWidget::isOn(Check check) const {
    // A mixed box counts as off.
    return checks_.at(check)->state() == ControlStateValue::on;
}

void GeneralPreferencesWidget::setOn(Check check, bool on) {
    checks_.at(check)->setState(on ? ControlStateValue::on : ControlStateValue::off);
}

void GeneralPreferencesWidget::setChecksEnabled(bool enabled) {
    // The description under each box follows its enabled state by itself; the pop-ups are left
    // alone and go through setPopUpEnabled.
    for (auto& [which, check] : checks_) check->setEnabled(enabled);
}

void GeneralPreferencesWidget::setPopUpEnabled(PopUp popUp, bool enabled) {
    popUps_.at(popUp)->popUp().setEnabled(enabled);
}

void GeneralPreferencesWidget::fill(PopUp popUp, const std::vector<MenuEntry>& entries) {
    // Filling leaves nothing selected, so a selectTitle or selectFirst has to come after it, not
    // before.
    popUps_.at(popUp)->fill(entries);
}

void GeneralPreferencesWidget::selectTitle(PopUp popUp, const QString& title) {
    popUps_.at(popUp)->selectTitle(title);
}

void GeneralPreferencesWidget::selectFirst(PopUp popUp) { popUps_.at(popUp)->selectFirst(); }

std::optional<MenuEntry> GeneralPreferencesWidget::selected(PopUp popUp) const {
    return popUps_.at(popUp)->selected();
}

}  // namespace facetta
