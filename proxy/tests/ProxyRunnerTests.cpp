/*
 * Starts a shell script in place of the proxy core and checks what the runner logs, reports and
 * keeps. The fixture builds a bundle folder with an identifier file and a link to the script,
 * whose output comes back through the captured log. A run may be preceded by a test run of the
 * document. A refused document or a damaged bundle gives false and leaves the current core alone,
 * while a successful run replaces it.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ProxyTestSupport.h"
#include "sorvex/ProxyRunner.h"
#include "sorvex/ShadowsocksConfigurator.h"
#include "tessary/Command.h"
#include "testbed/Files.h"
#include "testbed/Recorder.h"
#include "testbed/TempDir.h"
#include "testbed/WaitFor.h"

namespace sorvex::test {
namespace {

using namespace std::chrono_literals;

// A stand-in core: its test run notes the document beside the core and refuses documents whose
// path says "refuse", and a run prints what it was given, an access line, a connection's line and
// an error line, then waits.
constexpr const char* kFakeCore = R"(#!/bin/sh
if [ "$1" = "-test" ]; then
  echo "$3" >> "$0.tested"
  case "$3" in *refuse*) echo "Failed to start: unknown cipher method: refused"; exit 23;; esac
  exit 0
fi
echo "arguments $#: $1|$2"
echo "2026/12/14 21:00:00 127.0.0.1:50000 accepted tcp:visited.example:80 [transport_layer]"
echo "2026/12/14 21:00:00 [Info] [1234567] proxy/socks: TCP Connect request to tcp:visited.example:80"
echo "core error line" >&2
exec sleep 60
)";

class ProxyRunnerTest : public testing::Test {
protected:
    ProxyRunnerTest() {
        std::filesystem::create_directories(bundle());
        std::ofstream(bundle() / "Info.json") << R"({"CFBundleIdentifier": "com.tavrin.macos.v2ray"})";
        std::ofstream(folder_.path() / "core.sh") << kFakeCore;
        std::filesystem::permissions(folder_.path() / "core.sh", std::filesystem::perms(0755));
        std::filesystem::create_symlink(folder_.path() / "core.sh", bundle() / "v2ray");
    }

    std::filesystem::path bundle() const { return folder_.path() / "com.tavrin.macos.v2ray"; }

    // Runs and waits until the core is running, with a handler that records its status.
    bool runAndWait(const std::shared_ptr<ProxyRunner>& runner, const std::string& path) {
        // The handler captures the fixture, so the test has to wait for the recorded status before
        // it ends. The wait below looks for the first line the script prints in a normal run; a
        // test run does not print it.
        if (!runner->run(path, [this](std::int32_t status) { statuses_.record(status); })) return false;
        return testbed::waitFor([&] { return !home_.lines("arguments").empty(); }, 10s);
    }

    LoggingHome home_;
    testbed::TempDir folder_;
    testbed::Recorder<std::int32_t> statuses_;
};

TEST_F(ProxyRunnerTest, APathWithBlanksIsOneArgumentAndLinesReachTheLogButConnectionsDoNot) {
    const auto runner = ProxyRunner::create(bundle());
    ASSERT_TRUE(runAndWait(runner, "/a folder/with blanks.json"));
    EXPECT_TRUE(runner->isCoreRunning());
    // Two arguments mean the path arrived whole; split at its blanks it would have become three
    // pieces and the count would read 4.
    EXPECT_EQ(home_.lines("[ProxyRunner]: arguments 2: -config|/a folder/with blanks.json").size(), 1u);
    // The script writes this line after both connection lines, so it has printed them by the time
    // their absence from the log is checked.
    ASSERT_TRUE(testbed::waitFor([&] { return !home_.lines("[ProxyRunner]: core error line").empty(); }));
    EXPECT_TRUE(home_.lines("visited.example").empty());
    runner->terminateCore();
    ASSERT_TRUE(statuses_.waitForCount(1));
    EXPECT_EQ(statuses_.values().front(), SIGTERM);
    EXPECT_FALSE(runner->holdsCore());
}

TEST_F(ProxyRunnerTest, RunningTwiceTerminatesTheFirstCore) {
    const auto runner = ProxyRunner::create(bundle());
    ASSERT_TRUE(runner->run("/first.json", nullptr));
    // The first run has no handler, so its end is watched through the command kept here. The one
    // recorded status belongs to the second core.
    const auto first = runner->command();
    ASSERT_TRUE(runner->run("/second.json", [this](std::int32_t status) { statuses_.record(status); }));
    EXPECT_NE(runner->command(), first);
    EXPECT_TRUE(testbed::waitFor([&] { return !first->isRunning(); }));
    EXPECT_TRUE(runner->isCoreRunning());
    runner->terminateCore();
    EXPECT_TRUE(statuses_.waitForCount(1));
}

TEST_F(ProxyRunnerTest, AFalseResultLeavesTheCommandAsItWas) {
    // The damage adds up from case to case, so the order counts: the refused document needs the
    // bundle still intact to reach its test run, and the folder goes last because the cases before
    // it change files inside it.
    const struct {
        const char* name;
        std::function<void()> breakBundle;
        std::string document;
    } cases[] = {
        {"refused document", [] {}, "/refuse.json"},
        {"dangling link", [this] { std::filesystem::remove(folder_.path() / "core.sh"); }, "/doc.json"},
        {"another identifier",
         [this] { std::ofstream(bundle() / "Info.json") << R"({"CFBundleIdentifier": "other"})"; }, "/doc.json"},
        {"no link", [this] { std::filesystem::remove(bundle() / "v2ray"); }, "/doc.json"},
        {"no folder", [this] { std::filesystem::remove_all(bundle()); }, "/doc.json"},
    };
    const auto runner = ProxyRunner::create(bundle());
    ASSERT_TRUE(runner->run("/held.json", nullptr));
    const auto held = runner->command();
    for (const auto& c : cases) {
        c.breakBundle();
        EXPECT_FALSE(runner->run(c.document, nullptr)) << c.name;
        EXPECT_EQ(runner->command(), held) << c.name;
    }
    EXPECT_EQ(home_.lines("[ProxyRunner]: Failed to start: unknown cipher method").size(), 1u);
    runner->terminateCore();
    EXPECT_TRUE(testbed::waitFor([&] { return !held->isRunning(); }));
}

// The test run costs as much as a start: a document the model vouches for goes straight to the
// core; one naming a cipher the core refuses, or not a document at all, is tested first.
TEST_F(ProxyRunnerTest, OnlyDocumentsTheModelDoesNotVouchForGoThroughTheTestRun) {
    // The script appends to a file named after the path it was started by. Expecting that file
    // beside core.sh, not beside the link, means the runner must start the link's target.
    const auto tested = folder_.path() / "core.sh.tested";
    const auto written = [&](const std::string& name, V2RaySettings::CryptMethod method) {
        ProxyConfiguration configuration;
        configuration.host = "10.99.0.1";
        configuration.port = 8388;
        configuration.password = "password";
        configuration.security = method;
        configuration.localport = 1080;
        ShadowsocksConfigurator configurator;
        const auto file = configurator.setConfiguration(configuration);
        const auto kept = folder_.path() / name;
        // The configurator writes to one fixed path, so the file is moved away before the next
        // call would replace it.
        if (file) std::filesystem::rename(*file, kept);
        return kept.string();
    };
    const auto notJson = folder_.path() / "torn.json";
    std::ofstream(notJson) << "{\"outbounds\": [";
    const struct {
        std::string document;
        bool testedFirst;
    } cases[] = {
        {written("vouched.json", V2RaySettings::CryptMethod::aes128gcm), false},
        {written("stream-cipher.json", V2RaySettings::CryptMethod::aes256cfb), true},
        {notJson.string(), true},
    };
    const auto runner = ProxyRunner::create(bundle());
    for (const auto& c : cases) {
        std::filesystem::remove(tested);
        ASSERT_TRUE(runner->run(c.document, nullptr)) << c.document;
        // A missing file reads as empty, meaning no test run took place. A tested document gives
        // its path and one newline, so a second test run would show up too. The script judges by
        // the path alone, which is why even the torn document is then started.
        EXPECT_EQ(testbed::readFile(tested).value_or(""), c.testedFirst ? c.document + "\n" : "") << c.document;
        EXPECT_TRUE(runner->isCoreRunning()) << c.document;
    }
    const auto last = runner->command();
    runner->terminateCore();
    EXPECT_TRUE(testbed::waitFor([&] { return !last->isRunning(); }));
}

// The word "accepted" is not enough by itself: it counts after a source address, but not after
// [Info] [core]. A line with a number in the second brackets, as in [3517171549], counts without
// that word.
TEST(ProxyRunnerLineTest, ConnectionLinesAreToldApart) {
    const struct {
        const char* line;
        bool recordsConnection;
    } cases[] = {
        {"2026/12/14 21:00:00 127.0.0.1:5000 accepted tcp:a.example:443 [transport_layer]", true},
        {"2026/12/14 21:00:00 tcp:127.0.0.1:5000 rejected tcp:a.example:443", true},
        {"2026/12/14 21:00:00 [Info] [3517171549] app/dispatcher: taking detour [protocol_layer]", true},
        {"2026/12/14 21:00:00 [Warning] v2ray.com/core: V2Ray 4.34.0 started", false},
        {"2026/12/14 21:00:00 [Info] [core] accepted", false},
        {"V2Ray 4.34.0 (V2Fly, a community-driven edition of V2Ray.)", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(ProxyRunner::recordsConnection(c.line), c.recordsConnection) << c.line;
}

}  // namespace
}  // namespace sorvex::test
