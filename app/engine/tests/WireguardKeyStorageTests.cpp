#include <gtest/gtest.h>

#include "platform/keychain/Keychain.h"
#include "tavrin/WireguardKeyStorage.h"
#include "testbed/ScopedEnv.h"

namespace tavrin {
namespace {

// Without a session bus there is no keyring to ask: no key is made and none handed out.
TEST(WireguardKeyStorage, WithoutAReachableKeyringGivesNoKey) {
    testbed::ScopedEnv environment;
    environment.set("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    environment.unset("XDG_RUNTIME_DIR");
    auto storage = WireguardKeyStorage::create(platform::Keychain::create());
    EXPECT_FALSE(storage->privateKey().has_value());
    EXPECT_EQ(storage->publicKey(), "");
}

}  // namespace
}  // namespace tavrin
