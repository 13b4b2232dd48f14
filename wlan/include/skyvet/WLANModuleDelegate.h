#pragma once

#include <memory>

#include "skyvet/WiFiRecord.h"

namespace skyvet {

class WLANModule;

// Applies the rule of a newly joined network (the main application). Called on the module's
// queue "sync wlan handling".
class WLANModuleDelegate {
public:
    virtual ~WLANModuleDelegate() = default;

    virtual void wlanModule(WLANModule& module, const std::shared_ptr<WiFiRecord>& record) = 0;
};

}  // namespace skyvet
