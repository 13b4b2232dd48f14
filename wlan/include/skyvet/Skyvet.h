#pragma once

#include <memory>
#include <mutex>
#include <string_view>

#include "bedrune/Loggable.h"
#include "platform/wifi/WifiClient.h"
#include "skyvet/WiFiWatcher.h"

namespace skyvet {

// Watches the Wi-Fi client for changes of the joined network and reads it as a WLANRecord. It
// decides nothing: it logs, reads and forwards to its listener, on the client's queue.
class Skyvet : public WiFiWatcher, public bedrune::Loggable<Skyvet>, public std::enable_shared_from_this<Skyvet> {
    struct Private {
        explicit Private() = default;
    };

public:
    static constexpr std::string_view kTypeName = "Skyvet";

    // Over NetworkManager on the system bus.
    static std::shared_ptr<Skyvet> create();
    static std::shared_ptr<Skyvet> create(std::shared_ptr<platform::WifiClient> client);

    Skyvet(Private, std::shared_ptr<platform::WifiClient> client);

    void setListener(std::weak_ptr<SkyvetListener> listener) override;
    // A client that cannot start (no bus, no NetworkManager) is logged; nothing else happens.
    void startMonitoring(platform::WifiClient::EventType eventType) override;
    void stopMonitoring() override;
    std::optional<WiFiInterface> interface() const override;
    std::expected<std::shared_ptr<WLANRecord>, WLANError> currentRecord() override;

    const std::shared_ptr<platform::WifiClient>& client() const { return client_; }

private:
    void ssidDidChange();

    const std::shared_ptr<platform::WifiClient> client_;
    mutable std::mutex mutex_;
    std::weak_ptr<SkyvetListener> listener_;
};

}  // namespace skyvet
