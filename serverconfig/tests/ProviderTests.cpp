/*
 * Tests the provider and its data fetcher over a scripted backend, where a call gets the answer
 * set for its kind or is held until the test answers it. ProviderTest looks for the effects of a
 * download in three places: the stored file, the cache behind the fetches and the observers. Its
 * clock is virtual, so the bound on an event cycle can be reached without waiting. DataFetcherTest
 * covers the fetcher alone, above all what happens to requests still pending when it is released.
 */
#include <gtest/gtest.h>

#include <thread>

#include "GorvathTestSupport.h"
#include "ScriptedAccess.h"
#include "ScriptedFetcher.h"
#include "bedrune/KeychainError.h"
#include "gorvath/DataFetcher.h"
#include "gorvath/GorvathError.h"
#include "gorvath/GorvathProvider.h"
#include "platform/dispatch/ScopedVirtualClock.h"
#include "platform/json/Json.h"

namespace gorvath {
namespace {

using namespace std::chrono_literals;
using test::backendFailure;

// Puts one server in the udp list. Its domain, "fresh.example", is the mark by which a test tells
// a downloaded file from the seeded one.
parlon::ConfigsResponse configsAnswer(const std::string& region) {
    return *platform::json::decode<parlon::ConfigsResponse>(test::configsJSON(
        nlohmann::json::array({{{"region", region}, {"items", {test::server("fresh.example")}}}})));
}

// Has no countries, while the seed has two, so the count of countries tells which catalogue is
// being served.
std::shared_ptr<const parlon::LocationResponse> emptyCatalogue() { return parlon::LocationResponse::create({}, {}, {}, {}); }

// One entry against the seed's three, so a replaced list is easy to tell apart.
const std::vector<parlon::LocationAddress> kAddresses{{.region = "r", .address = "192.0.2.9"}};

class Observer : public GorvathObserver {
public:
    void gorvathProviderDidUpdateData(GorvathProvider&) override { updates.record(1); }
    testbed::Recorder<int> updates;
};

// Adds nothing; it only fills the monitor argument of eventsMonitor().
struct AnyMonitor : parlon::EventsMonitoring {};

// The type doubles as the id, so two events of one type also share their id.
parlon::Event event(std::int64_t type) {
    parlon::Event event;
    event.id = type;
    event.type = parlon::EventType(type);
    return event;
}

GorvathSettings builtSeeds() {
    GorvathSettings settings;
    settings.bundle = &test::builtBundle;
    return settings;
}

// The provider over a scripted backend, with the fake Secret Service and the seeds of the build.
class ProviderTest : public ::testing::Test {
protected:
    // Returns the raw, still enciphered text, or nullopt when there is no file.
    std::optional<std::string> storedFile(const std::string& name) { return testbed::readFile(scope.storage() / name); }
    // Sets the answers for the three list downloads only; credential and guard list calls stay
    // held until a test answers them.
    void answerEveryDownload(bool succeed) {
        if (succeed) {
            access->categories.answerWith(emptyCatalogue());
            access->addresses.answerWith(kAddresses);
            access->configs.answerWith(configsAnswer("fresh"));
        } else {
            access->categories.answerWith(std::unexpected(backendFailure()));
            access->addresses.answerWith(std::unexpected(backendFailure()));
            access->configs.answerWith(std::unexpected(backendFailure()));
        }
    }
    // Leaves out guard list and credential calls, so those can be checked on their own.
    std::size_t downloads() {
        return access->categories.calls.count() + access->addresses.calls.count() + access->configs.calls.count();
    }
    // The countries of the catalogue the provider serves; none when it serves an error.
    std::optional<std::size_t> cachedCountries() {
        // Asking also fills the cache when it is empty, which some tests rely on.
        const auto categories = provider->fetchLocationsCategories();
        if (!categories) return std::nullopt;
        return (*categories)->countries().size();
    }

    test::GorvathScope scope;
    // Declared ahead of the provider, so virtual time is in force when the provider is built and
    // until it is let go.
    platform::ScopedVirtualClock clock;
    std::shared_ptr<bedrune::FakeSecretStore> secrets = bedrune::FakeSecretStore::create();
    std::shared_ptr<bedrune::KeychainManager> keychain = test::fakeKeychain(secrets);
    std::shared_ptr<test::ScriptedAccess> access = std::make_shared<test::ScriptedAccess>();
    // Built with the fixture, so seeding and the first guard list request have already happened
    // when a test body starts. The scope above has to come first, or the seeds would land outside
    // the private home.
    std::shared_ptr<GorvathProvider> provider =
        GorvathProvider::configured(access, Referrer::tavrin, keychain, builtSeeds());
    std::shared_ptr<Observer> observer = std::make_shared<Observer>();
    AnyMonitor monitor;
};

TEST_F(ProviderTest, SetUpSeedsTheFilesAndAsksForTheGuardListOnly) {
    for (const char* name : {"locationsCategories", "locationsAddresses", "configs"}) {
        EXPECT_TRUE(storedFile(name).has_value()) << name;
    }
    EXPECT_EQ(cachedCountries(), 2u) << "the seed's catalogue";
    // The request was sent during set-up and is still held, as no answer was set for it.
    EXPECT_EQ(access->dnsGuard.calls.count(), 1u);
    EXPECT_EQ(downloads(), 0u);
    EXPECT_EQ(access->credentials.calls.count(), 0u);
}

TEST_F(ProviderTest, AnyStoredTextAuthorizesAtOnce) {
    // Authorizing asks only whether a credential is stored and does not decipher it. Text like
    // this counts here, although fetchConfig() would fetch a new credential in its place.
    ASSERT_TRUE(keychain->insert("credential", testbed::bytesOf("not enciphered at all")));
    testbed::Recorder<BackendResult<bool>> results;
    provider->authorize([&results](BackendResult<bool> result) { results.record(std::move(result)); });
    ASSERT_EQ(results.count(), 1u);
    EXPECT_EQ(results.values()[0], true);
    EXPECT_EQ(access->credentials.calls.count(), 0u);
}

TEST_F(ProviderTest, AuthorizeFetchesAndKeepsOnlyWhatTheSecretServiceTakes) {
    const struct {
        const char* name;
        BackendResult<parlon::Credential> answer;
        bool refuseWrite;
        std::optional<platform::Error> error;
    } cases[] = {
        {.name = "fetched and stored", .answer = parlon::Credential{"vpn-user", "vpn-pass"}, .refuseWrite = false,
         .error = std::nullopt},
        {.name = "write refused", .answer = parlon::Credential{"vpn-user", "vpn-pass"}, .refuseWrite = true,
         .error = platform::Error::from(bedrune::KeychainError::unexpected)},
        {.name = "backend failed", .answer = std::unexpected(backendFailure()), .refuseWrite = false,
         .error = backendFailure()[0]},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Lifts the refusal a previous case left behind; otherwise the insert below would fail.
        secrets->failCalls(bedrune::FakeSecretStore::Call::createItem, std::nullopt);
        ASSERT_TRUE(keychain->insert("credential", testbed::bytesOf("old text")));
        // Removes the stored text. With it still there, authorize() would complete at once and
        // never ask the backend.
        provider->invalidate();
        EXPECT_FALSE(keychain->string("credential").has_value());
        if (c.refuseWrite) {
            // Set only now, because the insert above needs a working store.
            secrets->failCalls(bedrune::FakeSecretStore::Call::createItem, bedrune::FakeSecretStore::failure());
        }
        testbed::Recorder<BackendResult<bool>> results;
        // The calls add up over the cases, so each case compares with the count before it.
        const auto callsBefore = access->credentials.calls.count();
        provider->authorize([&results](BackendResult<bool> result) { results.record(std::move(result)); });
        ASSERT_EQ(access->credentials.calls.count(), callsBefore + 1);
        access->credentials.answerHeld(c.answer);
        ASSERT_EQ(results.count(), 1u);
        const auto result = results.values()[0];
        // A new store has nothing in memory, so this reads what the secret service really holds.
        const auto stored = CredentialStore(keychain).credential(kKeyPassphrase);
        if (!c.error) {
            EXPECT_EQ(result, true);
            ASSERT_TRUE(stored.has_value());
            EXPECT_EQ(stored->username, "vpn-user");
            EXPECT_EQ(stored->password, "vpn-pass");
        } else {
            ASSERT_FALSE(result.has_value());
            ASSERT_EQ(result.error().size(), 1u);
            // For a refused write the caller gets the keychain's error, even though the backend
            // did deliver a credential.
            EXPECT_TRUE(result.error()[0].is(c.error->domain(), c.error->code())) << result.error()[0].description();
            EXPECT_FALSE(keychain->string("credential").has_value());
        }
    }
    secrets->failCalls(bedrune::FakeSecretStore::Call::createItem, std::nullopt);
}

TEST_F(ProviderTest, UserDefaultsHoldNoCredential) {
    provider->authorize([](BackendResult<bool>) {});
    // The recognisable password makes the search of the file below meaningful.
    access->credentials.answerHeld(parlon::Credential{"vpn-user", "s3cret-Pass"});
    // The guard list's answer writes the defaults file.
    access->dnsGuard.answerHeld(parlon::DNSGuard{{"10.8.0.1"}});
    // Makes sure that the credential was stored somewhere; without this, its absence from the
    // defaults would prove nothing.
    ASSERT_TRUE(CredentialStore(keychain).hasCredential());
    const auto defaults = platform::UserDefaults::standard();
    EXPECT_FALSE(defaults->stringForKey("credential").has_value());
    const auto file = testbed::readFile(defaults->filePath());
    ASSERT_TRUE(file.has_value());
    // Shows that the answer above reached the file, so the search below does not run over a file
    // without content.
    EXPECT_NE(file->find("lastCheckTime"), std::string::npos);
    for (const char* secret : {"credential", "vpn-user", "s3cret-Pass"}) {
        EXPECT_EQ(file->find(secret), std::string::npos) << secret;
    }
}

TEST_F(ProviderTest, FetchConfigGoesToTheProtocolsProvider) {
    // Written out by hand because configsJSON() always leaves the ipsec list empty.
    test::writeDataFile(scope, "configs",
                        test::sealed(nlohmann::json{{"udp", nlohmann::json::array()},
                                                    {"tcp", nlohmann::json::array()},
                                                    {"ipsec", {{{"region", "r"}, {"items", {test::server("ipsec.example")}}}}},
                                                    {"wg", nlohmann::json::array()}}
                                         .dump()));
    ASSERT_TRUE(CredentialStore(keychain).store({"user", "pass"}, kKeyPassphrase).has_value());
    testbed::Recorder<BackendResult<VPNServer>> results;
    const auto record = [&results](BackendResult<VPNServer> result) { results.record(std::move(result)); };
    provider->fetchConfig("r", IPSecProtocol{}, record);
    // The wg list is empty, so this ends at the lookup, before any WireGuard server is contacted.
    provider->fetchConfig("r", WireGuardProtocol{"client-key"}, record);
    // Both completions run before their calls return, so nothing is waited for and the results
    // stand in the order of the calls.
    ASSERT_EQ(results.count(), 2u);
    ASSERT_TRUE(results.values()[0].has_value());
    EXPECT_EQ(results.values()[0]->protocol, "ipsec");
    EXPECT_EQ(results.values()[0]->endpoint, "ipsec.example");
    ASSERT_FALSE(results.values()[1].has_value());
    EXPECT_TRUE(results.values()[1].error().at(0).is(
        kGorvathErrorDomain, static_cast<std::int64_t>(GorvathError::serverNotFoundWithSpecifiedRegion)));
    testbed::Recorder<std::expected<bool, platform::Error>> stops;
    // No WireGuard server was started by this provider, so there is none to stop and the error
    // comes at once.
    provider->stopWireguardServer([&stops](std::expected<bool, platform::Error> result) { stops.record(result); });
    ASSERT_EQ(stops.count(), 1u);
    EXPECT_TRUE(stops.values()[0].error().is(kGorvathErrorDomain,
                                             static_cast<std::int64_t>(GorvathError::failedToStopServer)));
}

TEST_F(ProviderTest, ReloadStoresTheFileOrLeavesItByteForByte) {
    // Keeps the enciphered text itself, so a failed reload that rewrote the file with different
    // bytes would show.
    const auto seeded = storedFile("configs");
    testbed::Recorder<bool> results;
    access->configs.answerWith(std::unexpected(backendFailure()));
    provider->reloadConfigs([&results](bool stored) { results.record(stored); });
    ASSERT_TRUE(results.waitForCount(1));
    EXPECT_FALSE(results.values()[0]);
    EXPECT_EQ(storedFile("configs"), seeded);

    access->configs.answerWith(configsAnswer("fresh"));
    provider->reloadConfigs([&results](bool stored) { results.record(stored); });
    ASSERT_TRUE(results.waitForCount(2));
    EXPECT_TRUE(results.values()[1]);
    EXPECT_NE(test::opened(*storedFile("configs")).find("fresh.example"), std::string::npos);
    using parlon::ServerConfigType;
    // Entry 0 belongs to the first, failed reload: one request asks for all four protocols, in
    // this order.
    EXPECT_EQ(access->configTypes.values()[0], (std::vector{ServerConfigType::tcp, ServerConfigType::udp,
                                                           ServerConfigType::ipsec, ServerConfigType::wireguard}));
}

// A list the fetches served already is replaced by the one a reload stored, and the observers
// hear of it before the caller's completion; a failed reload leaves both and tells no one.
TEST_F(ProviderTest, AStoredReloadReplacesWhatTheFetchesServeAndIsAnnounced) {
    provider->addObserver(observer);
    // These two fetches fill the cache from the seed. Without them, the later fetches could read
    // the new files directly and would not show that a cached list is replaced.
    ASSERT_EQ(cachedCountries(), 2u);
    ASSERT_EQ(provider->fetchLocationsAddresses()->size(), 3u);
    testbed::Recorder<std::size_t> heardBeforeCompletion;
    // Starts both location reloads and waits for two more completions. Each completion records how
    // many updates the observer had heard by then.
    const auto reload = [&](bool succeed) {
        const auto completions = heardBeforeCompletion.count();
        answerEveryDownload(succeed);
        provider->reloadLocationsCategories(
            [&](bool) { heardBeforeCompletion.record(observer->updates.count()); });
        provider->reloadLocationsAddress([&](bool) { heardBeforeCompletion.record(observer->updates.count()); });
        return heardBeforeCompletion.waitForCount(completions + 2);
    };

    ASSERT_TRUE(reload(false));
    // Neither download was stored, so nobody is told and the seed's catalogue is still served.
    EXPECT_EQ(observer->updates.count(), 0u);
    EXPECT_EQ(cachedCountries(), 2u);

    ASSERT_TRUE(reload(true));
    EXPECT_EQ(test::opened(*storedFile("locationsCategories")), R"({"countries":[],"categories":[],"items":[],"locations":[]})");
    // One update for each of the two stored lists.
    EXPECT_EQ(observer->updates.count(), 2u);
    // Entries 0 and 1 come from the failed reload, 2 and 3 from this one. Each completion must
    // have heard at least its own announcement; the other list's may come before or after, so 1 or
    // 2 is right.
    EXPECT_GE(heardBeforeCompletion.values()[2], 1u);
    EXPECT_GE(heardBeforeCompletion.values()[3], 1u);
    EXPECT_EQ(cachedCountries(), 0u);
    EXPECT_EQ(provider->fetchLocationsAddresses()->at(0).address, "192.0.2.9");
}

TEST_F(ProviderTest, EachLocationsEventRunsOneCycle) {
    const struct {
        const char* name;
        std::vector<parlon::Event> events;
        bool downloadsSucceed;
        // A cycle runs for each event of type 3. Two of them among others give 2 cycles, thus 6
        // downloads and 2 updates, even though they share an id.
        std::size_t cycles;
    } cases[] = {
        {.name = "no event of that type", .events = {event(1), event(2), event(7)}, .downloadsSucceed = true, .cycles = 0},
        {.name = "two among others", .events = {event(3), event(1), event(3)}, .downloadsSucceed = true, .cycles = 2},
        {.name = "downloads fail", .events = {event(3)}, .downloadsSucceed = false, .cycles = 1},
    };
    provider->addObserver(observer);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The counts add up over the cases, so the checks below use the difference.
        const auto before = std::pair{downloads(), observer->updates.count()};
        const auto categoriesFile = storedFile("locationsCategories");
        answerEveryDownload(c.downloadsSucceed);
        cachedCountries();  // fills the cache when it is empty
        // With the file gone, the next fetch shows what the cycle did: a cached list still
        // answers, a cleared cache gives an error, and a stored download gives the new catalogue.
        std::filesystem::remove(scope.storage() / "locationsCategories");
        provider->eventsMonitor(monitor, c.events);
        // The cycle returns once both location downloads are handled; configurations are not waited for.
        EXPECT_TRUE(access->configs.calls.waitForCount(access->categories.calls.count()));
        EXPECT_EQ(downloads() - before.first, 3 * c.cycles);
        // Observers hear of a cycle even when its downloads fail, because the cache was cleared
        // all the same.
        EXPECT_EQ(observer->updates.count() - before.second, c.cycles);
        const auto categories = provider->fetchLocationsCategories();
        if (c.cycles == 0) {
            EXPECT_TRUE(categories.has_value()) << "the cache is kept";
        } else if (c.downloadsSucceed) {
            EXPECT_EQ((*categories)->countries().size(), 0u) << "the new file is read";
        } else {
            EXPECT_FALSE(categories.has_value()) << "the cache was cleared and there is no file";
        }
        // Puts the file back when the case left none, since the next case reads it again at its
        // start.
        if (!storedFile("locationsCategories")) test::writeDataFile(scope, "locationsCategories", *categoriesFile);
    }
}

TEST_F(ProviderTest, LocationDownloadThatNeverAnswersEndsTheCycleAtTheBound) {
    provider->addObserver(observer);
    ASSERT_EQ(cachedCountries(), 2u);
    // Only addresses and configurations get an answer, so the categories request alone keeps the
    // cycle open.
    access->addresses.answerWith(kAddresses);
    access->configs.answerWith(configsAnswer("fresh"));
    // The categories download is held; its file is replaced behind the cache meanwhile.
    test::writeDataFile(scope, "locationsCategories", test::sealed(R"({"countries":[],"categories":[],"items":[],"locations":[]})"));
    // eventsMonitor() blocks until the downloads are handled or the bound is reached, so it needs
    // a thread of its own while the test moves the clock.
    std::thread eventsThread([this] { provider->eventsMonitor(monitor, {event(3)}); });
    // Waits until the cycle has sent its requests; moving the clock earlier could pass time before
    // the bound had begun to count.
    ASSERT_TRUE(access->configs.calls.waitForCount(1));
    clock.advance(119s);
    // At 119 seconds the cycle must still be waiting. The 100 ms are real time, given to a wrong
    // early update so that it can show itself.
    EXPECT_FALSE(observer->updates.waitForCount(1, 100ms));
    // Completes 120 seconds of virtual time, which is the bound.
    clock.advance(1s);
    EXPECT_TRUE(observer->updates.waitForCount(1));
    EXPECT_EQ(cachedCountries(), 0u) << "the cache was cleared at the bound";
    EXPECT_NE(scope.log().find("Location downloads still running at the bound"), std::string::npos);
    // A late answer still stores its file (and, without a bound, would end the cycle here).
    access->categories.answerHeld(parlon::LocationResponse::create({}, {}, {}, {}));
    // Joined only after the bound has passed; before that the thread would still be waiting on the
    // held download.
    eventsThread.join();
    EXPECT_EQ(test::opened(*storedFile("locationsCategories")), R"({"countries":[],"categories":[],"items":[],"locations":[]})");
    // The late answer stores its file without a second announcement.
    EXPECT_EQ(observer->updates.count(), 1u);
}

// The fetcher alone, over the scripted backend.
class DataFetcherTest : public ::testing::Test {
protected:
    test::GorvathScope scope;
    std::shared_ptr<test::ScriptedAccess> access = std::make_shared<test::ScriptedAccess>();
    std::shared_ptr<DataProviderFactory> factory = DataProviderFactory::create(Referrer::tavrin, &test::builtBundle);
    std::shared_ptr<CredentialStore> credentials =
        std::make_shared<CredentialStore>(test::fakeKeychain(bedrune::FakeSecretStore::create()));
    // The fixture holds this reference so that a test can release the fetcher in the middle of a
    // request.
    std::shared_ptr<DataFetcher> fetcher = DataFetcher::create(access, factory, credentials);
};

TEST_F(DataFetcherTest, ReleasedFetcherCallsNothingBackAndStoresNothing) {
    // Gives the late answer a file that it could overwrite, so an unchanged file means something.
    seedDataFiles(*factory);
    const auto configsBefore = testbed::readFile(scope.storage() / "configs");
    testbed::Recorder<int> calledBack;
    fetcher->refreshConfigs([&calledBack](bool) { calledBack.record(1); });
    fetcher->refreshLocationsCategories([&calledBack](bool) { calledBack.record(1); });
    fetcher->obtainCredential([&calledBack](BackendResult<parlon::Credential>) { calledBack.record(1); });
    fetcher->obtainDNSGuardDomains([&calledBack](BackendResult<parlon::DNSGuard>) { calledBack.record(1); });
    // All four requests are still held. If one of them kept the fetcher alive, its late answer
    // below would call back or store something.
    fetcher.reset();
    access->configs.answerHeld(configsAnswer("late"));
    access->categories.answerHeld(emptyCatalogue());
    access->credentials.answerHeld(parlon::Credential{"late", "answer"});
    access->dnsGuard.answerHeld(parlon::DNSGuard{{"10.8.0.1"}});
    EXPECT_EQ(calledBack.count(), 0u);
    EXPECT_EQ(testbed::readFile(scope.storage() / "configs"), configsBefore);
    // The late credential must not reach the store either, although the store itself outlives the
    // fetcher.
    EXPECT_FALSE(credentials->hasCredential());
}

TEST_F(DataFetcherTest, GuardListAndBackendFailuresPassThroughUnchanged) {
    testbed::Recorder<BackendResult<parlon::DNSGuard>> results;
    // Both requests are held together, and the recorder keeps the results in the order of the
    // answers: first the list, then the failure.
    fetcher->obtainDNSGuardDomains([&results](BackendResult<parlon::DNSGuard> result) { results.record(result); });
    fetcher->obtainDNSGuardDomains([&results](BackendResult<parlon::DNSGuard> result) { results.record(result); });
    access->dnsGuard.answerHeld(parlon::DNSGuard{{"10.8.0.1"}});
    access->dnsGuard.answerHeld(std::unexpected(backendFailure()));
    ASSERT_EQ(results.count(), 2u);
    EXPECT_EQ(results.values()[0]->dnsGuard, std::vector<std::string>{"10.8.0.1"});
    EXPECT_TRUE(results.values()[1].error().at(0).is("Parlon.NetworkError", 3));
}

}  // namespace
}  // namespace gorvath
