// The container over the real backend client, account services, server configuration, settings
// and locations, speaking pinned TLS to the fake backend on loopback, with its secrets in a
// private keyring. The helper program is absent: the container must build and load without it.

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "LoopbackSurroundings.h"
#include "acctora/UserService.h"
#include "facetta/SettoraAccessors.h"
#include "helper/HelperAuthorization.h"
#include "placora/LocationsObservers.h"
#include "placora/Placora.h"
#include "platform/bundle/Bundle.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/keychain/Keychain.h"
#include "platform/power/PowerEventSource.h"
#include "platform_keychain_testing/KeyringTest.h"
#include "settora/Settora.h"
#include "tavrin/ConnectionCommunicatior.h"
#include "tavrin/Constants.h"
#include "tavrin/EngineContainer.h"
#include "tavrin/WireguardKeyStorage.h"
#include "tessary/ErrorsTracking.h"
#include "tessary/StandardKeychainManager.h"
#include "testbed/FakeAnswer.h"
#include "testbed/FakeBackend.h"
#include "testbed/FakeTokenIssuer.h"
#include "testbed/PinnedBackendBundle.h"
#include "testbed/Recorder.h"
#include "testbed/SharedSessionTrust.h"
#include "testbed/TempDir.h"
#include "testbed/WaitFor.h"

namespace tavrin {
namespace {

using namespace std::chrono_literals;

class EngineContainerTest : public platform_keychain_testing::KeyringTest {
protected:
    void SetUp() override {
        KeyringTest::SetUp();
        if (HasFatalFailure()) return;
        container_ = makeContainer();
    }

    // A container over the fake backend, the private keyring and a helper that is not there.
    std::shared_ptr<EngineContainer> makeContainer() {
        auto made = EngineContainer::create(
            {.userAgent = "engine-tests", .exceptionTracker = tracker_, .eventsTracker = nullptr},
            testing::loopbackSurroundings(backend_.domain(), helperFolder_.path()));
        EXPECT_TRUE(made.has_value()) << made.error().description();
        return made.value_or(nullptr);
    }

    void TearDown() override {
        if (container_) container_->invalidate();
        container_.reset();
        KeyringTest::TearDown();
    }

    bool signIn() {
        testbed::Recorder<bool> outcomes;
        container_->userService()->login(
            "alex@example.test", "correct-horse-battery",
            [&](bool success, std::optional<platform::Error>) { outcomes.record(success); });
        return outcomes.waitForCount(1) && outcomes.values().front();
    }

    std::optional<bool> load() { return load(*container_); }
    static std::optional<bool> load(EngineContainer& container) {
        testbed::Recorder<bool> outcomes;
        container.load([&](bool loaded) { outcomes.record(loaded); });
        if (!outcomes.waitForCount(1, 20s)) return std::nullopt;
        return outcomes.values().front();
    }

    std::size_t hits(std::string_view path) const {
        std::size_t count = 0;
        for (const auto& request : backend_.requests()) count += request.path == path;
        return count;
    }

    // The VPN credential the server configuration keeps in the keyring.
    bool credentialStored() const {
        auto secret = platform::Keychain::create()->lookup(
            {{"service", std::string(Constants::serviceID)}, {"account", "credential"}});
        return secret && *secret && !(*secret)->empty();
    }

    testbed::PinnedBackendBundle bundle_{testbed::sharedSessionAuthority()};
    testbed::FakeBackend backend_{testbed::sharedSessionAuthority()};
    testbed::FakeTokenIssuer issuer_{backend_};
    testbed::TempDir helperFolder_;
    std::shared_ptr<testing::SilentTracker> tracker_ = std::make_shared<testing::SilentTracker>();
    std::shared_ptr<EngineContainer> container_;
};

TEST_F(EngineContainerTest, WithoutAUserTheLoadReportsFalseAndBuildsNothing) {
    // A credential left from an earlier user.
    const std::string stale = "stale-credential";
    ASSERT_TRUE(tessary::standardKeychainManager(false, bedrune::Accessibility::always(true),
                                                 std::string(Constants::groupBundleID),
                                                 std::string(Constants::serviceID))
                    ->insert("credential", std::vector<std::uint8_t>(stale.begin(), stale.end())));
    ASSERT_TRUE(credentialStored());
    EXPECT_EQ(load(), false);
    // Signing the user service out reached the server configuration, which forgot it.
    EXPECT_TRUE(testbed::waitFor([&] { return !credentialStored(); }));
    EXPECT_FALSE(container_->isLoaded());
    EXPECT_EQ(container_->settora(), nullptr);
    EXPECT_EQ(container_->connectionCommunicator(), nullptr);
    EXPECT_FALSE(container_->engineState().wasLoaded);
}

TEST_F(EngineContainerTest, SignInLoadSignOutAndInAgainKeepsTheWholeRunServices) {
    const auto engine = container_->networkEngine();
    const auto helperClient = container_->helperCommunicator();
    const auto wlanStorage = container_->modelStorage().wlanStorage;
    const auto favorites = container_->modelStorage().favoritesStorage;
    const auto provider = container_->gorvathProvider();

    ASSERT_TRUE(signIn());
    // A new user has the server configuration fetch the VPN credential into the keyring.
    EXPECT_TRUE(testbed::waitFor([&] { return credentialStored(); }));
    EXPECT_EQ(hits("/api/v2/credential/"), 1u);
    ASSERT_EQ(load(), true);
    EXPECT_TRUE(container_->isLoaded());
    EXPECT_TRUE(container_->engineState().wasLoaded);
    auto settings = container_->settora();
    ASSERT_NE(settings, nullptr);
    // The user's own settings, keyed by the decimal identifier, filled from the backend's defaults.
    EXPECT_EQ(settings->identifier(), "4021");
    EXPECT_EQ(facetta::connectionProtocol(*settings), tessary::ConnectionProtocol::wg);
    EXPECT_TRUE(settings->shouldUseOptimalLocation());
    EXPECT_NE(container_->placora(), nullptr);
    EXPECT_NE(container_->connectionCommunicator(), nullptr);
    EXPECT_NE(container_->killSwitchMonitor(), nullptr);
    const auto firstCommunicator = container_->connectionCommunicator();

    // Signing out forgets the credential and ends only the per-user modules.
    container_->userService()->invalidate();
    EXPECT_TRUE(testbed::waitFor([&] { return !credentialStored(); }));
    container_->invalidate();
    EXPECT_FALSE(container_->isLoaded());
    EXPECT_TRUE(container_->engineState().wasLoaded);
    EXPECT_EQ(container_->settora(), nullptr);
    EXPECT_EQ(container_->placora(), nullptr);
    EXPECT_EQ(container_->connectionCommunicator(), nullptr);

    ASSERT_TRUE(signIn());
    ASSERT_EQ(load(), true);
    EXPECT_NE(container_->connectionCommunicator(), firstCommunicator);
    EXPECT_EQ(container_->networkEngine(), engine);
    EXPECT_EQ(container_->helperCommunicator(), helperClient);
    EXPECT_EQ(container_->modelStorage().wlanStorage, wlanStorage);
    EXPECT_EQ(container_->modelStorage().favoritesStorage, favorites);
    EXPECT_EQ(container_->gorvathProvider(), provider);
}

// An answer of the backend held back until released; released at the latest when it goes, on every
// way out of a test, before the backend waits for its handlers.
struct HeldAnswer {
    std::promise<void> gate;
    std::shared_future<void> released = gate.get_future().share();
    bool isReleased = false;
    void release() {
        if (!std::exchange(isReleased, true)) gate.set_value();
    }
    ~HeldAnswer() { release(); }
};

// The user signs out while the load still waits for the backend's word on him: the load installs
// nothing, ends what it made and reports false, and the next load builds the modules as usual.
TEST_F(EngineContainerTest, AnInvalidationOvertakingTheLoadKeepsItsModulesOut) {
    ASSERT_TRUE(signIn());
    // The next run finds the stored tokens but not the user: its load asks the backend, which
    // holds the answer back until the invalidation has run.
    ASSERT_TRUE(std::filesystem::remove(home_.dataHome() / "tavrin" /
                                        std::string(acctora::UserService::kUserFileName)));
    auto next = makeContainer();
    ASSERT_NE(next, nullptr);
    HeldAnswer held;
    backend_.setHandler("POST", "/api/me/", [released = held.released](const testbed::FakeBackendRequest&) {
        released.wait();
        return testbed::FakeAnswer::json(testbed::FakeBackend::fixture("identity"));
    });

    const auto asked = hits("/api/me/");
    testbed::Recorder<bool> outcomes;
    next->load([&](bool loaded) { outcomes.record(loaded); });
    ASSERT_TRUE(testbed::waitFor([&] { return hits("/api/me/") > asked; }));
    next->invalidate();
    held.release();
    ASSERT_TRUE(outcomes.waitForCount(1, 20s));
    EXPECT_FALSE(outcomes.values().front());
    EXPECT_FALSE(next->isLoaded());
    EXPECT_FALSE(next->engineState().wasLoaded);
    EXPECT_EQ(next->settora(), nullptr);
    EXPECT_EQ(next->placora(), nullptr);
    EXPECT_EQ(next->connectionCommunicator(), nullptr);
    EXPECT_EQ(next->killSwitchMonitor(), nullptr);

    EXPECT_EQ(load(*next), true);
    EXPECT_NE(next->connectionCommunicator(), nullptr);
    next->invalidate();
}

// What the locations list shows of the module's catalogue: the regions of the countries at the
// top of its forest, in order (countries only under a category are not listed).
std::vector<std::string> listedRegions(placora::Placora& places) {
    const auto forest = places.forestProvider()->provideData();
    std::set<std::string> countries;
    for (const auto& country : forest.countries) countries.insert(country->identifier());
    std::vector<std::string> regions;
    for (const auto& top : forest.relations) {
        if (!countries.contains(top.identifier)) continue;
        for (const auto& region : top.children) regions.push_back(region.identifier);
    }
    return regions;
}

class LocationsHeard : public placora::LocationsReloadObserver {
public:
    void locationsDidChange(placora::Placora&) override { notices.record(1); }
    testbed::Recorder<int> notices;
};

// The backend's catalogue with one country more than the seed.
nlohmann::json catalogueWithFrance() {
    auto catalogue = testbed::FakeBackend::fixture("location-catalogue");
    auto& data = catalogue["data"];
    data["countries"].push_back(nlohmann::json::parse(R"({"name":"France","code":"FR","id":"1.FR","phrases":["France"]})"));
    data["items"].push_back(
        nlohmann::json::parse(R"({"type":1,"id":"1.FR","items":[{"type":2,"id":"2.fr-par","items":[]}]})"));
    data["locations"].push_back(nlohmann::json::parse(
        R"({"name":"Paris","region":"fr-par","countryCode":"FR","id":"2.fr-par","phrases":["Paris","France"],"type":1,"via":"","target":""})"));
    return catalogue;
}

// A first sign-in reads the shipped seed before its own download of the catalogue lands: the list
// shows the seed's regions, then the downloaded ones, with no word from the backend's events (the
// fake backend's events say nothing of locations unless a test asks it to).
TEST_F(EngineContainerTest, AFirstSignInShowsTheSeedThenTheCatalogueDownloadedAfterIt) {
    HeldAnswer held;
    backend_.setHandler("POST", "/api/location/list/",
                        [released = held.released, catalogue = catalogueWithFrance()](const testbed::FakeBackendRequest&) {
                            released.wait();
                            return testbed::FakeAnswer::json(catalogue);
                        });
    ASSERT_TRUE(signIn());
    ASSERT_EQ(load(), true);
    const auto places = container_->placora();
    ASSERT_NE(places, nullptr);
    const auto heard = std::make_shared<LocationsHeard>();
    places->addObserver(heard, platform::DispatchQueue::global());
    ASSERT_TRUE(testbed::waitFor([&] { return hits("/api/location/list/") == 1; }));
    EXPECT_EQ(listedRegions(*places), (std::vector<std::string>{"2.de-fra", "2.de-ber", "2.nl-ams"}))
        << "the seed's regions";

    // The addresses' download may be told first: the catalogue's notice is the one after which
    // the list shows the new country.
    const auto noticesBefore = heard->notices.count();
    held.release();
    const std::vector<std::string> downloaded{"2.de-fra", "2.de-ber", "2.nl-ams", "2.fr-par"};
    EXPECT_TRUE(testbed::waitFor([&] {
        return heard->notices.count() > noticesBefore && listedRegions(*places) == downloaded;
    }, 20s)) << "the list was told " << heard->notices.count() - noticesBefore << " times and shows "
             << ::testing::PrintToString(listedRegions(*places));
}

}  // namespace
}  // namespace tavrin
