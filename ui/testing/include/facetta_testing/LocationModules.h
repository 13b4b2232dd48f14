#pragma once

#include <memory>

#include "testbed/ScopedHome.h"

namespace placora {
class Placora;
namespace testing {
class FakeLocationsProvider;
class InMemoryFavorites;
}  // namespace testing
}  // namespace placora
namespace settora {
class Settora;
}  // namespace settora

namespace facetta_testing {

// The modules under the locations and preferences view models, for a fixture to derive from beside
// ::testing::Test: the locations module over the shared catalogue with its favourites in memory,
// and user "user"'s preferences, in a scratch home with fresh user defaults. What the fixture
// builds over them is gone before this part's destructor, which waits for their pending writes.
class LocationModules {
protected:
    LocationModules();
    ~LocationModules();
    LocationModules(const LocationModules&) = delete;
    LocationModules& operator=(const LocationModules&) = delete;

    testbed::ScopedHome home;
    std::shared_ptr<placora::testing::FakeLocationsProvider> provider;
    std::shared_ptr<placora::testing::InMemoryFavorites> favorites;
    std::shared_ptr<placora::Placora> placora;
    std::shared_ptr<settora::Settora> settora;
};

}  // namespace facetta_testing
