#pragma once

#include <memory>

#include "skyvet/WLANPreferencesManagable.h"

namespace settora {
class Settora;
}

namespace tavrin {

// The user's default Wi-Fi rules as the Wi-Fi module reads them: the stored rule texts, where an
// absent or unknown text is "ask". Holds the settings weakly, as the module would hold them.
class SettoraWLANPreferences : public skyvet::WLANPreferencesManagable {
public:
    explicit SettoraWLANPreferences(std::weak_ptr<settora::Settora> settora);

    skyvet::WiFiRule securedWiFiRule() const override;
    skyvet::WiFiRule unsecuredWiFiRule() const override;

private:
    const std::weak_ptr<settora::Settora> settora_;
};

}  // namespace tavrin
