#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "platform/wifi/WifiClient.h"
#include "skyvet/SkyvetListener.h"
#include "skyvet/WLANError.h"
#include "skyvet/WLANRecord.h"

namespace skyvet {

// The default Wi-Fi interface as the Wi-Fi module asks about it.
struct WiFiInterface {
    std::optional<std::string> name;
    bool isActive = false;  // its service is active
};

// What the Wi-Fi module needs of the joined-network watcher (Skyvet).
class WiFiWatcher {
public:
    virtual ~WiFiWatcher() = default;

    virtual void setListener(std::weak_ptr<SkyvetListener> listener) = 0;
    virtual void startMonitoring(platform::WifiClient::EventType eventType) = 0;
    virtual void stopMonitoring() = 0;
    // None when the computer has no Wi-Fi interface. Never waits on the bus.
    virtual std::optional<WiFiInterface> interface() const = 0;
    // The joined network; noInterface or emptyIdentifier when there is none to read.
    virtual std::expected<std::shared_ptr<WLANRecord>, WLANError> currentRecord() = 0;
};

}  // namespace skyvet
