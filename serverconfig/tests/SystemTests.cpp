/*
 * Checks the pieces that a fake cannot vouch for against the real system: the cipher against the
 * openssl program, seed reading against file ownership, and the credential store against a running
 * Secret Service. The tests are independent and need their surroundings in place, namely openssl
 * on the path, root for the ownership change, and a keyring.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "GorvathTestSupport.h"
#include "bedrune/Digests.h"
#include "bedrune/KeychainManager.h"
#include "gorvath/CredentialStore.h"
#include "gorvath/DataProviderFactory.h"
#include "gorvath/Passphrases.h"
#include "platform/base/Hex.h"
#include "platform_keychain_testing/KeyringTest.h"
#include "testbed/RunProgram.h"
#include "testbed/TempDir.h"

namespace gorvath {
namespace {

// The stored form is plain AES-128-CBC: the openssl program makes the same text.
TEST(CiphererSystemTest, MatchesTheOpensslProgram) {
    testbed::TempDir dir;
    const std::string json = R"(["192.0.2.53","198.51.100.53"])";
    const auto file = dir.path() / "plain.json";
    // The temporary stream closes at the end of this statement, so the text is on disk before
    // openssl opens the file.
    std::ofstream(file, std::ios::binary) << json;
    // Sixteen characters of the digest string serve directly as key bytes, which gives the 128
    // bits AES-128 takes; the IV is cut the same way from the other digest. openssl expects both
    // in hex, so each becomes 32 digits.
    const std::string key = bedrune::sha1String(kKeyPassphrase).substr(0, 16);
    const std::string iv = bedrune::sha256String(kKeyPassphrase).substr(0, 16);
    auto result = testbed::runProgram({"openssl", "enc", "-aes-128-cbc", "-K", platform::hexEncode(testbed::bytesOf(key), platform::HexCase::lower),
                                       "-iv", platform::hexEncode(testbed::bytesOf(iv), platform::HexCase::lower), "-base64", "-A", "-in",
                                       file.string()});
    ASSERT_TRUE(result.has_value()) << result.error();
    ASSERT_EQ(result->exitStatus, 0) << result->output;
    // -A keeps the base64 on one line, so at most a trailing line end has to go before the
    // comparison.
    std::string expected = result->output;
    while (!expected.empty() && expected.back() == '\n') expected.pop_back();
    EXPECT_EQ(test::sealed(json), expected);
}

// An installation's seeds are root's while the client runs as its user: they are read all the same.
TEST(DataFileSystemTest, SeedsOwnedByAnotherUserAreRead) {
    testbed::TempDir bundleDir;
    const auto seed = bundleDir.path() / "configs_alpha.txt";
    std::filesystem::copy_file(std::filesystem::path(GORVATH_BUNDLE_DIR) / "configs_alpha.txt", seed);
    // Giving a file to another user needs privilege; without it the test fails here instead of
    // being skipped.
    ASSERT_EQ(::chown(seed.c_str(), 65534, 65534), 0) << "needs root";
    // The factory gets the temporary directory as its bundle, so the read goes to the copy whose
    // owner was changed. The original is used only as the expected content.
    auto factory = DataProviderFactory::create(Referrer::tavrin,
                                               [&] { return *platform::Bundle::at(bundleDir.path()); });
    const auto read = factory->configsDataProvider()->seedData();
    ASSERT_TRUE(read.has_value()) << platform::describe(read.error());
    EXPECT_EQ(std::string(read->begin(), read->end()),
              testbed::readFile(std::filesystem::path(GORVATH_BUNDLE_DIR) / "configs_alpha.txt"));
}

using GorvathKeyringTest = platform_keychain_testing::KeyringTest;

// The credential through the real Secret Service: stored enciphered, read back by a fresh
// manager as the next run would, and gone after removal.
TEST_F(GorvathKeyringTest, GorvathCredentialRoundTripsThroughTheSecretService) {
    // Builds a new manager on each call, with the same service name, so what one finds must have
    // come through the service and not from another's memory.
    const auto manager = [] {
        return bedrune::KeychainManager::with([](bedrune::KeychainSettings& settings) {
            settings.setService("com.tavrin.tests.gorvath");
            settings.setSynchronizable(false);
            settings.setAccessibility(bedrune::Accessibility::unlocked(false));
        });
    };
    {
        CredentialStore writer(manager());
        ASSERT_TRUE(writer.store(parlon::Credential{"vpn-user", "vpn-pass"}, kKeyPassphrase).has_value());
    }
    const auto keychain = manager();
    const auto text = keychain->string(std::string(CredentialStore::kCredentialKey));
    ASSERT_TRUE(text.has_value());
    // Looks at the raw stored text, before any deciphering, to show that the password does not
    // stand in it.
    EXPECT_EQ(text->find("vpn-pass"), std::string::npos);
    CredentialStore reader(keychain);
    const auto credential = reader.credential(kKeyPassphrase);
    ASSERT_TRUE(credential.has_value());
    EXPECT_EQ(credential->username, "vpn-user");
    EXPECT_EQ(credential->password, "vpn-pass");
    reader.remove();
    // A third manager checks that the removal reached the service and not just the reader's own
    // state.
    EXPECT_FALSE(CredentialStore(manager()).hasCredential());
}

}  // namespace
}  // namespace gorvath
