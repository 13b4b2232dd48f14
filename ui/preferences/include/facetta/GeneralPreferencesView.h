#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "facetta/MenuEntry.h"

namespace facetta {

// What the general pane's controller asks of its widget.
class GeneralPreferencesView {
public:
    enum class Check { startup, notifications, autoconnect };
    enum class PopUp { protocol, autoconnectLocation, autoconnectProtocol };

    virtual ~GeneralPreferencesView() = default;

    virtual bool isOn(Check check) const = 0;
    virtual void setOn(Check check, bool on) = 0;
    virtual void setChecksEnabled(bool enabled) = 0;
    virtual void setPopUpEnabled(PopUp popUp, bool enabled) = 0;
    // Replaces the items; the pop-up then has no current item.
    virtual void fill(PopUp popUp, const std::vector<MenuEntry>& entries) = 0;
    // The item of that title becomes current; with none, no item is.
    virtual void selectTitle(PopUp popUp, const QString& title) = 0;
    virtual void selectFirst(PopUp popUp) = 0;
    virtual std::optional<MenuEntry> selected(PopUp popUp) const = 0;
};

}  // namespace facetta
