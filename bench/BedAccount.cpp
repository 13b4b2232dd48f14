#include "BedAccount.h"

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

#include "SilentWatchers.h"
#include "acctora/UserService.h"
#include "grelwin/WireguardManager.h"
#include "helper/HelperAuthorization.h"
#include "platform/bundle/Bundle.h"
#include "platform/bundle/ScopedMainBundle.h"
#include "platform/keychain/Keychain.h"
#include "platform/power/PowerEventSource.h"
#include "platform/systemvpn/SystemVPNClient.h"
#include "platform_keychain_testing/KeyringSession.h"
#include "tavrin/Constants.h"
#include "tavrin/WireguardKeyStorage.h"
#include "testbed/FakeBackend.h"
#include "testbed/FakeTokenIssuer.h"
#include "testbed/NetworkBed.h"
#include "testbed/Recorder.h"
#include "testbed/ScopedHome.h"
#include "testbed/SharedSessionTrust.h"
#include "testbed/TempDir.h"
#include "testbed/TlsTestServer.h"
#include "testbed/WaitFor.h"

namespace {

using testbed::NetworkBed;
using namespace std::chrono_literals;

constexpr auto kSignInBound = 20s;

// The bundle the program ships, with the backend's pinned certificate the bed's: the window's
// resources, and the WireGuard program.
std::shared_ptr<const platform::Bundle> shippedBundleIn(const std::filesystem::path& folder) {
    const auto& der = testbed::sharedSessionAuthority().intermediate().der;
    std::ofstream(folder / "backend.cer", std::ios::binary)
        .write(reinterpret_cast<const char*>(der.data()), static_cast<std::streamsize>(der.size()));
    if (const auto resources = platform::Bundle::main()->resourcePath()) {
        for (const auto& entry : std::filesystem::directory_iterator(*resources)) {
            if (!std::filesystem::exists(folder / entry.path().filename())) {
                std::filesystem::create_symlink(std::filesystem::canonical(entry.path()),
                                                folder / entry.path().filename());
            }
        }
    }
    if (auto tool = platform::Bundle::main()->path(std::string(grelwin::WireguardManager::kToolResource), "");
        tool && !std::filesystem::exists(folder / "wireguard-go")) {
        std::filesystem::create_symlink(std::filesystem::canonical(*tool), folder / "wireguard-go");
    }
    return platform::Bundle::create(platform::Bundle::main()->infoDictionary(), folder);
}

}  // namespace

struct BedAccount::Parts {
    const NetworkBed& bed;
    std::filesystem::path helperSocket;
    testbed::ScopedHome home;
    std::unique_ptr<platform_keychain_testing::KeyringSession> keyring;
    testbed::TempDir resources;
    platform::ScopedMainBundle bundle{shippedBundleIn(resources.path())};
    testbed::FakeBackend backend{testbed::sharedSessionAuthority()};
    testbed::FakeTokenIssuer issuer{backend};
    // Starts the bed's WireGuard sessions, as the backend's session servers do.
    testbed::TlsTestServer sessionServer{testbed::sharedSessionAuthority()};

    Parts(const NetworkBed& bed, std::filesystem::path helperSocket)
        : bed(bed), helperSocket(std::move(helperSocket)) {}

    // The bed's server for every region and protocol. No DNS: the steps by hand set none either.
    void answerWithTheBedsServers() {
        const auto everyRegion = [](nlohmann::json item) {
            item["ipv4"] = NetworkBed::kServerAddress;
            return testbed::FakeBackend::serverInEveryRegion(item);
        };
        auto configs = testbed::FakeBackend::fixture("configs");
        auto& lists = configs["data"];
        lists["udp"] = everyRegion({{"domain", NetworkBed::kServerAddress},
                                    {"dns", nlohmann::json::array()},
                                    {"config", bed.openvpnClientConfig()}});
        lists["wg"] = everyRegion({{"domain", "127.0.0.1:" + std::to_string(sessionServer.port())},
                                   {"dns", nlohmann::json::array()},
                                   {"config", "client"}});
        backend.setAnswer("POST", "/api/v2/credential/",
                          testbed::FakeAnswer::json({{"success", true},
                                                     {"data",
                                                      {{"username", NetworkBed::kOpenvpnUsername},
                                                       {"password", NetworkBed::kOpenvpnPassword}}}}));
        backend.setAnswer("POST", "/api/v2/config/", testbed::FakeAnswer::json(configs, 200));
        const auto serverKey = bed.wireguardServerPublicKey();
        sessionServer.on("POST", "/start/", [serverKey](const testbed::RecordedRequest&) {
            return testbed::TestResponse{
                .status = 200,
                .body = nlohmann::json{{"data",
                                        {{"publicKey", serverKey},
                                         {"endpoint", NetworkBed::kServerAddress},
                                         {"port", NetworkBed::kWireguardPort},
                                         {"dns", nlohmann::json::array()},
                                         {"address", NetworkBed::kWireguardClientAddress}}}}
                            .dump()};
        });
        sessionServer.on("POST", "/stop/",
                         [](const testbed::RecordedRequest&) { return testbed::TestResponse{}; });
    }

    std::optional<std::string> build() {
        const std::string key = bed.wireguardClientPrivateKey();
        if (!platform::Keychain::create()->createItem(
                "wireguard",
                {{"service", std::string(tavrin::WireguardKeyStorage::kKeychainService)},
                 {"account", std::string(tavrin::WireguardKeyStorage::kKey)},
                 {"access_group", std::string(tavrin::Constants::groupBundleID)}},
                std::vector<std::uint8_t>(key.begin(), key.end()))) {
            return "the device's WireGuard key could not be stored";
        }
        answerWithTheBedsServers();
        return std::nullopt;
    }
};

std::expected<std::unique_ptr<BedAccount>, std::string> BedAccount::start(
    const NetworkBed& bed, const std::filesystem::path& helperSocket) {
    // The authority first: nothing may use the shared session before it trusts it.
    testbed::sharedSessionAuthority();
    auto parts = std::make_unique<Parts>(bed, helperSocket);
    auto keyring = platform_keychain_testing::KeyringSession::start("tavrin-bench-login");
    if (!keyring) return std::unexpected(keyring.error());
    parts->keyring = std::move(*keyring);
    if (const auto failure = parts->build()) return std::unexpected(*failure);
    return std::unique_ptr<BedAccount>(new BedAccount(std::move(parts)));
}

BedAccount::BedAccount(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}

BedAccount::~BedAccount() {
    if (parts_->keyring) parts_->keyring->stop();
}

tavrin::EngineSurroundings BedAccount::surroundings() const {
    tavrin::EngineSurroundings surroundings;
    surroundings.apiDomain = parts_->backend.domain();
    surroundings.authorizationDomains = {parts_->backend.domain()};
    surroundings.helperLocations = {
        .socketPath = parts_->helperSocket,
        .helperCopy = std::filesystem::path(TAVRIN_HELPER_PROGRAM),
        .root = std::nullopt,
        .createElevator =
            []() -> std::expected<std::shared_ptr<helper::Elevator>, helper::HelperAuthorizationError> {
            return std::unexpected(helper::HelperAuthorizationError{"no elevation in benchmarks"});
        }};
    surroundings.keyStorage = tavrin::WireguardKeyStorage::create(platform::Keychain::create());
    surroundings.timeSources = std::vector<std::string>{};
    surroundings.powerEvents = platform::PowerEventSource::create();
    surroundings.systemVPNManager =
        platform::SystemVPNClientManager::create(parts_->helperSocket.parent_path() / "systemvpn.sock");
    surroundings.gorvathSettings.bundle = [] {
        return *platform::Bundle::at(std::filesystem::path(GORVATH_BUNDLE_DIR));
    };
    surroundings.wlanWatchers = {
        .skyvet = std::make_shared<tavrin::testing::SilentWiFi>(),
        .primaryInterfaceMonitor = std::make_shared<tavrin::testing::SilentInterfaces>(),
        .sandman = nullptr};
    surroundings.randomIndex = [](std::size_t) { return std::size_t{0}; };
    return surroundings;
}

std::optional<std::string> BedAccount::signIn(tavrin::EngineContainer& container) const {
    testbed::Recorder<bool> signedIn;
    container.userService()->login(
        "alex@example.test", "correct-horse-battery",
        [&](bool success, std::optional<platform::Error>) { signedIn.record(success); });
    if (!testbed::waitFor([&] { return signedIn.count() > 0; }, kSignInBound) || !signedIn.values().front()) {
        return "the sign-in failed";
    }
    testbed::Recorder<bool> loaded;
    container.load([&](bool done) { loaded.record(done); });
    if (!testbed::waitFor([&] { return loaded.count() > 0; }, kSignInBound) || !loaded.values().front()) {
        return "the user's modules did not load";
    }
    const bool listed = testbed::waitFor(
        [&] {
            for (const auto& request : parts_->backend.requests()) {
                if (request.path == "/api/v2/config/") return true;
            }
            return false;
        },
        kSignInBound);
    if (!listed) return "the server lists were never asked for";
    return std::nullopt;
}
