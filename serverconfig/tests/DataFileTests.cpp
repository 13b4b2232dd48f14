/*
 * Follows the data files from the seeds in the resource bundle to the storage folder.
 * DataProviderFactory makes one provider per data type. seedDataFiles() copies the seeds of
 * missing files, and storeFetched() later puts a fetched answer in a file's place. Failures are
 * printed to standard output, so several tests capture it and compare the exact wording.
 * GorvathScope supplies the storage folder used by the tests that write.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "GorvathTestSupport.h"
#include "gorvath/DataProviderFactory.h"
#include "gorvath/FetchedData.h"
#include "parlon/LocationAddress.h"
#include "gorvath/ResourceBundle.h"
#include "gorvath/StorageDirectory.h"
#include "parlon/ConfigsResponse.h"
#include "testbed/RunProgram.h"
#include "testbed/TempDir.h"

namespace gorvath {
namespace {

using test::GorvathScope;

std::string text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

TEST(DataFileTest, SeedNamesFollowTheReferrerAndTheStoredNameDoesNot) {
    GorvathScope scope;
    for (const auto& [referrer, resource, region] :
         {std::tuple{Referrer::tavrin, "configs_alpha", "de-fra"}, std::tuple{Referrer::quorvane, "configs_omega", "nl-ams"}}) {
        auto factory = DataProviderFactory::create(referrer, &test::builtBundle);
        const auto configs = factory->configsDataProvider();
        EXPECT_EQ(configs->resourceName(), resource);
        // The same for both referrers: only the seed in the bundle differs, not the name it is
        // stored under.
        EXPECT_EQ(configs->fileName(), "configs");
        const auto seed = configs->seedData();
        ASSERT_TRUE(seed.has_value());
        const auto decoded = Cipherer().decrypt<parlon::ConfigsResponse>(text(*seed), kKeyPassphrase);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(decoded->udp.front().region, region);
    }
}

TEST(DataFileTest, ProvidersAreMadeOnceAndSharedInTheOrderAsked) {
    auto factory = DataProviderFactory::create(Referrer::tavrin, &test::builtBundle);
    const auto providers = factory->providers({DataType::configs, DataType::configs, DataType::locationsAddresses});
    ASSERT_EQ(providers.size(), 3u);
    EXPECT_EQ(providers[0], providers[1]);
    // A provider made through the list is the same object the single accessor gives.
    EXPECT_EQ(providers[0], factory->configsDataProvider());
    EXPECT_EQ(providers[2]->fileName(), "locationsAddresses");
    EXPECT_TRUE(factory->providers({}).empty());
}

TEST(DataFileTest, SeedingCopiesMissingFilesOnlyAndStoresThemPrivately) {
    GorvathScope scope;
    // An empty file still counts as present, so seeding must leave it empty.
    test::writeDataFile(scope, "locationsCategories", "");
    auto factory = DataProviderFactory::create(Referrer::tavrin, &test::builtBundle);
    seedDataFiles(*factory);
    EXPECT_EQ(testbed::readFile(scope.storage() / "locationsCategories"), "");
    // The seed is copied byte for byte, still enciphered.
    EXPECT_EQ(testbed::readFile(scope.storage() / "configs"),
              testbed::readFile(std::filesystem::path(GORVATH_BUNDLE_DIR) / "configs_alpha.txt"));
    // Only the owner may read or write the file, and only the owner may enter the folder.
    EXPECT_EQ(testbed::permissionsOf(scope.storage() / "configs"), 0600u);
    EXPECT_EQ(testbed::permissionsOf(scope.storage()), 0700u);
    EXPECT_TRUE(factory->locationsAddressesDataProvider()->fileExists());
}

TEST(DataFileTest, MissingSeedPrintsOneLineAndTheOthersAreSeeded) {
    GorvathScope scope;
    testbed::TempDir bundleDir;
    // The addresses seed is left out on purpose, so exactly one provider fails.
    for (const char* name : {"locations_alpha.txt", "configs_alpha.txt"}) {
        std::filesystem::copy_file(std::filesystem::path(GORVATH_BUNDLE_DIR) / name, bundleDir.path() / name);
    }
    auto factory = DataProviderFactory::create(Referrer::tavrin, [&] { return *platform::Bundle::at(bundleDir.path()); });
    ::testing::internal::CaptureStdout();
    seedDataFiles(*factory);
    const std::string output = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(output.find("🚏 Gorvath: Error ocurred while preparing data files with LocationsAddressesDataProvider: "
                          "Error Domain=Gorvath.DataProviderError Code=0 \"fileNotFound\"\n"),
              std::string::npos)
        << output;
    // Searches again from one past the first hit: finding nothing more proves that a single error
    // was printed.
    EXPECT_EQ(output.find("Gorvath: Error", output.find("Gorvath: Error") + 1), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(scope.storage() / "locationsCategories"));
    EXPECT_FALSE(std::filesystem::exists(scope.storage() / "locationsAddresses"));
    EXPECT_TRUE(std::filesystem::exists(scope.storage() / "configs"));
}

TEST(DataFileTest, StorageFolderNeedsAMainBundleIdentifierAndPrintsOnEveryCall) {
    {
        testbed::ScopedHome home;
        // The bundle has a name but no identifier, and the identifier is what the storage folder
        // needs. The block ends this setup before GorvathScope is made below.
        platform::ScopedMainBundle bundle(platform::Bundle::create({{"CFBundleName", "Tavrin"}}, std::nullopt));
        const auto directory = storageDirectory();
        ASSERT_FALSE(directory.has_value());
        EXPECT_EQ(directory.error().domain(), "main bundle identifier is absent");
        EXPECT_EQ(directory.error().code(), 0);
        // Without a storage folder the provider answers that the file is absent instead of
        // failing.
        EXPECT_FALSE(DataProviderFactory::create(Referrer::tavrin, &test::builtBundle)->configsDataProvider()->fileExists());
    }
    GorvathScope scope;
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(storageDirectory().has_value());
    ASSERT_TRUE(storageDirectory().has_value());
    const std::string output = ::testing::internal::GetCapturedStdout();
    const std::string line =
        "[DataProvider] Successfully create directory at path: file://" + (scope.storage() / "").string() + "\n";
    // The folder already exists at the second call, yet the line is printed again.
    EXPECT_EQ(output, line + line);
}

TEST(DataFileTest, FetchedAnswerReplacesTheFileOrLeavesItWhole) {
    GorvathScope scope;
    auto factory = DataProviderFactory::create(Referrer::tavrin, &test::builtBundle);
    const auto addresses = factory->locationsAddressesDataProvider();
    const std::vector<parlon::LocationAddress> answer{{.region = "r", .address = "192.0.2.9"}};
    ASSERT_TRUE(storeFetched(*addresses, answer));
    const auto before = testbed::readFile(scope.storage() / "locationsAddresses");
    // Deciphers the file and compares the exact JSON, including the order of the keys.
    EXPECT_EQ(test::opened(*before), R"([{"region":"r","address":"192.0.2.9"}])");
    // A storage folder that cannot be had: the write fails and the file stays as it was.
    const auto aside = scope.storage().string() + ".aside";
    std::filesystem::rename(scope.storage(), aside);
    // A plain file where the folder should be keeps the folder from being created, so the store
    // cannot write.
    std::ofstream(scope.storage()) << "not a folder";
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(storeFetched(*addresses, std::vector<parlon::LocationAddress>{}));
    const std::string output = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(output.find("🚏 Gorvath: Error ocurred while fetching new addresses: Error Domain="), std::string::npos)
        << output;
    // The plain file must go before the real folder can take its name back. Only then can the
    // stored file be compared with its earlier content.
    std::filesystem::remove(scope.storage());
    std::filesystem::rename(aside, scope.storage());
    EXPECT_EQ(testbed::readFile(scope.storage() / "locationsAddresses"), before);
    ::testing::internal::CaptureStdout();
    // No text stands for an answer that could not be enciphered. It has a message of its own,
    // without an error domain.
    EXPECT_FALSE(storeFetchedText(*addresses, std::nullopt));
    EXPECT_NE(::testing::internal::GetCapturedStdout().find(
                  "🚏 Gorvath: Error ocurred while fetching new addresses: Failed to encypt addresses\n"),
              std::string::npos);
}

TEST(SeedToolTest, DecryptPrintsTheFixtureBack) {
    auto result = testbed::runProgram(
        {GORVATH_SEED_TOOL, "--decrypt", (std::filesystem::path(GORVATH_BUNDLE_DIR) / "configs_alpha.txt").string()});
    ASSERT_TRUE(result.has_value()) << result.error();
    ASSERT_EQ(result->exitStatus, 0) << result->output;
    const auto printed = nlohmann::json::parse(result->output);
    std::ifstream fixture(GORVATH_SEEDS_DIR "/configs_alpha.json");
    // Both sides are parsed first, so spacing and key order make no difference.
    EXPECT_EQ(printed, nlohmann::json::parse(fixture));
}

}  // namespace
}  // namespace gorvath
