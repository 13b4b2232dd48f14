/*
 * Sets up the location and settings modules over fakes and takes them down without leaving work
 * behind for the next test.
 */
#include "facetta_testing/LocationModules.h"

#include <gtest/gtest.h>

#include "facetta_testing/LocationFixtures.h"
#include "placora/Placora.h"
#include "placora_testing/InMemoryFavorites.h"
#include "placora_testing/PlacoraFakes.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/dispatch/MainLoop.h"
#include "settora/Settora.h"
#include "testbed/WaitFor.h"

namespace facetta_testing {

LocationModules::LocationModules()
    : provider(std::make_shared<placora::testing::FakeLocationsProvider>()),
      favorites(std::make_shared<placora::testing::InMemoryFavorites>()),
      placora(placora::Placora::create(
          {provider, std::make_shared<placora::testing::FakeLocationAccess>(), favorites})) {
    // Cleared before the settings module is configured, so it starts without values stored
    // earlier.
    platform::UserDefaults::resetForTesting();
    provider->setCatalogue(LocationFixtures::catalogue());
    settora =
        settora::Settora::configured([](settora::Settora::Context& context) { context.identifier = "user"; });
}

LocationModules::~LocationModules() {
    placora.reset();
    // Markings on the favourites queue and the preferences' saves hold what they write to.
    std::weak_ptr<settora::Settora> saving = settora;
    settora.reset();
    // A use count of 1 leaves only this fixture's reference, so no pending marking still holds the
    // favourites.
    EXPECT_TRUE(testbed::waitFor([&] { return saving.expired() && favorites.use_count() == 1; }));
    // Tasks already queued run before the defaults are cleared, not after.
    platform::MainLoop::drain();
    platform::UserDefaults::resetForTesting();
}

}  // namespace facetta_testing
