/*
 * Runs the program's launch steps and reads back what they leave in process-wide state: user
 * defaults, the feature list, the environment values, the excluded protocols and the log file.
 * Because that state outlives a test, the fixture resets the defaults and the logger on both sides
 * of it and puts back the features and exclusions it found. The steps object is built with empty
 * or null collaborators, so the tests keep to steps that work without them.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bedrune/Logger.h"
#include "facetta/Configuration.h"
#include "facetta/Environment.h"
#include "facetta_testing/EnvironmentRestorer.h"
#include "pantrel/FontService.h"
#include "platform/bundle/Bundle.h"
#include "platform/defaults/UserDefaults.h"
#include "tavrin/Constants.h"
#include "tavrin/ProgramLaunchSteps.h"
#include "tessary/ProtocolsAvailabilityService.h"
#include "testbed/ScopedHome.h"

namespace tavrin {
namespace {

using tessary::ProtocolsAvailabilityService;

class ProgramLaunchStepsTest : public ::testing::Test {
protected:
    // Members are initialized before this body, so the scoped home is in place, and the features
    // and exclusions are already saved, when the resets run.
    ProgramLaunchStepsTest() {
        platform::UserDefaults::resetForTesting();
        bedrune::Logger::resetForTesting();
    }
    // A destructor body runs before the members go, so the saved values and the scoped home are
    // still there while the state is put back.
    ~ProgramLaunchStepsTest() override {
        facetta::Configuration::setup(features_);
        ProtocolsAvailabilityService::setExcludedProtocols(excluded_);
        bedrune::Logger::resetForTesting();
        platform::UserDefaults::resetForTesting();
    }

    testbed::ScopedHome home_;
    facetta::EnvironmentRestorer environment_;
    const std::vector<facetta::Configuration::Features> features_ = facetta::Configuration::features();
    const std::vector<tessary::ConnectionProtocol> excluded_ =
        ProtocolsAvailabilityService::excludedProtocols();
    ProgramLaunchSteps steps_{{}, nullptr, {}, nullptr, nullptr};
};

TEST_F(ProgramLaunchStepsTest, TheInterfaceIsReadyBeforeTheFirstScreen) {
    using Features = facetta::Configuration::Features;
    // Starts with some protocols excluded, so that the empty list expected at the end can only
    // come from offerEveryProtocol().
    ProtocolsAvailabilityService::setExcludedProtocols(ProtocolsAvailabilityService::proxyProtocols());
    facetta::EnvironmentRestorer::reset();

    steps_.setToolTipDelay();
    steps_.configureInterface();
    steps_.offerEveryProtocol();
    steps_.setupFonts();

    const auto defaults = platform::UserDefaults::standard();
    EXPECT_EQ(defaults->doubleForKey(ProgramLaunchSteps::kToolTipDelayKey), 500.0);
    EXPECT_EQ(facetta::Configuration::features(),
              (std::vector{Features::antitracking, Features::killswitch}));
    EXPECT_EQ(
        facetta::Environment::values(),
        (facetta::Environment::Values{
            std::string(MarketingProperties::siteEndpoint), std::string(MarketingProperties::onboardingLink),
            std::string(Constants::serviceID), std::string(Constants::groupBundleID), true}));
    EXPECT_TRUE(ProtocolsAvailabilityService::excludedProtocols().empty());
    EXPECT_EQ(defaults->stringForKey(pantrel::FontService::Family::primary().key()), "Lato");
}

// The updater compares feed items with the build number the release's bundle and package carry.
TEST_F(ProgramLaunchStepsTest, TheProgramKnowsTheBuildNumberItsBundleCarries) {
    // With value_or a missing key gives an empty string, which fails the comparison as an ordinary
    // mismatch.
    EXPECT_EQ(platform::Bundle::main()->objectForInfoDictionaryKey(platform::kBundleVersionKey).value_or(""),
              Constants::buildNumber);
}

TEST_F(ProgramLaunchStepsTest, TheLogIsEmptiedThenTurnedOn) {
    // Logging starts switched off, so the flag read at the end shows that startLogging() turned it
    // on.
    bedrune::Logger::makeLogging(false);
    const auto file = bedrune::Logger::shared()->filePath();
    ASSERT_TRUE(file);
    std::filesystem::create_directories(file->parent_path());
    // The temporary stream closes at the end of this statement, so the old line is on disk before
    // the step runs.
    std::ofstream(*file) << "the last run's lines\n";

    steps_.startLogging();

    // Exactly zero bytes: besides removing the old lines, the step must add none of its own when
    // there is nothing to report.
    EXPECT_EQ(std::filesystem::file_size(*file), 0u);
    EXPECT_TRUE(platform::UserDefaults::standard()->boolForKey(bedrune::Logger::kShouldUseLoggerKey));
}

TEST_F(ProgramLaunchStepsTest, ASettingsFileSetAsideAtStartIsSaidInTheLog) {
    const auto settings = platform::UserDefaults::standard()->filePath();
    std::filesystem::create_directories(settings.parent_path());
    // Cut-off JSON stands in the settings file's place. The call after it throws away reports
    // gathered earlier, so what the log shows belongs to this file.
    std::ofstream(settings) << "{ not json";
    (void)platform::UserDefaults::takeSetAsideReports();

    steps_.startLogging();

    const auto file = bedrune::Logger::shared()->filePath();
    ASSERT_TRUE(file);
    std::ifstream log(*file);
    const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("[UserDefaults]: " + settings.string() + " could not be read"), std::string::npos) << text;
    // The report must name both the original path and the new one, which is the same path with
    // .corrupt added, and the renamed file must exist.
    EXPECT_NE(text.find("set aside as " + settings.string() + ".corrupt"), std::string::npos) << text;
    EXPECT_TRUE(std::filesystem::exists(settings.string() + ".corrupt"));
}

}  // namespace
}  // namespace tavrin
