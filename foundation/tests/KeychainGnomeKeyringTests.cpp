#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bedrune/KeychainManager.h"
#include "platform_keychain_testing/KeyringTest.h"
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
