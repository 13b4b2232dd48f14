#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "tavrin/EngineContainer.h"

namespace platform {
class Bundle;
}

namespace testbed {

class FakeBackend;
class NetworkBed;

// The bed's peer knows one client key: stores it in the keyring as the device's WireGuard key.
bool storeTheBedsWireguardKey(const NetworkBed& bed);

struct BedSurroundings {
    // The helper program's socket; its system VPN service's is beside it.
    std::filesystem::path helperSocket{};
    // What asking for elevation answers: the helper program runs already.
    std::string elevationRefusal{};
    // The public-address service; empty: the build's.
    std::string publicAddressEndpoint{};
};

// What the program is built with, but for the fake backend, the helper program at the socket, the
// keyring's WireGuard key, and no Wi-Fi or interface events.
tavrin::EngineSurroundings bedSurroundings(const FakeBackend& backend, const BedSurroundings& options);

struct ShippedResources {
    // Every resource of the running program (the window's among them), not its proxy core's
    // bundle only.
    bool everyResource = false;
    // The WireGuard program, where the resources do not hold it.
    bool wireguardTool = false;
};

// The bundle the program ships, made in `folder`: the backend's pinned certificate is the shared
// session authority's intermediate, beside links to the running program's resources.
std::shared_ptr<const platform::Bundle> shippedBundleIn(const std::filesystem::path& folder,
                                                        ShippedResources resources);

// Signs the test account in through the engine and loads the user's modules, each within the
// bound; the failure otherwise.
std::optional<std::string> signInAndLoad(tavrin::EngineContainer& container, std::chrono::milliseconds bound);

}  // namespace testbed
