/*
 * Tests the way from a stored configuration file to a finished VPN server record. LookupTest seals
 * lists into private storage and looks regions up; CommonProtocolsTest adds the credential and the
 * guard list, with a scripted fetcher that holds each credential request until the test answers
 * it. LocationsTest checks the cache in front of the location files. The credential store tests
 * stand apart and need only a fake secret store.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "GorvathTestSupport.h"
#include "ScriptedFetcher.h"
#include "bedrune/KeychainError.h"
#include "gorvath/CommonProtocolsProvider.h"
#include "gorvath/GorvathError.h"
#include "gorvath/LocationsProvider.h"
#include "gorvath/ServerProvider.h"

namespace gorvath {
namespace {

using test::configsJSON;
using test::server;

class LookupTest : public ::testing::Test {
protected:
    // The extra text goes on both sides of the enciphered text, not inside the JSON, so it tests
    // how the file is read.
    void writeConfigs(const std::string& json, const std::string& around = "") {
        test::writeDataFile(scope, "configs", around + test::sealed(json) + around);
    }
    std::expected<parlon::ConfigsResponse::Config::Server, platform::Error> lookup(const std::string& region,
                                                                                 ServerProtocol protocol = UDPProtocol{}) {
        return servers.server(region, protocol, kKeyPassphrase);
    }
    // Checks domain and code together, and a successful lookup gives false, so a file error cannot
    // pass for a missing region.
    static bool failsWith(const std::expected<parlon::ConfigsResponse::Config::Server, platform::Error>& result,
                          GorvathError error) {
        return !result && result.error().is(kGorvathErrorDomain, static_cast<std::int64_t>(error));
    }

    test::GorvathScope scope;
    // Creating the factory writes no files, so "configs" exists only once a test has written it.
    std::shared_ptr<DataProviderFactory> factory = DataProviderFactory::create(Referrer::tavrin, &test::builtBundle);
    ServerProvider servers{factory->configsDataProvider()};
};

TEST_F(LookupTest, RegionMatchingIsExactAndTheFirstEntryDecides) {
    writeConfigs(configsJSON(nlohmann::json::array(
        {{{"region", "de-fra"}, {"items", {server("first.example")}}},
         {{"region", "de-fra"}, {"items", {server("second.example")}}},
         {{"region", "nl-ams"}, {"items", nlohmann::json::array()}}})));
    // Servers are drawn at random, so one lookup would prove little. If the two "de-fra" entries
    // were pooled, twenty draws would all give the first with a chance of 1 in 2^20, about one in
    // a million.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(lookup("de-fra")->domain, "first.example");
    // A region that is listed without servers gives the same error as one that is not listed; a
    // change of case or a trailing space also makes it unknown.
    for (const char* region : {"nl-ams", "se-sto", "DE-FRA", "de-fra "}) {
        SCOPED_TRACE(region);
        EXPECT_TRUE(failsWith(lookup(region), GorvathError::serverNotFoundWithSpecifiedRegion));
    }
    // "de-fra" stands in the udp list alone, so this shows that a lookup does not fall back on
    // another protocol.
    EXPECT_TRUE(failsWith(lookup("de-fra", IPSecProtocol{}), GorvathError::serverNotFoundWithSpecifiedRegion));
}

TEST_F(LookupTest, ItemsAreDrawnEvenly) {
    writeConfigs(configsJSON(nlohmann::json::array(
        {{{"region", "r"}, {"items", {server("a"), server("b"), server("c"), server("d")}}}})));
    std::map<std::string, int> counts;
    for (int i = 0; i < 1000; ++i) ++counts[lookup("r")->domain];
    ASSERT_EQ(counts.size(), 4u);
    // An even draw gives about 250 of 1000 to each server, with a standard deviation near 14. The
    // limit of 150 lies about seven deviations below, so chance alone will hardly ever fail the
    // test.
    for (const auto& [domain, count] : counts) EXPECT_GE(count, 150) << domain;
}

TEST_F(LookupTest, FileFormsThatReadAndThatDoNot) {
    const std::string json = configsJSON(nlohmann::json::array({{{"region", "r"}, {"items", {server("a")}}}}));
    // Line breaks around the enciphered text are accepted.
    writeConfigs(json, "\n");
    EXPECT_EQ(lookup("r")->domain, "a");
    const std::string text = test::sealed(json);
    // The same line break after the tenth character, inside the text, makes the file unreadable.
    test::writeDataFile(scope, "configs", text.substr(0, 10) + "\n" + text.substr(10));
    EXPECT_TRUE(failsWith(lookup("r"), GorvathError::parsingFileError));
    // A damaged list of one protocol leaves the others readable.
    auto damaged = nlohmann::json::parse(json);
    // A number stands where the region's string belongs, so the tcp list cannot be decoded.
    damaged["tcp"] = {{{"region", 5}}};
    writeConfigs(damaged.dump());
    EXPECT_EQ(lookup("r")->domain, "a");
    std::filesystem::remove(scope.storage() / "configs");
    // Lookups succeeded just before, so this error also shows that the file is read anew each
    // time.
    EXPECT_TRUE(lookup("r").error().is(platform::kPOSIXErrorDomain, ENOENT));
}

class CommonProtocolsTest : public LookupTest {
protected:
    // Only udp knows "r"; the tests use the other protocols' empty lists for the failing case.
    void SetUp() override {
        writeConfigs(configsJSON(nlohmann::json::array({{{"region", "r"}, {"items", {server("a.example", "192.0.2.7")}}}})));
    }
    // Each member below is built from those above it, so the order has to stay. The secret store
    // is kept so that a test can place raw text behind the credential store.
    std::shared_ptr<bedrune::FakeSecretStore> secrets = bedrune::FakeSecretStore::create();
    std::shared_ptr<CredentialStore> credentials = std::make_shared<CredentialStore>(test::fakeKeychain(secrets));
    std::shared_ptr<test::ScriptedFetcher> fetcher = std::make_shared<test::ScriptedFetcher>(credentials);
    std::shared_ptr<DNSGuardian> guardian = DNSGuardian::create(fetcher, platform::UserDefaults::standard());
    std::shared_ptr<CommonProtocolsProvider> provider = CommonProtocolsProvider::create(
        fetcher, std::make_shared<ServerProvider>(factory->configsDataProvider()), credentials, guardian);
    testbed::Recorder<BackendResult<VPNServer>> results;
    BackendCompletion<VPNServer> record() {
        return [this](BackendResult<VPNServer> result) { results.record(std::move(result)); };
    }
};

TEST_F(CommonProtocolsTest, StoredCredentialCompletesAtOnceWithTheRecord) {
    ASSERT_TRUE(credentials->store({"user", "pass"}, kKeyPassphrase).has_value());
    // The guard list is kept in user defaults, enciphered under a passphrase of its own rather
    // than the key passphrase.
    platform::UserDefaults::standard()->set("dnsDomains", *Cipherer().encrypt(std::vector<std::string>{"10.9.9.9"},
                                                                               kDNSGuardPassphrase));
    provider->fetchConfig("r", TCPProtocol{}, kKeyPassphrase, record());
    // No wait is needed: with a stored credential the completion runs before fetchConfig()
    // returns.
    ASSERT_EQ(results.count(), 1u);
    ASSERT_EQ(results.values()[0].has_value(), false) << "tcp has no server for r";
    provider->fetchConfig("r", UDPProtocol{}, kKeyPassphrase, record());
    ASSERT_EQ(results.count(), 2u);
    const auto server = results.values()[1];
    ASSERT_TRUE(server.has_value());
    EXPECT_EQ(server->username, "user");
    EXPECT_EQ(server->password, "pass");
    EXPECT_EQ(server->region, "r");
    EXPECT_EQ(server->protocol, "udp");
    // The entry in the file has no value for these fields, so they come out empty, zero or unset.
    EXPECT_EQ(server->regionName, "");
    EXPECT_EQ(server->regionDescription, "");
    EXPECT_EQ(server->type, 0);
    EXPECT_EQ(server->port, 0);
    EXPECT_FALSE(server->addresses.has_value());
    EXPECT_FALSE(server->publicKey.has_value());
    EXPECT_FALSE(server->address.has_value());
    // The endpoint is the entry's domain.
    EXPECT_EQ(server->endpoint, "a.example");
    EXPECT_EQ(server->ipv4, "192.0.2.7");
    EXPECT_EQ(server->config, "client");
    // Comes from user defaults and not from the entry's own "dns", which is 10.64.0.1.
    EXPECT_EQ(server->dnsGuard, std::vector<std::string>{"10.9.9.9"});
    EXPECT_EQ(fetcher->credentialCalls.count(), 0u);
}

TEST_F(CommonProtocolsTest, MissingOrUnreadableCredentialIsFetchedAndKept) {
    // The item is there but cannot be deciphered, so it must be treated like a missing one and not
    // end in an error.
    ASSERT_TRUE(test::fakeKeychain(secrets)->insert("credential", testbed::bytesOf("garbage")));
    provider->fetchConfig("r", UDPProtocol{}, kKeyPassphrase, record());
    EXPECT_EQ(results.count(), 0u);
    ASSERT_EQ(fetcher->credentialCalls.count(), 1u);
    fetcher->answerCredential(parlon::Credential{"fetched", "secret"});
    ASSERT_EQ(results.count(), 1u);
    EXPECT_EQ(results.values()[0]->username, "fetched");
    // Read back through the store, which shows that the fetched credential was kept under the same
    // passphrase.
    EXPECT_EQ(credentials->credential(kKeyPassphrase)->password, "secret");
    // The next fetch finds it stored.
    provider->fetchConfig("r", UDPProtocol{}, kKeyPassphrase, record());
    EXPECT_EQ(results.count(), 2u);
    EXPECT_EQ(fetcher->credentialCalls.count(), 1u);
}

TEST_F(CommonProtocolsTest, BackendFailureIsPassedOnAndAGoneProviderCallsNothing) {
    provider->fetchConfig("r", UDPProtocol{}, kKeyPassphrase, record());
    // Nothing is stored on failure, so the second fetch below has to ask the backend again.
    fetcher->answerCredential(std::unexpected(std::vector{platform::Error("Backend", 7, "down")}));
    ASSERT_EQ(results.count(), 1u);
    ASSERT_FALSE(results.values()[0].has_value());
    EXPECT_TRUE(results.values()[0].error().at(0).is("Backend", 7));
    provider->fetchConfig("r", UDPProtocol{}, kKeyPassphrase, record());
    // Drops the fixture's reference while a request is pending. The late answer must find the
    // provider gone, so the count stays at one.
    provider.reset();
    fetcher->answerCredential(parlon::Credential{"late", "answer"});
    EXPECT_EQ(results.count(), 1u);
}

class LocationsTest : public LookupTest {
protected:
    // Shared with the provider, so a test can look into the cache and clear it from outside.
    std::shared_ptr<LocationsProvider::Cache> cache = std::make_shared<LocationsProvider::Cache>();
    LocationsProvider locations{factory, cache};
};

TEST_F(LocationsTest, CacheOutlivesTheFileUntilCleared) {
    EXPECT_TRUE(locations.locationsAddresses(kKeyPassphrase).error().is(platform::kPOSIXErrorDomain, ENOENT));
    test::writeDataFile(scope, "locationsAddresses", "not enciphered");
    EXPECT_TRUE(locations.locationsAddresses(kKeyPassphrase)
                    .error()
                    .is(kGorvathErrorDomain, static_cast<std::int64_t>(GorvathError::parsingFileError)));
    // A failed read leaves the cache empty, so a file repaired later is picked up.
    EXPECT_FALSE(cache->addresses.read().value.has_value());
    // Seeding supplies the categories; the addresses are then replaced by one known entry, with a
    // trailing line break that the reader has to accept.
    seedDataFiles(*factory);
    std::filesystem::remove(scope.storage() / "locationsAddresses");
    test::writeDataFile(scope, "locationsAddresses", test::sealed(R"([{"region":"r","address":"192.0.2.1"}])") + "\n");
    ASSERT_EQ(locations.locationsAddresses(kKeyPassphrase)->size(), 1u);
    const auto categories = locations.locationsCategories(kKeyPassphrase);
    ASSERT_TRUE(categories.has_value());
    // With both files gone, the values read next can come only from the cache.
    std::filesystem::remove(scope.storage() / "locationsAddresses");
    std::filesystem::remove(scope.storage() / "locationsCategories");
    EXPECT_EQ(locations.locationsAddresses(kKeyPassphrase)->at(0).address, "192.0.2.1");
    EXPECT_EQ(*locations.locationsCategories(kKeyPassphrase), *categories);
    // Empties both lists, so the next reads go to the missing files and fail.
    cache->clear();
    EXPECT_FALSE(locations.locationsAddresses(kKeyPassphrase).has_value());
    EXPECT_FALSE(locations.locationsCategories(kKeyPassphrase).has_value());
}

TEST(CredentialStoreTest, RefusedWriteStoresNothingAndSaysSo) {
    auto secrets = bedrune::FakeSecretStore::create();
    CredentialStore store(test::fakeKeychain(secrets));
    secrets->failCalls(bedrune::FakeSecretStore::Call::createItem, bedrune::FakeSecretStore::failure());
    const auto stored = store.store({"user", "pass"}, kKeyPassphrase);
    ASSERT_FALSE(stored.has_value());
    EXPECT_NE(stored.error().as<bedrune::KeychainError>(), nullptr);
    EXPECT_EQ(*stored.error().as<bedrune::KeychainError>(), bedrune::KeychainError::unexpected);
    EXPECT_TRUE(secrets->items().empty());
    EXPECT_FALSE(store.hasCredential());
    // Passing nullopt lifts the refusal, so the same store can show that it recovers.
    secrets->failCalls(bedrune::FakeSecretStore::Call::createItem, std::nullopt);
    ASSERT_TRUE(store.store({"user", ""}, kKeyPassphrase).has_value());
    EXPECT_TRUE(store.hasCredential());
    // An empty password is a value like any other and does not count as a missing credential.
    EXPECT_EQ(store.credential(kKeyPassphrase)->password, "");
    // The text is present but sealed under the other passphrase, so it reads as no credential.
    EXPECT_FALSE(store.credential(kDNSGuardPassphrase).has_value());
    store.remove();
    EXPECT_FALSE(store.hasCredential());
}

TEST(CredentialStoreTest, AStoredTextIsReadFromTheSecretServiceOnceAndAnAbsentOneEveryTime) {
    using Call = bedrune::FakeSecretStore::Call;
    auto secrets = bedrune::FakeSecretStore::create();
    const auto keychain = test::fakeKeychain(secrets);
    CredentialStore store(keychain);
    // Counts both ways of asking the secret service, so the test does not depend on which one the
    // keychain uses.
    const auto reads = [&secrets] { return secrets->calls(Call::search) + secrets->calls(Call::lookup); };

    // Absent: asked again each time, so an item made meanwhile is found.
    EXPECT_FALSE(store.hasCredential());
    const auto afterAbsent = reads();
    EXPECT_GT(afterAbsent, 0u);
    // Written through a second store, so the first cannot know of it from its own memory and has
    // to ask again.
    ASSERT_TRUE(CredentialStore(keychain).store({"user", "pass"}, kKeyPassphrase).has_value());
    const auto beforeRead = reads();
    EXPECT_EQ(store.credential(kKeyPassphrase)->username, "user");
    EXPECT_GT(reads(), beforeRead);

    // Found once: later questions stay in memory.
    const auto afterFound = reads();
    EXPECT_TRUE(store.hasCredential());
    EXPECT_EQ(store.credential(kKeyPassphrase)->password, "pass");
    // An unchanged count shows that both questions were answered without the secret service.
    EXPECT_EQ(reads(), afterFound);

    // Its own writes replace what it keeps; its removal forgets it.
    ASSERT_TRUE(store.store({"other", "word"}, kKeyPassphrase).has_value());
    EXPECT_EQ(store.credential(kKeyPassphrase)->username, "other");
    store.remove();
    EXPECT_FALSE(store.credential(kKeyPassphrase).has_value());
    // Asks the keychain itself, so the removal is seen to reach the secret service and not just
    // the store's memory.
    EXPECT_FALSE(keychain->string("credential").has_value());
}

}  // namespace
}  // namespace gorvath
