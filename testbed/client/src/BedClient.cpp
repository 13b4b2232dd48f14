/*
 * Sets up a client engine to run against the bed and brings it to a signed-in state. The keyring
 * item, the surroundings and the bundle are inputs prepared apart from each other, and the sign-in
 * then drives a finished container through its own callbacks. The socket's folder ties the
 * surroundings together, since both the helper's and the system VPN service's sockets are looked
 * for there.
 */
#include "testbed/BedClient.h"

#include <cstdint>
#include <fstream>
#include <vector>

#include "LoopbackSurroundings.h"
#include "acctora/UserService.h"
#include "grelwin/WireguardManager.h"
#include "platform/bundle/Bundle.h"
#include "platform/keychain/Keychain.h"
#include "platform/systemvpn/SystemVPNClient.h"
#include "sorvex/ProxyRunner.h"
#include "tavrin/Constants.h"
#include "tavrin/WireguardKeyStorage.h"
#include "testbed/BedBackend.h"
#include "testbed/FakeBackend.h"
#include "testbed/NetworkBed.h"
#include "testbed/Recorder.h"
#include "testbed/SharedSessionTrust.h"
#include "testbed/WaitFor.h"

namespace testbed {

// Files the key's text byte for byte, without decoding it, under the service, account and access
// group that the client's own constants name. Other attributes would make it a different item from
// the device's key.
bool storeTheBedsWireguardKey(const NetworkBed& bed) {
    const std::string key = bed.wireguardClientPrivateKey();
    return platform::Keychain::create()
        ->createItem("wireguard",
                     {{"service", std::string(tavrin::WireguardKeyStorage::kKeychainService)},
                      {"account", std::string(tavrin::WireguardKeyStorage::kKey)},
                      {"access_group", std::string(tavrin::Constants::groupBundleID)}},
                     std::vector<std::uint8_t>(key.begin(), key.end()))
        .has_value();
}

tavrin::EngineSurroundings bedSurroundings(const FakeBackend& backend, const BedSurroundings& options) {
    auto surroundings =
        tavrin::testing::loopbackSurroundings(backend.domain(), options.helperSocket.parent_path());
    // Set after the loopback surroundings are made, since these fields replace whatever they came
    // with.
    surroundings.helperLocations = {
        .socketPath = options.helperSocket,
        .helperCopy = std::filesystem::path(TAVRIN_HELPER_PROGRAM),
        .root = std::nullopt,
        .createElevator = [refusal = options.elevationRefusal]()
            -> std::expected<std::shared_ptr<helper::Elevator>, helper::HelperAuthorizationError> {
            // Every request for an elevator fails with this text. It is captured by copy because
            // the surroundings can outlive the options.
            return std::unexpected(helper::HelperAuthorizationError{refusal});
        }};
    // For a helper socket at /tmp/bed/helper.sock this is /tmp/bed/systemvpn.sock.
    surroundings.systemVPNManager =
        platform::SystemVPNClientManager::create(options.helperSocket.parent_path() / "systemvpn.sock");
    surroundings.ipResolverEndpoint = options.publicAddressEndpoint;
    return surroundings;
}

std::shared_ptr<const platform::Bundle> shippedBundleIn(const std::filesystem::path& folder,
                                                        ShippedResources resources) {
    // Written before anything is linked: a backend.cer among the program's resources is then
    // skipped as already there. In the other order this write would follow the link and overwrite
    // the program's own file.
    const auto& der = sharedSessionAuthority().intermediate().der;
    std::ofstream(folder / "backend.cer", std::ios::binary)
        .write(reinterpret_cast<const char*>(der.data()), static_cast<std::streamsize>(der.size()));
    const auto link = [&](const std::filesystem::path& resource) {
        // The first resource of a name wins, so the WireGuard program may be asked for even when
        // linking every resource has already brought it in. The link's target is canonical, hence
        // absolute, and holds wherever the folder lies.
        if (!std::filesystem::exists(folder / resource.filename())) {
            std::filesystem::create_symlink(std::filesystem::canonical(resource),
                                            folder / resource.filename());
        }
    };
    if (const auto ownResources = platform::Bundle::main()->resourcePath()) {
        if (resources.everyResource) {
            for (const auto& entry : std::filesystem::directory_iterator(*ownResources)) link(entry.path());
        } else if (const auto core = *ownResources / std::string(sorvex::ProxyRunner::kBundleIdentifier);
                   std::filesystem::exists(core)) {
            link(core);
        }
    }
    if (resources.wireguardTool) {
        if (const auto tool =
                platform::Bundle::main()->path(std::string(grelwin::WireguardManager::kToolResource), "")) {
            link(*tool);
        }
    }
    // Keeps the running program's info dictionary; only the resources come from the folder.
    return platform::Bundle::create(platform::Bundle::main()->infoDictionary(), folder);
}

// The bound applies to each wait separately, so the call can take up to twice as long. The first
// recorded value is read only after the wait has seen one, and loading starts only after a
// successful sign-in.
std::optional<std::string> signInAndLoad(tavrin::EngineContainer& container,
                                         std::chrono::milliseconds bound) {
    Recorder<bool> signedIn;
    container.userService()->login(
        kBedAccount, kBedPassword,
        [&](bool success, std::optional<platform::Error>) { signedIn.record(success); });
    if (!waitFor([&] { return signedIn.count() > 0; }, bound) || !signedIn.values().front()) {
        return "the sign-in failed";
    }
    Recorder<bool> loaded;
    container.load([&](bool done) { loaded.record(done); });
    if (!waitFor([&] { return loaded.count() > 0; }, bound) || !loaded.values().front()) {
        return "the user's modules did not load";
    }
    return std::nullopt;
}

}  // namespace testbed
