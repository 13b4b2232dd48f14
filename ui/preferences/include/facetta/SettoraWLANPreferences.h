#pragma once

#include <memory>

#include "skyvet/WLANPreferencesManagable.h"

namespace settora {
class Settora;
}

namespace facetta {

// The Wi-Fi monitor's view of the default rules, answered by the typed accessors. The program
// keeps it beside its preferences module, which the monitor holds only weakly.
class SettoraWLANPreferences : public skyvet::WLANPreferencesManagable {
public:
    static std::shared_ptr<SettoraWLANPreferences> create(std::shared_ptr<settora::Settora> settora);

    skyvet::WiFiRule securedWiFiRule() const override;
    skyvet::WiFiRule unsecuredWiFiRule() const override;

    explicit SettoraWLANPreferences(std::shared_ptr<settora::Settora> settora)
        : settora_(std::move(settora)) {}

private:
    std::shared_ptr<settora::Settora> settora_;
};

}  // namespace facetta
