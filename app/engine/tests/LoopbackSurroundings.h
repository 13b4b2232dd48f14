#pragma once

// The container's surroundings for tests against the fake backend on loopback: no helper program
// and no elevation, the WireGuard key in the keyring, no time servers, silent Wi-Fi watchers, the
// seeded locations bundle and the first of every random choice; errors go nowhere.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "SilentWatchers.h"
#include "helper/HelperAuthorization.h"
#include "platform/bundle/Bundle.h"
#include "platform/keychain/Keychain.h"
#include "platform/power/PowerEventSource.h"
#include "tavrin/EngineContainer.h"
#include "tavrin/WireguardKeyStorage.h"
#include "tessary/ErrorsTracking.h"

namespace tavrin::testing {

class SilentTracker : public tessary::ErrorsTracking {
public:
    void record(const platform::Error&, const std::optional<Data>&) override {}
    void addInfo(const std::string&, tessary::EventCategory, const std::optional<Data>&) override {}
};

inline EngineSurroundings loopbackSurroundings(const std::string& domain,
                                               const std::filesystem::path& helperFolder) {
    EngineSurroundings surroundings;
    surroundings.apiDomain = domain;
    surroundings.authorizationDomains = {domain};
    surroundings.helperLocations = {
        .socketPath = helperFolder / "absent.sock",
        .helperCopy = std::nullopt,
        .root = std::nullopt,
        .createElevator =
            []() -> std::expected<std::shared_ptr<helper::Elevator>, helper::HelperAuthorizationError> {
            return std::unexpected(helper::HelperAuthorizationError{"no elevation in tests"});
        }};
    surroundings.keyStorage = WireguardKeyStorage::create(platform::Keychain::create());
    surroundings.timeSources = std::vector<std::string>{};
    surroundings.powerEvents = platform::PowerEventSource::create();
    surroundings.wlanWatchers = {.skyvet = std::make_shared<SilentWiFi>(),
                                 .primaryInterfaceMonitor = std::make_shared<SilentInterfaces>(),
                                 .sandman = nullptr};
    surroundings.gorvathSettings.bundle = [] {
        return *platform::Bundle::at(std::filesystem::path(GORVATH_BUNDLE_DIR));
    };
    surroundings.randomIndex = [](std::size_t) { return std::size_t{0}; };
    return surroundings;
}

}  // namespace tavrin::testing
