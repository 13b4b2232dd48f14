/*
 * Checks that a password stored through a provider created without an explicit store can be found
 * again by a second provider made with the same two names.
 */
#include <gtest/gtest.h>

#include <string>

#include "partola/VPNPasswordProvider.h"
#include "platform_keychain_testing/KeyringTest.h"

namespace partola {
namespace {

class VPNPasswordProviderSystemTest : public platform_keychain_testing::KeyringTest {};

TEST_F(VPNPasswordProviderSystemTest, StoresThePasswordInTheSecretServiceAndGivesItsReference) {
    const auto provider = VPNPasswordProvider::create("com.tavrin.tests.vpn", "group.tavrin.tests");

    const auto reference = provider->provide("keyring-s3cret");

    ASSERT_TRUE(reference.has_value());
    EXPECT_FALSE(reference->empty());
    // Another provider of the same items finds the same item.
    const auto again = VPNPasswordProvider::create("com.tavrin.tests.vpn", "group.tavrin.tests");
    EXPECT_EQ(again->obtainCurrentPassword(), reference);
    // Providing an unchanged password returns the existing reference, even from a provider object
    // that did not store it.
    EXPECT_EQ(again->provide("keyring-s3cret"), reference);
}

}  // namespace
}  // namespace partola
