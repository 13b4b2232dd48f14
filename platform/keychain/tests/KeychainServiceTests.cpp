/*
 * Runs the keychain against a real keyring daemon on a private bus, started afresh for each test
 * by the base fixture. The tests create items through the public calls and read them back by
 * attributes and by id, then take away what the calls rely on: the item, the unlocked collection
 * or the whole bus. Throughout, they hold apart an answer that finds nothing, which is a success,
 * and a keyring that cannot be asked, which is an error.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/keychain/Keychain.h"
#include "platform/keychain/KeychainErrorCode.h"
#include "platform_keychain_testing/KeyringTest.h"
#include "testbed/ScopedHome.h"

namespace platform {
namespace {

using namespace std::chrono_literals;
using Bytes = Keychain::Bytes;

// Supplies the attribute set the tests share and a keychain that never prompts, so a locked
// collection fails without waiting for anyone.
class KeychainServiceTest : public platform_keychain_testing::KeyringTest {
protected:
    static KeychainAttributes attributes(const std::string& service, const std::string& account) {
        return {{"class", "genp"},    {"service", service},        {"account", account},
                {"accessible", "ak"}, {"synchronizable", "false"}, {"ref", service + "-" + account}};
    }

    // Built with the fixture, before SetUp starts the session, so constructing a keychain must not
    // need the bus.
    Keychain keychain_{KeychainOptions{.callTimeout = 5s, .unlockPrompt = KeychainUnlockPrompt::never}};
};

TEST_F(KeychainServiceTest, ItemRoundTrip) {
    // Zero bytes at the start and in the middle show that the secret travels with its length; read
    // as a C string it would come back empty.
    const Bytes secret = {0x00, 0xff, 0x10, 0x00, 0x7f};
    auto made = keychain_.createItem("tests/token", attributes("tests", "token"), secret);
    ASSERT_TRUE(made.has_value()) << made.error().description();
    EXPECT_EQ(made->label, "tests/token");
    EXPECT_EQ(made->attributes, attributes("tests", "token"));

    // Attributes come back as the text they were written as, so a subset finds the item.
    auto found = keychain_.search({{"service", "tests"}});
    ASSERT_TRUE(found.has_value());
    ASSERT_EQ(found->size(), 1u);
    EXPECT_EQ(found->front(), *made);
    EXPECT_EQ(keychain_.secret(made->id).value(), secret);

    // The secret is replaced in place: the same item, a new value.
    ASSERT_TRUE(keychain_.setSecret(made->id, {}).has_value());
    // An empty secret is still a value: the lookup gives empty bytes, while the missing item
    // further down gives nullopt.
    EXPECT_EQ(keychain_.lookup({{"account", "token"}}).value(), Bytes{});
    auto afterSet = keychain_.search({{"service", "tests"}}).value();
    ASSERT_EQ(afterSet.size(), 1u);
    EXPECT_EQ(afterSet.front().id, made->id);
    // Not strictly greater, since both writes can fall within one tick of the timestamp.
    EXPECT_GE(afterSet.front().modified, made->modified);
    EXPECT_EQ(afterSet.front().created, made->created);

    ASSERT_TRUE(keychain_.deleteItem(made->id).has_value());
    EXPECT_TRUE(keychain_.search({{"service", "tests"}}).value().empty());
    EXPECT_EQ(keychain_.lookup({{"service", "tests"}}).value(), std::nullopt);
}

TEST_F(KeychainServiceTest, SearchMatchesEveryGivenAttribute) {
    ASSERT_TRUE(keychain_.createItem("a/x", attributes("a", "x"), {1}).has_value());
    ASSERT_TRUE(keychain_.createItem("a/y", attributes("a", "y"), {2}).has_value());
    ASSERT_TRUE(keychain_.createItem("b/x", attributes("b", "x"), {3}).has_value());
    // The same attributes again make a second item: creating never replaces.
    ASSERT_TRUE(keychain_.createItem("b/x", attributes("b", "x"), {4}).has_value());

    // a/x and a/y share the service; adding the account y below narrows the two to one.
    EXPECT_EQ(keychain_.search({{"service", "a"}}).value().size(), 2u);
    EXPECT_EQ(keychain_.search({{"service", "a"}, {"account", "y"}}).value().size(), 1u);
    EXPECT_EQ(keychain_.search({{"service", "b"}, {"account", "x"}}).value().size(), 2u);
    EXPECT_EQ(keychain_.lookup({{"service", "a"}, {"account", "y"}}).value(), Bytes{2});
    EXPECT_TRUE(keychain_.search({{"service", "c"}}).value().empty());
}

// A locked keyring answers a search as if the item were missing; the keychain must not.
TEST_F(KeychainServiceTest, LockedCollectionIsAnErrorNotAnEmptyAnswer) {
    // The item exists before the lock, so an empty search result would be a wrong answer and not
    // merely a vague one.
    auto made = keychain_.createItem("tests/token", attributes("tests", "token"), {9});
    ASSERT_TRUE(made.has_value());
    ASSERT_TRUE(session_->lockDefaultCollection().has_value());

    auto isLocked = [](const Error& error) {
        return error.is(kKeychainErrorDomain, static_cast<std::int64_t>(KeychainErrorCode::locked));
    };
    auto found = keychain_.search({{"service", "tests"}});
    ASSERT_FALSE(found.has_value());
    EXPECT_TRUE(isLocked(found.error())) << found.error().description();
    // No item has this service, yet the answer must be the lock error: while locked, the keychain
    // cannot know that the item is missing.
    auto missing = keychain_.lookup({{"service", "no such service"}});
    ASSERT_FALSE(missing.has_value());
    EXPECT_TRUE(isLocked(missing.error()));
    EXPECT_FALSE(keychain_.createItem("tests/other", attributes("tests", "other"), {1}).has_value());
    EXPECT_FALSE(keychain_.setSecret(made->id, {1}).has_value());
    EXPECT_FALSE(keychain_.secret(made->id).has_value());
}

// Where a desktop could show the unlock prompt it is asked for; one that cannot be shown (no
// prompter on this bus) leaves the collection locked, within the prompt's bound.
TEST_F(KeychainServiceTest, UnlockPromptThatCannotBeShownLeavesTheCollectionLocked) {
    ASSERT_TRUE(keychain_.createItem("tests/token", attributes("tests", "token"), {9}).has_value());
    ASSERT_TRUE(session_->lockDefaultCollection().has_value());
    // The session emptied DISPLAY, which counts as no desktop. A non-empty value is enough for the
    // keychain to try the prompt; no display server has to be behind it.
    home_.env().set("DISPLAY", ":97");
    Keychain prompting(KeychainOptions{.callTimeout = 5s, .promptTimeout = 10s});
    auto found = prompting.lookup({{"service", "tests"}});
    ASSERT_FALSE(found.has_value());
    // The code has to be locked, not timedOut: the unlock request finishes by itself, without the
    // collection among the unlocked objects, before the 10 seconds run out.
    EXPECT_TRUE(found.error().is(kKeychainErrorDomain, static_cast<std::int64_t>(KeychainErrorCode::locked)))
        << found.error().description();
}

// What the program asks before it offers the sign-in: whether the keyring is there and open.
TEST_F(KeychainServiceTest, UnlockingTheDefaultCollectionSaysWhyItCannotBeUsed) {
    auto isLocked = [](const Error& error) {
        return error.is(kKeychainErrorDomain, static_cast<std::int64_t>(KeychainErrorCode::locked));
    };
    // False is a success that says nothing had to be unlocked; an error would not compare equal to
    // it.
    EXPECT_EQ(keychain_.unlockDefaultCollection(), false);
    ASSERT_TRUE(session_->lockDefaultCollection().has_value());
    const auto locked = keychain_.unlockDefaultCollection();
    ASSERT_FALSE(locked.has_value());
    EXPECT_TRUE(isLocked(locked.error())) << locked.error().description();
    // The environment still names the ended bus, so the failure comes from trying to reach it.
    // TearDown's own stop then returns at once.
    ASSERT_TRUE(session_->stop());
    const auto gone = keychain_.unlockDefaultCollection();
    ASSERT_FALSE(gone.has_value());
    EXPECT_FALSE(isLocked(gone.error())) << gone.error().description();
}

// Each call runs on its caller's thread with a main context of its own.
TEST_F(KeychainServiceTest, CallsFromSeveralThreadsAtOnce) {
    constexpr int kThreads = 4;
    constexpr int kItemsPerThread = 5;
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int thread = 0; thread < kThreads; ++thread) {
        // The loop variable is captured by value because it changes while the threads run. The
        // rest may be captured by reference, since the threads are joined before those locals go.
        threads.emplace_back([&, thread] {
            for (int index = 0; index < kItemsPerThread; ++index) {
                // Thread 2 at index 3 uses account 2-3 and secret {2, 3}, so each lookup matches
                // one item and an answer meant for another thread shows up as a wrong value.
                const std::string account = std::to_string(thread) + "-" + std::to_string(index);
                const Bytes secret = {static_cast<std::uint8_t>(thread), static_cast<std::uint8_t>(index)};
                if (!keychain_.createItem("tests/" + account, attributes("tests", account), secret))
                    ++failures;
                // A lookup that returns an error compares unequal too, so it is counted like a
                // wrong secret.
                if (keychain_.lookup({{"account", account}}) != std::optional<Bytes>(secret)) ++failures;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    // 4 threads with 5 items each must leave 20, which shows that no create was lost or doubled.
    EXPECT_EQ(keychain_.search({{"service", "tests"}}).value().size(),
              std::size_t{kThreads * kItemsPerThread});
}

// An id that no longer names an item is an error for reading, replacing and deleting alike, unlike
// a search by attributes, which succeeds with nothing found.
TEST_F(KeychainServiceTest, MissingItemIsAnError) {
    auto made = keychain_.createItem("tests/token", attributes("tests", "token"), {9});
    ASSERT_TRUE(made.has_value());
    ASSERT_TRUE(keychain_.deleteItem(made->id).has_value());
    EXPECT_FALSE(keychain_.secret(made->id).has_value());
    EXPECT_FALSE(keychain_.setSecret(made->id, {1}).has_value());
    EXPECT_FALSE(keychain_.deleteItem(made->id).has_value());
}

}  // namespace
}  // namespace platform
