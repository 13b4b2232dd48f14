#include "BedAccount.h"

#include <chrono>
#include <utility>

#include "platform/bundle/ScopedMainBundle.h"
#include "platform_keychain_testing/KeyringSession.h"
#include "testbed/BedBackend.h"
#include "testbed/BedClient.h"
#include "testbed/FakeBackend.h"
#include "testbed/FakeTokenIssuer.h"
#include "testbed/NetworkBed.h"
#include "testbed/ScopedHome.h"
#include "testbed/SharedSessionTrust.h"
#include "testbed/TempDir.h"
#include "testbed/TlsTestServer.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kSignInBound = 20s;

}  // namespace

struct BedAccount::Parts {
    std::filesystem::path helperSocket;
    testbed::ScopedHome home;
    std::unique_ptr<platform_keychain_testing::KeyringSession> keyring;
    testbed::TempDir resources;
    // The bundle the program ships, with the backend's pinned certificate the bed's: the window's
    // resources, and the WireGuard program.
    platform::ScopedMainBundle bundle{
        testbed::shippedBundleIn(resources.path(), {.everyResource = true, .wireguardTool = true})};
    testbed::FakeBackend backend{testbed::sharedSessionAuthority()};
    testbed::FakeTokenIssuer issuer{backend};
    // Starts the bed's WireGuard sessions, as the backend's session servers do.
    testbed::TlsTestServer sessionServer{testbed::sharedSessionAuthority()};

    explicit Parts(std::filesystem::path helperSocket) : helperSocket(std::move(helperSocket)) {}
};

std::expected<std::unique_ptr<BedAccount>, std::string> BedAccount::start(
    const testbed::NetworkBed& bed, const std::filesystem::path& helperSocket) {
    // The authority first: nothing may use the shared session before it trusts it.
    testbed::sharedSessionAuthority();
    auto parts = std::make_unique<Parts>(helperSocket);
    auto keyring = platform_keychain_testing::KeyringSession::start("tavrin-bench-login");
    if (!keyring) return std::unexpected(keyring.error());
    parts->keyring = std::move(*keyring);
    if (!testbed::storeTheBedsWireguardKey(bed)) {
        return std::unexpected(std::string("the device's WireGuard key could not be stored"));
    }
    // The bed's server for every region and protocol. No DNS: the steps by hand set none either.
    using enum testbed::BedServerList::Protocol;
    testbed::answerWithTheBed(parts->backend, parts->sessionServer, bed, {.lists = {{udp, {}}, {wg, {}}}});
    return std::unique_ptr<BedAccount>(new BedAccount(std::move(parts)));
}

BedAccount::BedAccount(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}

BedAccount::~BedAccount() {
    if (parts_->keyring) parts_->keyring->stop();
}

tavrin::EngineSurroundings BedAccount::surroundings() const {
    return testbed::bedSurroundings(parts_->backend, {.helperSocket = parts_->helperSocket,
                                                      .elevationRefusal = "no elevation in benchmarks"});
}

std::optional<std::string> BedAccount::signIn(tavrin::EngineContainer& container) const {
    if (auto failure = testbed::signInAndLoad(container, kSignInBound)) return failure;
    if (!testbed::awaitServerLists(parts_->backend, kSignInBound))
        return "the server lists were never asked for";
    return std::nullopt;
}
