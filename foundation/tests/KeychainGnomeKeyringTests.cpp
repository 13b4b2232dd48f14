#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <barrier>
#include <chrono>
#include <thread>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bedrune/KeychainManager.h"
#include "platform/keychain/Keychain.h"
#include "platform_keychain_testing/KeyringTest.h"
#include "platform_keychain_testing/Pipe.h"
#include "testbed/ChildProcess.h"
#include "testbed/Recorder.h"
#include "testbed/ScopedHome.h"

namespace bedrune {
namespace {

using Bytes = KeychainManager::Bytes;

const std::string kSecret = "bedrune-test-secret-5be1c0a7";

std::shared_ptr<KeychainManager> freshManager(const std::string& service) {
    return KeychainManager::with([&](KeychainSettings& settings) {
        settings.setService(service);
        settings.setSynchronizable(false);
        settings.setAccessibility(Accessibility::afterFirstUnlock(true));
    });
}

std::vector<std::filesystem::path> filesUnder(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) files.push_back(entry.path());
    }
    return files;
}

bool fileContains(const std::filesystem::path& file, const std::string& text) {
    std::ifstream input(file, std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
    return content.find(text) != std::string::npos;
}

using KeychainGnomeKeyringTest = platform_keychain_testing::KeyringTest;

using platform_keychain_testing::Pipe;

// Every value goes through one manager and is read back through another, as a later run of
// the program would.
TEST_F(KeychainGnomeKeyringTest, RoundTripThroughAFreshManager) {
    const Bytes binary = {0x00, 0xff, 0x01, 0x80};
    {
        auto writer = freshManager("tests");
        ASSERT_TRUE(writer->insert("bytes", binary));
        writer->setText("text", "first");
        ASSERT_TRUE(writer->update("text", Bytes(kSecret.begin(), kSecret.end())));
        writer->setFlag("flag", true);
        writer->setFlag("gone", false);
        ASSERT_TRUE(writer->remove("gone"));
    }
    auto reader = freshManager("tests");
    EXPECT_EQ(reader->data("bytes"), binary);
    EXPECT_EQ(reader->text("text"), kSecret);
    EXPECT_EQ(reader->flag("flag"), true);
    EXPECT_EQ(reader->flag("gone"), std::nullopt);

    auto reference = reader->insertReference(kSecret, "vpn", std::nullopt);
    ASSERT_TRUE(reference.has_value());
    auto other = freshManager("tests");
    EXPECT_EQ(other->string(*reference), kSecret);
    EXPECT_TRUE(other->verifyReference(*reference));
    other->removeReference(*reference);
    EXPECT_FALSE(other->verifyReference(*reference));
    EXPECT_EQ(other->string(*reference), std::nullopt);
}

TEST_F(KeychainGnomeKeyringTest, RemoveAllKeysLeavesOtherServicesAlone) {
    auto mine = freshManager("tests");
    auto theirs = freshManager("neighbour");
    ASSERT_TRUE(mine->insert("token", Bytes{1}));
    ASSERT_TRUE(theirs->insert("token", Bytes{2}));
    EXPECT_TRUE(mine->removeAllKeys());
    EXPECT_EQ(mine->data("token"), std::nullopt);
    EXPECT_EQ(theirs->data("token"), Bytes{2});
}

TEST_F(KeychainGnomeKeyringTest, SecretNeverLandsInPlainTextUnderHome) {
    auto manager = freshManager("tests");
    manager->setText("token", kSecret);
    ASSERT_EQ(manager->text("token"), kSecret);

    const auto files = filesUnder(home_.root());
    // The keyring did write its file there: the search below has something to look through.
    ASSERT_TRUE(std::any_of(files.begin(), files.end(), [](const auto& file) {
        return file.filename() == "login.keyring" && std::filesystem::file_size(file) > 0;
    }));
    for (const auto& file : files) EXPECT_FALSE(fileContains(file, kSecret)) << file;
}

// Writers of the same keys at the same moment, in threads of this process and in another
// process, and what each key holds afterwards.
class KeychainWritersTest : public KeychainGnomeKeyringTest {
protected:
    static constexpr int kKeys = 12;

    static std::string key(int index) { return "key-" + std::to_string(index); }

    // The items of the key in the keyring, however many there are.
    std::size_t itemsOf(const std::string& service, const std::string& key) {
        auto found = keychain_.search({{"service", service}, {"account", key}});
        EXPECT_TRUE(found.has_value());
        return found ? found->size() : 0;
    }

    platform::Keychain keychain_{platform::KeychainOptions{.unlockPrompt = platform::KeychainUnlockPrompt::never}};
};

// Each key is written by two threads released together: both would find no item and make one.
TEST_F(KeychainWritersTest, TwoThreadsMakeOneItemPerKey) {
    auto manager = freshManager("tests");
    std::barrier released(2);
    testbed::Recorder<std::string> failures;
    auto writer = [&](const std::string& value) {
        for (int index = 0; index < kKeys; ++index) {
            released.arrive_and_wait();
            if (!manager->insert(key(index), Bytes(value.begin(), value.end()))) failures.record(key(index));
        }
    };
    std::thread first(writer, "first");
    std::thread second(writer, "second");
    first.join();
    second.join();

    EXPECT_EQ(failures.values(), std::vector<std::string>{});
    for (int index = 0; index < kKeys; ++index) {
        EXPECT_EQ(itemsOf("tests", key(index)), 1u) << key(index);
        const auto value = manager->text(key(index));
        EXPECT_TRUE(value == "first" || value == "second") << key(index);
    }
}

// A child process writes the same keys as this one, at the same time. Each may make an item of a
// key the other made too; no write fails, no key is lost while both repair, and the next write
// leaves one item with its value.
TEST_F(KeychainWritersTest, TwoProcessesLeaveOneItemPerKeyAfterTheNextWrite) {
    auto manager = freshManager("tests");
    Pipe input;
    Pipe output;
    auto child = testbed::ChildProcess::spawn({.arguments = {BEDRUNE_KEYCHAIN_WRITER, "tests", std::to_string(kKeys)},
                                               .environment = testbed::environmentWith({}),
                                               .standardInput = input.read,
                                               .standardOutput = output.write});
    ASSERT_TRUE(child.has_value()) << child.error();
    input.closeRead();
    output.closeWrite();
    ASSERT_EQ(output.readLine(), "ready");

    ASSERT_EQ(write(input.write, "g", 1), 1);
    const std::string value = "parent";
    int failed = 0;
    for (int pass = 0; pass < 2; ++pass) {
        for (int index = 0; index < kKeys; ++index) {
            if (!manager->insert(key(index), Bytes(value.begin(), value.end()))) ++failed;
        }
    }
    EXPECT_EQ(output.readLine(), "done 0");
    EXPECT_TRUE(child->stop());
    EXPECT_EQ(failed, 0);

    for (int index = 0; index < kKeys; ++index) {
        const auto written = manager->text(key(index));
        EXPECT_TRUE(written == "parent" || written == "child") << key(index);
        ASSERT_TRUE(manager->update(key(index), Bytes{'n', 'e', 'w'}));
        EXPECT_EQ(itemsOf("tests", key(index)), 1u) << key(index);
        EXPECT_EQ(manager->text(key(index)), "new") << key(index);
    }
}

// Writes to a locked keyring fail; they never take it for an empty one and make a new item.
TEST_F(KeychainGnomeKeyringTest, LockedKeyringFailsWritesAndMakesNoItem) {
    auto manager = freshManager("tests");
    ASSERT_TRUE(manager->insert("token", Bytes{1}));
    ASSERT_TRUE(session_->lockDefaultCollection().has_value());
    EXPECT_FALSE(manager->insert("token", Bytes{2}));
    EXPECT_FALSE(manager->insert("fresh", Bytes{3}));
    EXPECT_EQ(manager->data("token"), std::nullopt);
}

TEST(KeychainWithoutBusTest, InsertFailsAndWritesNothing) {
    testbed::ScopedHome home;
    home.env().set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (home.runtimeDir() / "no-bus").string());
    auto manager = freshManager("tests");
    EXPECT_FALSE(manager->insert("token", Bytes(kSecret.begin(), kSecret.end())));
    EXPECT_EQ(manager->text("token"), std::nullopt);
    EXPECT_TRUE(filesUnder(home.home()).empty());
}

}  // namespace
}  // namespace bedrune
