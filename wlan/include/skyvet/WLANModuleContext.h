#pragma once

#include <memory>

#include "skyvet/WLANPreferencesManagable.h"
#include "skyvet/WLANStorage.h"

namespace skyvet {

// What the Wi-Fi module is configured from (WLANModule::Context). The module holds `settora`
// weakly once made; the context must carry a storage.
struct WLANModuleContext {
    std::shared_ptr<WLANPreferencesManagable> settora;
    std::shared_ptr<WLANStorage> storage;
};

}  // namespace skyvet
