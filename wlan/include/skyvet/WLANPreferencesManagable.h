#pragma once

#include "skyvet/WiFiRule.h"

namespace skyvet {

// The default rules for a network met for the first time; the preferences module conforms.
class WLANPreferencesManagable {
public:
    virtual ~WLANPreferencesManagable() = default;

    virtual WiFiRule securedWiFiRule() const = 0;
    virtual WiFiRule unsecuredWiFiRule() const = 0;
};

}  // namespace skyvet
