#pragma once

// The Wi-Fi module's watchers for tests that run no NetworkManager and watch no routes: no Wi-Fi
// interface, and one primary interface that is no VPN's.

#include <atomic>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "skyvet/PrimaryInterfaceWatcher.h"
#include "skyvet/WiFiWatcher.h"

namespace tavrin::testing {

class SilentWiFi : public skyvet::WiFiWatcher {
public:
    void setListener(std::weak_ptr<skyvet::SkyvetListener>) override {}
    void startMonitoring(platform::WifiClient::EventType) override { ++starts; }
    void stopMonitoring() override {}
    std::optional<skyvet::WiFiInterface> interface() const override { return std::nullopt; }
    std::atomic<int> starts{0};
    std::expected<std::shared_ptr<skyvet::WLANRecord>, skyvet::WLANError> currentRecord() override {
        return std::unexpected(skyvet::WLANError::emptyIdentifier);
    }
};

class SilentInterfaces : public skyvet::PrimaryInterfaceWatcher {
public:
    void setListener(std::weak_ptr<skyvet::PrimaryInterfaceListener>) override {}
    void startMonitoring() override {}
    void stopMonitoring() override {}
    std::string primaryInterface() override { return "eth0"; }
    std::vector<std::string> excludedRouteInterfaces() override { return {}; }
    bool isNonVPNInterface(const std::string&) override { return true; }
};

}  // namespace tavrin::testing
