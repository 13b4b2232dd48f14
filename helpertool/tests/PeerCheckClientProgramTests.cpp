/*
 * Checks which peers admitPeer lets in, judged by their uid and by the program that
 * /proc/<pid>/exe names. Each row builds a small proc folder in a temporary directory and passes
 * it in place of the real one, so no process has to run.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "helpertool/PeerCheck.h"
#include "testbed/TempDir.h"

namespace {

// The peer's /proc/<pid>/exe as the kernel shows it, in a /proc of the test's own.
struct ProgramCase {
    const char* name;
    uid_t uid;
    // The text of the link; the file it names need not exist.
    const char* executable;
    bool admitted;
};

class ClientProgramCheck : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(ClientProgramCheck, AdmitsTheConfiguredClientOfTheInstallingUserOnly) {
    const auto& row = GetParam();
    const testbed::TempDir proc;
    // The folder name must equal the pid handed to admitPeer below.
    std::filesystem::create_directories(proc.path() / "4242");
    std::filesystem::create_symlink(row.executable, proc.path() / "4242/exe");
    helpertool::HelperConfig config;
    config.allowedUid = 1000;
    config.clientExecutables = {"/opt/tavrin/bin/tavrin"};
    EXPECT_EQ(helpertool::admitPeer(config, {.pid = 4242, .uid = row.uid, .gid = row.uid}, proc.path()),
              row.admitted);
}

// The kernel adds " (deleted)" to the link once the file is unlinked, so exactly one such ending
// is accepted. The right program is still refused for uid 1001.
INSTANTIATE_TEST_SUITE_P(
    PeerCheck, ClientProgramCheck,
    ::testing::Values(
        ProgramCase{"TheClient", 1000, "/opt/tavrin/bin/tavrin", true},
        // A package upgrade replaced the file while the client runs.
        ProgramCase{"TheClientReplacedWhileItRuns", 1000, "/opt/tavrin/bin/tavrin (deleted)", true},
        ProgramCase{"AnotherProgramReplacedWhileItRuns", 1000, "/opt/tavrin/bin/other (deleted)", false},
        ProgramCase{"TheSuffixTwice", 1000, "/opt/tavrin/bin/tavrin (deleted) (deleted)", false},
        ProgramCase{"TheSuffixWithoutItsSpace", 1000, "/opt/tavrin/bin/tavrin(deleted)", false},
        ProgramCase{"AnotherProgram", 1000, "/usr/bin/python3", false},
        ProgramCase{"TheReplacedClientOfAnotherUser", 1001, "/opt/tavrin/bin/tavrin (deleted)", false}),
    [](const ::testing::TestParamInfo<ProgramCase>& info) { return std::string(info.param.name); });

}  // namespace
