/*
 * Runs the WireGuard key storage against a real keyring service from the test fixture and checks
 * both what it returns and what it leaves stored. Each test reads keys through a storage and then
 * looks at the same item through a separate keychain object, using one shared set of attributes.
 * Together they cover the first read, later starts, damaged and existing items, a locked keyring
 * and concurrent readers.
 */
#include <gtest/gtest.h>

#include <latch>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "pelorin/BaseKey.h"
#include "pelorin/PrivateKey.h"
#include "platform/keychain/Keychain.h"
#include "platform/keychain/KeychainErrorCode.h"
#include "platform_keychain_testing/KeyringTest.h"
#include "tavrin/Constants.h"
#include "tavrin/WireguardKeyStorage.h"

namespace tavrin {
namespace {

using Bytes = std::vector<std::uint8_t>;

// These must match what the storage writes under; otherwise the lookups here would find nothing
// and planted items would go unseen by it.
platform::KeychainAttributes storedKeyAttributes() {
    return {{"service", "tavrin.wireguard"},
            {"account", "wireguard.key"},
            {"access_group", std::string(Constants::groupBundleID)}};
}

std::string publicOf(const pelorin::PrivateKey& key) {
    auto publicKey = key.publicKey();
    return publicKey ? publicKey->base64Key() : std::string();
}

class WireguardKeyStorageTest : public platform_keychain_testing::KeyringTest {
protected:
    // Each call gives a storage that has read nothing yet, which is how the tests play a later
    // start of the program.
    std::shared_ptr<WireguardKeyStorage> newStorage() {
        return WireguardKeyStorage::create(platform::Keychain::create());
    }

    std::optional<std::string> storedText() {
        auto secret = keychain_->lookup(storedKeyAttributes());
        // The first check is a failed lookup, the second a lookup that found no item; both come
        // back as no text.
        if (!secret || !*secret) return std::nullopt;
        return std::string((*secret)->begin(), (*secret)->end());
    }

    std::size_t storedItems() {
        auto items = keychain_->search(storedKeyAttributes());
        // A failed search counts as 0, so a test that expects one item fails on it too.
        return items ? items->size() : 0;
    }

    void store(const std::string& text) {
        ASSERT_TRUE(
            keychain_->createItem("wireguard", storedKeyAttributes(), Bytes(text.begin(), text.end())));
    }

    std::shared_ptr<platform::Keychain> keychain_ = platform::Keychain::create();
};

TEST_F(WireguardKeyStorageTest, FirstReadMakesOneKeyThatBothReadsShareAndThatIsStored) {
    auto storage = newStorage();
    const std::string publicKey = storage->publicKey();
    auto privateKey = storage->privateKey();
    ASSERT_TRUE(privateKey.has_value());
    EXPECT_FALSE(publicKey.empty());
    EXPECT_EQ(publicKey, publicOf(*privateKey));
    EXPECT_EQ(storedText(), privateKey->base64Key());
    EXPECT_EQ(storedItems(), 1u);
}

TEST_F(WireguardKeyStorageTest, ALaterStartReadsTheSameKey) {
    const std::string first = newStorage()->publicKey();
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(newStorage()->publicKey(), first);
    EXPECT_EQ(storedItems(), 1u);
}

TEST_F(WireguardKeyStorageTest, AStoredTextThatIsNoKeyIsReplacedInPlace) {
    const char* damaged[] = {"not base64 at all", "c2hvcnQ=", ""};
    for (const char* text : damaged) {
        SCOPED_TRACE(text);
        // Clears the key that the previous round left, so the planted text is the only item the
        // storage can find.
        auto items = keychain_->search(storedKeyAttributes());
        ASSERT_TRUE(items.has_value());
        for (const auto& item : *items) ASSERT_TRUE(keychain_->deleteItem(item.id));
        store(text);
        auto privateKey = newStorage()->privateKey();
        ASSERT_TRUE(privateKey.has_value());
        EXPECT_EQ(storedText(), privateKey->base64Key());
        // Still one item: the new key took the place of the damaged text and was not added beside
        // it.
        EXPECT_EQ(storedItems(), 1u);
    }
}

TEST_F(WireguardKeyStorageTest, AStoredKeyIsUsedAsItIs) {
    auto made = pelorin::PrivateKey::generate();
    ASSERT_TRUE(made.has_value());
    store(made->base64Key());
    EXPECT_EQ(newStorage()->publicKey(), publicOf(*made));
}

TEST_F(WireguardKeyStorageTest, ALockedKeyringIsAnErrorAndNoReasonForANewKey) {
    // A key is stored before the lock, so there is something that a wrongly made new key would
    // replace.
    const std::string stored = newStorage()->publicKey();
    ASSERT_FALSE(stored.empty());
    ASSERT_TRUE(session_->lockDefaultCollection().has_value());

    // A new storage has no key in memory from before the lock and has to ask the keyring.
    auto storage = newStorage();
    auto key = storage->privateKey();
    ASSERT_FALSE(key.has_value());
    EXPECT_TRUE(key.error().is(platform::kKeychainErrorDomain,
                               static_cast<std::int64_t>(platform::KeychainErrorCode::locked)))
        << key.error().description();
    EXPECT_EQ(storage->publicKey(), "");
}

TEST_F(WireguardKeyStorageTest, ConcurrentFirstReadsAgreeOnOneKey) {
    auto storage = newStorage();
    constexpr int kReaders = 6;
    // Sized before the threads start: each writes only its own element, so no lock is needed, and
    // the joins come before the reading.
    std::vector<std::string> keys(kReaders);
    std::latch start(kReaders);
    std::vector<std::thread> readers;
    for (int i = 0; i < kReaders; ++i) {
        readers.emplace_back([&, i] {
            // Holds every reader until the sixth arrives, so that the first reads overlap as
            // closely as possible.
            start.arrive_and_wait();
            keys[i] = storage->publicKey();
        });
    }
    for (auto& reader : readers) reader.join();
    EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()).size(), 1u);
    // Six empty results would also count as one distinct value; this rules that out.
    EXPECT_FALSE(keys.front().empty());
    EXPECT_EQ(storedItems(), 1u);
}

}  // namespace
}  // namespace tavrin
