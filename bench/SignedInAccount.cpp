/*
 * Signs one fixed user in against a fake backend that a benchmark can size, and keeps the
 * surroundings of that sign-in alive for the program run afterwards. start() builds them in a
 * fixed order: certificate authority, backend with its grown catalogue, host names led to the
 * backend's port, keyring, and last the sign-in through a short-lived engine. A failing step ends
 * start() with a text and drops what was built so far. The engine is gone when start() returns;
 * the backend, the hosts' view and the keyring stay in Parts until the account is destroyed.
 */
#include "SignedInAccount.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <map>
#include <nlohmann/json.hpp>
#include <string_view>

#include "PrivateBackendView.h"
#include "UnrecordedErrors.h"
#include "acctora/UserService.h"
#include "platform/bundle/Bundle.h"
#include "platform_keychain_testing/KeyringSession.h"
#include "tavrin/EngineContainer.h"
#include "testbed/FakeBackend.h"
#include "testbed/FakeTokenIssuer.h"
#include "testbed/Recorder.h"
#include "testbed/SharedSessionTrust.h"
#include "testbed/WaitFor.h"

namespace tavrin_bench {
namespace {

using namespace std::chrono_literals;

constexpr auto kSignInBound = 30s;
// Keys both the canned answer and the later search through the requests, so the two cannot drift
// apart.
constexpr std::string_view kCataloguePath = "/api/location/list/";
// Countries the added regions are spread over, each with a flag.
constexpr std::array<std::string_view, 10> kAddedCountries = {"FR", "ES", "IT", "PL", "SE",
                                                              "NO", "FI", "DK", "AT", "CH"};

// The backend's catalogue grown to `locations` regions: its own first (the optimal location is one
// of them), then regions spread over further countries of its first category.
nlohmann::json catalogueOf(int locations) {
    auto answer = testbed::FakeBackend::fixture("location-catalogue");
    auto& data = answer["data"];
    auto& countryNodes = data["items"][0]["items"];
    // Holds indices, not references: a push_back into countryNodes may move the nodes already
    // there.
    std::map<std::string_view, std::size_t> nodeOf;
    // The fixture's own regions count towards the total, so a fixture that already has enough is
    // returned unchanged, never cut. Countries are taken in turn: added 0 gives FR-0, added 1
    // gives ES-1, and added 10 comes back to FR as FR-10.
    for (int added = 0; static_cast<int>(data["locations"].size()) < locations; ++added) {
        const auto code = kAddedCountries[static_cast<std::size_t>(added) % kAddedCountries.size()];
        const std::string countryId = "1." + std::string(code);
        // A country enters the list and the tree with its first region, so no added country is
        // left empty.
        if (!nodeOf.contains(code)) {
            data["countries"].push_back({{"name", "Country " + std::string(code)},
                                         {"code", code},
                                         {"id", countryId},
                                         {"phrases", {code}}});
            countryNodes.push_back({{"type", 1}, {"id", countryId}, {"items", nlohmann::json::array()}});
            nodeOf[code] = countryNodes.size() - 1;
        }
        const std::string region = std::string(code) + "-" + std::to_string(added);
        const std::string regionId = "2." + region;
        data["locations"].push_back({{"name", "City " + region},
                                     {"region", region},
                                     {"countryCode", code},
                                     {"id", regionId},
                                     {"phrases", {"city", region}},
                                     {"type", added % 3},
                                     {"via", ""},
                                     {"target", ""}});
        // The tree refers to the region by the id of its entry in the flat list, such as 2.FR-10
        // under 1.FR.
        countryNodes[nodeOf[code]]["items"].push_back(
            {{"type", 2}, {"id", regionId}, {"items", nlohmann::json::array()}});
    }
    return answer;
}

}  // namespace

// Members are destroyed in reverse order, so the keyring and the view go before the backend they
// were set up around.
struct SignedInAccount::Parts {
    testbed::FakeBackend backend{
        testbed::sharedSessionAuthority().issueLeaf({"127.0.0.1"}, backendHostNames())};
    testbed::FakeTokenIssuer issuer{backend};
    std::unique_ptr<BackendHostsView> view;
    std::unique_ptr<platform_keychain_testing::KeyringSession> keyring;

    int port() const { return std::stoi(backend.domain().substr(backend.domain().rfind(':') + 1)); }

    std::expected<void, std::string> signIn() {
        auto made = tavrin::EngineContainer::create({.userAgent = "bench",
                                                     .exceptionTracker = std::make_shared<UnrecordedErrors>(),
                                                     .eventsTracker = nullptr});
        if (!made) return std::unexpected("no engine: " + made.error().description());
        const auto engine = *made;
        testbed::Recorder<bool> signedIn;
        engine->userService()->login(
            "alex@example.test", "correct-horse-battery",
            [&](bool success, std::optional<platform::Error>) { signedIn.record(success); });
        // The login answers through a callback, so this blocks until it has recorded a result or
        // the bound runs out.
        const bool answered = testbed::waitFor([&] { return signedIn.count() > 0; }, kSignInBound);
        engine->invalidate();
        // The result is read only when one was recorded. A refusal and a timeout give the same
        // text, as the callback drops its error.
        if (!answered || !signedIn.values().front())
            return std::unexpected(std::string("the sign-in failed"));
        return {};
    }
};

std::expected<std::unique_ptr<SignedInAccount>, std::string> SignedInAccount::start(int locations) {
    // The authority first: nothing may use the shared session before it trusts it.
    testbed::sharedSessionAuthority();
    auto parts = std::make_unique<Parts>();
    parts->backend.setAnswer("POST", std::string(kCataloguePath),
                             testbed::FakeAnswer::json(catalogueOf(locations)));
    const auto resources = platform::Bundle::main()->resourcePath();
    if (!resources) return std::unexpected(std::string("the program's resource folder is unknown"));
    // Has to precede the sign-in: the engine is given no address and finds the backend by the
    // build's host names.
    auto view = BackendHostsView::lead(parts->port(), testbed::sharedSessionAuthority(), *resources);
    if (!view) return std::unexpected(view.error());
    parts->view = std::move(*view);
    auto keyring = platform_keychain_testing::KeyringSession::start("tavrin-bench-login");
    if (!keyring) return std::unexpected(keyring.error());
    parts->keyring = std::move(*keyring);
    if (auto signedIn = parts->signIn(); !signedIn) return std::unexpected(signedIn.error());
    // The constructor is private, which rules out make_unique.
    return std::unique_ptr<SignedInAccount>(new SignedInAccount(std::move(parts)));
}

SignedInAccount::SignedInAccount(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}

// Defined here because Parts is incomplete in the header, and unique_ptr needs the whole type to
// delete it.
SignedInAccount::~SignedInAccount() {
    if (parts_->keyring) parts_->keyring->stop();
}

// Searches all the requests the backend reports, so one made before this call counts too; false
// once the bound has passed.
bool SignedInAccount::waitForCatalogueRequest() const {
    return testbed::waitFor(
        [this] {
            return std::ranges::any_of(parts_->backend.requests(),
                                       [](const auto& request) { return request.path == kCataloguePath; });
        },
        kSignInBound);
}

const std::string& SignedInAccount::busAddress() const { return parts_->keyring->busAddress(); }

}  // namespace tavrin_bench
