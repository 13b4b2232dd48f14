// The adapter over the real server configuration provider, seeded from the resource bundle the
// build makes: what the provider reads from its enciphered files reaches the locations module.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "GorvathTestSupport.h"
#include "ScriptedAccess.h"
#include "ScriptedFetcher.h"
#include "gorvath/GorvathProvider.h"
#include "parlon/EventsMonitor.h"
#include "placora/GorvathLocationsProvider.h"
#include "placora/Placora.h"
#include "placora_testing/PlacoraFakes.h"
#include "platform/dispatch/ScopedVirtualClock.h"
#include "testbed/Recorder.h"

namespace {

// The seed's three regions, as the catalogue fixture and the address fixture give them.
struct SeededRegion {
    // What the module looks a region up by. It differs from the code by the leading "2.", so a
    // lookup that mixed up the two would find nothing.
    const char* identifier;
    // Joins the two lists: addresses are given by this code and not by the identifier.
    const char* code;
    const char* name;
    const char* address;
};
constexpr SeededRegion kSeeded[] = {
    {.identifier = "2.de-fra", .code = "de-fra", .name = "Frankfurt", .address = "192.0.2.10"},
    {.identifier = "2.de-ber", .code = "de-ber", .name = "Berlin", .address = "192.0.2.20"},
    {.identifier = "2.nl-ams", .code = "nl-ams", .name = "Amsterdam", .address = "198.51.100.10"},
};

// The members are built in the order they are declared, so the scope and the clock stand before
// the provider is configured, and they go in the reverse order, the adapter first. The provider
// and the tests share one access object: what a test scripts there is what the provider's
// downloads get, and the calls are counted there.
class GorvathLocationsProviderTest : public ::testing::Test {
protected:
    static gorvath::GorvathSettings builtSeeds() {
        gorvath::GorvathSettings settings;
        // Points the provider at the built bundle; the other settings keep their defaults.
        settings.bundle = &gorvath::test::builtBundle;
        return settings;
    }

    gorvath::test::GorvathScope scope;
    platform::ScopedVirtualClock clock;
    std::shared_ptr<gorvath::test::ScriptedAccess> access = std::make_shared<gorvath::test::ScriptedAccess>();
    std::shared_ptr<gorvath::GorvathProvider> provider = gorvath::GorvathProvider::configured(
        access, gorvath::Referrer::tavrin, gorvath::test::fakeKeychain(bedrune::FakeSecretStore::create()),
        builtSeeds());
    // Wraps the same provider that the fixture keeps, so a test can drive the provider directly
    // and watch the effect through the adapter.
    std::shared_ptr<placora::GorvathLocationsProvider> adapter =
        std::make_shared<placora::GorvathLocationsProvider>(provider);
};

TEST_F(GorvathLocationsProviderTest, FetchesServeTheSeededCatalogueAndAddresses) {
    const auto catalogue = adapter->fetchLocationsCategories();
    ASSERT_TRUE(catalogue.has_value()) << catalogue.error().description();
    // The pointers look into the catalogue fetched above, which has to live as long as this map.
    std::map<std::string, const parlon::Region*> regions;
    for (const auto& region : (*catalogue)->regions()) regions[region.id] = &region;
    // Counts different identifiers. Three here, together with the three found one by one below,
    // leave no room for a region that is not in the table.
    EXPECT_EQ(regions.size(), std::size(kSeeded));
    EXPECT_EQ((*catalogue)->countries().size(), 2u);

    const auto addresses = adapter->fetchLocationsAddresses();
    ASSERT_TRUE(addresses.has_value()) << addresses.error().description();
    std::map<std::string, std::string> addressByCode;
    // Keyed by code, so a code listed twice would leave one entry, and the count below would fall
    // short if it took another's place.
    for (const auto& pair : *addresses) addressByCode[pair.region] = pair.address;
    EXPECT_EQ(addressByCode.size(), std::size(kSeeded));

    for (const auto& seeded : kSeeded) {
        SCOPED_TRACE(seeded.identifier);
        // Stops before at(), which throws for a missing key.
        ASSERT_TRUE(regions.contains(seeded.identifier));
        EXPECT_EQ(regions.at(seeded.identifier)->region, seeded.code);
        EXPECT_EQ(regions.at(seeded.identifier)->name, seeded.name);
        // A code without an address gives an empty text here, which then fails the comparison.
        EXPECT_EQ(addressByCode[seeded.code], seeded.address);
    }
    EXPECT_EQ(access->categories.calls.count() + access->addresses.calls.count(), 0u)
        << "the seeded files answer without the backend";
}

TEST_F(GorvathLocationsProviderTest, ModuleLooksUpSeededRegionsThroughTheAdapter) {
    // The adapter stands where the module expects its locations provider; the location access and
    // the favorites are fakes that this test does not script.
    auto module = placora::Placora::create({adapter, std::make_shared<placora::testing::FakeLocationAccess>(),
                                            std::make_shared<placora::testing::NoFavorites>()});
    for (const auto& seeded : kSeeded) {
        SCOPED_TRACE(seeded.identifier);
        const auto region = module->region(seeded.identifier);
        ASSERT_NE(region, nullptr);
        EXPECT_EQ(region->identifier(), seeded.identifier);
        EXPECT_EQ(region->region(), seeded.code);
        EXPECT_EQ(region->name(), seeded.name);
        // The way back: the code has to lead to the identifier that the region was found by.
        EXPECT_EQ(module->identifier(seeded.code), seeded.identifier);
    }
    // An identifier that is not in the catalogue gives null.
    EXPECT_EQ(module->region("2.xx-none"), nullptr);
    module->invalidate();
}

TEST_F(GorvathLocationsProviderTest, ReloadThroughTheAdapterStoresWhatTheBackendSends) {
    access->addresses.answerWith(
        std::vector<parlon::LocationAddress>{{.region = "de-fra", .address = "203.0.113.5"}});
    testbed::Recorder<bool> reloaded;
    adapter->reloadLocationsAddress([&reloaded](bool stored) { reloaded.record(stored); });
    // The values are read after this wait, since the first one does not exist until the completion
    // has run.
    ASSERT_TRUE(reloaded.waitForCount(1));
    EXPECT_TRUE(reloaded.values()[0]);

    const auto addresses = adapter->fetchLocationsAddresses();
    ASSERT_TRUE(addresses.has_value()) << addresses.error().description();
    // The download takes the place of the seeded list and is not merged into it: one address is
    // left of three.
    ASSERT_EQ(addresses->size(), 1u);
    EXPECT_EQ((*addresses)[0].address, "203.0.113.5");
}

// Records the same number for each notice, as the tests look at how many came and not at what they
// carried.
class LocationsHeard : public placora::LocationsReloadObserver {
public:
    void locationsDidChange(placora::Placora&) override { notices.record(1); }
    testbed::Recorder<int> notices;
};

// What the provider stores or reloads reaches the module's lists: a stored download of either
// list, and a reload that the backend's events asked for; a failed download tells nothing.
TEST_F(GorvathLocationsProviderTest, TheProvidersNewListsReachTheModulesObservers) {
    auto module = placora::Placora::create({adapter, std::make_shared<placora::testing::FakeLocationAccess>(),
                                            std::make_shared<placora::testing::NoFavorites>()});
    const auto heard = std::make_shared<LocationsHeard>();
    // Added before the first lookup and the first reload, so no notice can be missed.
    module->addObserver(heard);
    ASSERT_NE(module->region("2.de-fra"), nullptr) << "the seed, read first";

    // A catalogue with one region that the seed does not have, and without the seeded ones, so the
    // two lookups below can tell the old list from the new.
    access->categories.answerWith(
        parlon::LocationResponse::create({}, {}, {placora::testing::region("2.fr-par", "fr-par")}, {}));
    testbed::Recorder<bool> reloaded;
    adapter->reloadLocationsCategories([&reloaded](bool stored) { reloaded.record(stored); });
    ASSERT_TRUE(reloaded.waitForCount(1));
    EXPECT_GE(heard->notices.count(), 1u) << "heard before the completion";
    EXPECT_NE(module->region("2.fr-par"), nullptr);
    // It was found before the download, so its absence shows that the module reads the new
    // catalogue and keeps nothing of the old.
    EXPECT_EQ(module->region("2.de-fra"), nullptr);

    // The starting point for the exact count at the end, since the download above may have given
    // more than one notice.
    const auto before = heard->notices.count();
    access->categories.answerWith(std::unexpected(gorvath::test::backendFailure()));
    adapter->reloadLocationsCategories([&reloaded](bool stored) { reloaded.record(stored); });
    ASSERT_TRUE(reloaded.waitForCount(2));
    // The recorder still holds the first reload's result at index 0, so the failed one is at index
    // 1.
    EXPECT_FALSE(reloaded.values()[1]);

    // The call below takes a monitor by reference; this one adds nothing to the interface.
    struct AnyMonitor : parlon::EventsMonitoring {} monitor;
    parlon::Event changed;
    changed.id = 1;
    changed.type = parlon::EventType::locationsAndConfigsChanged();
    // With these downloads failing, no new addresses or configs are stored that could add notices
    // to the count.
    access->addresses.answerWith(std::unexpected(gorvath::test::backendFailure()));
    access->configs.answerWith(std::unexpected(gorvath::test::backendFailure()));
    provider->eventsMonitor(monitor, {changed});
    // The failed download must have added nothing and the events' reload one: had there been 1
    // notice before, there must now be 2. The count is read without a wait, so the notice has to
    // arrive within the call above.
    EXPECT_EQ(heard->notices.count(), before + 1) << "only the events' reload was told";
    module->invalidate();
}

}  // namespace
