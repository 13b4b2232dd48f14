#pragma once

#include <map>
#include <memory>

#include "facetta/AdvancedPreferencesView.h"
#include "facetta/ControllerWidget.h"
#include "facetta/PopUpAdapter.h"

class QAbstractButton;
class QTableView;

namespace facetta {

class AdvancedPreferencesViewController;
class Checkbox;
class CustomPopUpButton;
class KnownNetworksModel;

// The advanced pane: the protection switch, the two default-rule pop-ups and the known networks
// in a table whose rule column holds a pop-up on every row.
class AdvancedPreferencesWidget : public ControllerWidget, public AdvancedPreferencesView {
public:
    explicit AdvancedPreferencesWidget(QWidget* parent = nullptr);
    ~AdvancedPreferencesWidget() override;

    void bind(std::shared_ptr<pantrel::ViewController> controller) override;

    // Children, for tests and the gallery.
    Checkbox& protectionSwitch() const { return *protection_; }
    CustomPopUpButton& rulePopUp(RulePopUp popUp) const;
    QTableView& table() const { return *table_; }
    KnownNetworksModel& model() const { return *model_; }
    QAbstractButton& removeButton() const { return *remove_; }
    // The pop-up open on a row's rule cell.
    CustomPopUpButton* rowPopUp(int row) const;

    // --- AdvancedPreferencesView
    void fillRules(RulePopUp popUp, const std::vector<QString>& titles, const QString& selected) override;
    std::optional<QString> selectedRule(RulePopUp popUp) const override;
    bool isProtectionOn() const override;
    void setProtectionOn(bool on) override;
    void setProtectionSwitchEnabled(bool enabled) override;
    void setProtectedControlsEnabled(bool enabled) override;
    void clearSelection() override;
    void showNetworks(Records records) override;
    void updateNetworks(Records records) override;
    Records selectedNetworks() const override;

private:
    void openEditors(int first, int last);

    std::shared_ptr<AdvancedPreferencesViewController> controller_;
    Checkbox* protection_ = nullptr;
    std::map<RulePopUp, std::unique_ptr<PopUpAdapter>> popUps_;
    QTableView* table_ = nullptr;
    KnownNetworksModel* model_ = nullptr;
    QAbstractButton* remove_ = nullptr;
    pantrel::ViewLifetime<AdvancedPreferencesView> lifetime_{*this};
};

}  // namespace facetta
