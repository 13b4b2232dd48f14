/*
 * Checks how the password provider writes to a secret store and which reference it hands back,
 * using an in-memory fake. Tests follow a returned reference to the stored item to see the secret
 * it designates, and count write calls to tell reuse from rewriting. Scripted failures show that a
 * refused write yields no reference.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bedrune_testing/FakeSecretStore.h"
#include "partola/VPNPasswordProvider.h"
#include "platform/keychain/KeychainSchema.h"

namespace partola {
namespace {

using bedrune::FakeSecretStore;
using Bytes = VPNPasswordProvider::Bytes;

Bytes bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

class VPNPasswordProviderTest : public ::testing::Test {
protected:
    // The secret of the item whose persistent reference is given.
    std::optional<Bytes> secretOf(const Bytes& reference) const {
        // The store keeps attributes as text, so the reference bytes are turned into a string for
        // the comparison.
        const std::string ref(reference.begin(), reference.end());
        for (const auto& stored : store_->items()) {
            const auto found = stored.item.attributes.find(std::string(platform::KeychainSchema::reference));
            if (found != stored.item.attributes.end() && found->second == ref) return stored.secret;
        }
        return std::nullopt;
    }

    // Counts both ways of storing a secret, so the tests do not depend on whether a change creates
    // an item or updates one.
    std::size_t writes() const {
        return store_->calls(FakeSecretStore::Call::createItem) + store_->calls(FakeSecretStore::Call::setSecret);
    }

    // Must stay above provider_: members are initialised in declaration order, and provider_ is
    // built from this pointer.
    const std::shared_ptr<FakeSecretStore> store_ = FakeSecretStore::create();
    const std::shared_ptr<VPNPasswordProvider> provider_ =
        VPNPasswordProvider::create("com.tavrin.tests.vpn", "group.tavrin.tests", store_);
};

TEST_F(VPNPasswordProviderTest, TheSamePasswordIsWrittenOnceAndGivesTheSameReference) {
    const auto first = provider_->provide("s3cret");
    const auto second = provider_->provide("s3cret");

    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(second, first);
    EXPECT_EQ(writes(), 1u);
    EXPECT_EQ(secretOf(*first), bytes("s3cret"));
}

TEST_F(VPNPasswordProviderTest, AChangedPasswordIsRewrittenIntoTheItemTheReferenceDesignates) {
    ASSERT_TRUE(provider_->provide("old").has_value());

    const auto reference = provider_->provide("new");

    ASSERT_TRUE(reference.has_value());
    // One write for "old" and one for "new", yet a single item remains.
    EXPECT_EQ(writes(), 2u);
    EXPECT_EQ(secretOf(*reference), bytes("new"));
    EXPECT_EQ(store_->items().size(), 1u);
}

TEST_F(VPNPasswordProviderTest, WithoutAnItemThereIsNoReference) {
    EXPECT_FALSE(provider_->obtainCurrentPassword().has_value());
}

TEST_F(VPNPasswordProviderTest, TheEmptyPasswordIsStoredAsPresentEmptyData) {
    const auto reference = provider_->provide("");

    ASSERT_TRUE(reference.has_value());
    // An optional holding empty bytes is not equal to std::nullopt, so this fails if the item is
    // missing and passes only if it exists with an empty secret.
    EXPECT_EQ(secretOf(*reference), Bytes{});
    EXPECT_EQ(writes(), 1u);
}

TEST_F(VPNPasswordProviderTest, ARefusedWriteGivesNoReferenceEvenWithAnOlderItemInPlace) {
    ASSERT_TRUE(provider_->provide("old").has_value());
    // Both write calls are made to fail, so the refusal holds whichever one the provider uses to
    // replace a password.
    store_->failCalls(FakeSecretStore::Call::setSecret, FakeSecretStore::failure());
    store_->failCalls(FakeSecretStore::Call::createItem, FakeSecretStore::failure());

    EXPECT_FALSE(provider_->provide("new").has_value());

    // The older item is still there, holding the older password.
    const auto current = provider_->obtainCurrentPassword();
    ASSERT_TRUE(current.has_value());
    EXPECT_EQ(secretOf(*current), bytes("old"));

    const auto fresh = FakeSecretStore::create();
    // This store has no item yet, so refusing creation is enough to test a first write.
    fresh->failCalls(FakeSecretStore::Call::createItem, FakeSecretStore::failure());
    EXPECT_FALSE(VPNPasswordProvider::create("com.tavrin.tests.vpn", "group.tavrin.tests", fresh)
                     ->provide("first")
                     .has_value());
}

}  // namespace
}  // namespace partola
