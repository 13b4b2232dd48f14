#pragma once

#include <QPointer>
#include <map>
#include <memory>

#include "facetta/ControllerWidget.h"
#include "facetta/GeneralPreferencesView.h"
#include "facetta/PopUpAdapter.h"

namespace facetta {

class Checkbox;
class CustomPopUpButton;
class GeneralPreferencesViewController;

// The general pane: three check boxes with their descriptions and the three pop-ups. It shows
// what its controller asks and forwards clicks and choices to it.
class GeneralPreferencesWidget : public ControllerWidget, public GeneralPreferencesView {
public:
    explicit GeneralPreferencesWidget(QWidget* parent = nullptr);
    ~GeneralPreferencesWidget() override;

    void bind(std::shared_ptr<pantrel::ViewController> controller) override;

    // Children, for tests and the gallery.
    Checkbox& check(Check check) const { return *checks_.at(check); }
    CustomPopUpButton& popUp(PopUp popUp) const;

    // --- GeneralPreferencesView
    bool isOn(Check check) const override;
    void setOn(Check check, bool on) override;
    void setChecksEnabled(bool enabled) override;
    void setPopUpEnabled(PopUp popUp, bool enabled) override;
    void fill(PopUp popUp, const std::vector<MenuEntry>& entries) override;
    void selectTitle(PopUp popUp, const QString& title) override;
    void selectFirst(PopUp popUp) override;
    std::optional<MenuEntry> selected(PopUp popUp) const override;

private:
    std::shared_ptr<GeneralPreferencesViewController> controller_;
    std::map<Check, Checkbox*> checks_;
    std::map<PopUp, std::unique_ptr<PopUpAdapter>> popUps_;
    pantrel::ViewLifetime<GeneralPreferencesView> lifetime_{*this};
};

}  // namespace facetta
