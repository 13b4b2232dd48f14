#pragma once

#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace skyvet {
class WiFiRecord;
}

namespace facetta {

// What the advanced pane's controller asks of its widget.
class AdvancedPreferencesView {
public:
    enum class RulePopUp { secured, unsecured };
    using Records = std::vector<std::shared_ptr<skyvet::WiFiRecord>>;

    virtual ~AdvancedPreferencesView() = default;

    // Replaces the items and makes the one of that title current (none when no item has it).
    virtual void fillRules(RulePopUp popUp, const std::vector<QString>& titles, const QString& selected) = 0;
    virtual std::optional<QString> selectedRule(RulePopUp popUp) const = 0;
    virtual bool isProtectionOn() const = 0;
    virtual void setProtectionOn(bool on) = 0;
    virtual void setProtectionSwitchEnabled(bool enabled) = 0;
    // The two rule pop-ups, the table with its rows' pop-ups, and the remove button.
    virtual void setProtectedControlsEnabled(bool enabled) = 0;
    virtual void clearSelection() = 0;
    // The table shows these records afresh, or moves to them row by row.
    virtual void showNetworks(Records records) = 0;
    virtual void updateNetworks(Records records) = 0;
    // The records of the selected rows, in row order.
    virtual Records selectedNetworks() const = 0;
};

}  // namespace facetta
