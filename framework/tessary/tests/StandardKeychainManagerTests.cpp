/*
 * Builds a keychain manager from four settings and checks that each getter gives back its own,
 * with different texts for group and service so that a swap would show.
 */
#include <gtest/gtest.h>

#include "bedrune/Accessibility.h"
#include "tessary/StandardKeychainManager.h"

namespace {

using namespace tessary;

TEST(StandardKeychainManager, CarriesTheGivenSettings) {
    auto manager = standardKeychainManager(false, bedrune::Accessibility::always(true), "group.tavrin",
                                           "tavrin.service");
    EXPECT_FALSE(manager->synchronizable());
    EXPECT_EQ(manager->accessibility(), bedrune::Accessibility::always(true));
    EXPECT_EQ(manager->accessGroup(), "group.tavrin");
    EXPECT_EQ(manager->service(), "tavrin.service");
}

}  // namespace
