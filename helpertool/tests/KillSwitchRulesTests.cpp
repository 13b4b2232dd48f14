#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "helpertool/KillSwitchRules.h"
#include "helpertool/tests/KillSwitchPolicies.h"

namespace {

std::filesystem::path goldenPath(const std::string& name) {
    return std::filesystem::path(TAVRIN_HELPERTOOL_GOLDEN) / (name + ".nft");
}

std::string golden(const std::string& name) {
    std::ifstream file(goldenPath(name));
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The rule numbers in the golden files' names are those of docs/security.md, "The kill switch".
TEST(KillSwitchRules, ScriptMatchesGoldenText) {
    for (const auto& row : helpertool::testing::killSwitchPolicies()) {
        SCOPED_TRACE(row.name);
        if (std::getenv("TAVRIN_UPDATE_GOLDEN") != nullptr) {
            // After a deliberate change of the rules: rewrite, then review the difference.
            std::ofstream(goldenPath(row.name)) << helpertool::killSwitchScript(row.policy);
            continue;
        }
        EXPECT_EQ(helpertool::killSwitchScript(row.policy), golden(row.name));
    }
}

}  // namespace
