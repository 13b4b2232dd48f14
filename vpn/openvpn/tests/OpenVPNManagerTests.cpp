/*
 * Tests the OpenVPN back-end against a fake helper control and a scripted network. The tests set
 * the control's status by hand to play the helper's part, then read which starts and stops the
 * back-end asked for. Most expectations are checked right after the call, since the status
 * callbacks and restarts run within it here; the error sent through the helper client is waited
 * for instead. Together they cover the prepared text, failed starts, counting of address errors,
 * error reporting, and how reconnect and stop affect each other.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "testbed/LogCapture.h"
#include "RecordingStatusObserver.h"
#include "ScriptedReachability.h"
#include "testbed/Recorder.h"
#include "testbed/WaitFor.h"
#include "helper_testing/FakeOpenVPNControl.h"
#include "tarnel/OpenVPNManager.h"

namespace tarnel {
namespace {

using helper::testing::FakeOpenVPNControl;
using partola::VPNServerInfo;
using testbed::LogCapture;
using partola::testing::RecordingStatusObserver;
using tessary::VPNStatus;

// The guard list is present but empty by default; a test that needs it absent passes std::nullopt.
VPNServerInfo server(std::optional<std::string> config,
                     std::optional<std::vector<std::string>> dnsGuard = std::vector<std::string>{}) {
    return {.username = "user-7", .password = "pass-7", .config = std::move(config),
            .dns = std::vector<std::string>{"10.8.0.1"}, .dnsGuard = std::move(dnsGuard)};
}

// Gives each test a fresh back-end over a fake control, with an observer for the statuses and a
// list for the failure texts. No server is set, so a test that wants a successful start sets one
// first.
class OpenVPNManagerTest : public ::testing::Test {
protected:
    OpenVPNManagerTest() {
        manager->addObserver(observer);
        manager->setOnFailHandler([this](const std::string& text) { failures.push_back(text); });
    }

    // The lines this back-end wrote, without its start and stop lines.
    std::vector<std::string> ownLines() const {
        std::vector<std::string> lines;
        for (const auto& line : logs.lines("[OpenVPNManager]: ")) {
            if (line.find("Start tunnel") == std::string::npos && line.find("Stop tunnel") == std::string::npos) {
                lines.push_back(line);
            }
        }
        return lines;
    }

    // Declared first and so destroyed last: the back-end may still log while the members below are
    // torn down.
    LogCapture logs;
    // Plays the network for the wait before a restart: a test sets whether it is reachable and
    // reads which thread made each check.
    conduxa::testing::ScriptedReachability network;
    std::shared_ptr<FakeOpenVPNControl> control = FakeOpenVPNControl::create();
    // Built from the control, so it has to stay below it.
    std::shared_ptr<OpenVPNManager> manager = OpenVPNManager::create(control);
    std::shared_ptr<RecordingStatusObserver> observer = RecordingStatusObserver::create();
    // Filled without a lock, which suits errors handled on the test's own thread.
    std::vector<std::string> failures;
};

// Each row sets a server and the guard preference, starts, and compares the text the control
// received. The rows fix that the word is matched by exact case, even inside a longer word, and
// that guard lines need both the preference and a list.
TEST_F(OpenVPNManagerTest, TheTextHandedOverIsPreparedFromTheServer) {
    struct Case {
        const char* name;
        std::string config;
        bool guardDNS;
        std::optional<std::vector<std::string>> dnsGuard;
        std::string handedOver;
        std::size_t skippedLines;
    };
    const Case cases[] = {
        {.name = "word with its value", .config = "scramble obfuscate pw", .guardDNS = false, .dnsGuard = {},
         .handedOver = "scramble  pw", .skippedLines = 0},
        {.name = "inside a longer word", .config = "xobfuscatey", .guardDNS = false, .dnsGuard = {},
         .handedOver = "xy", .skippedLines = 0},
        {.name = "capital letter", .config = "Obfuscate", .guardDNS = false, .dnsGuard = {},
         .handedOver = "Obfuscate", .skippedLines = 0},
        {.name = "guard DNS", .config = "a", .guardDNS = true,
         .dnsGuard = std::vector<std::string>{"10.0.0.1", "10.0.0.2"},
         .handedOver = "a\n dhcp-option DNS 10.0.0.1\n dhcp-option DNS 10.0.0.2", .skippedLines = 0},
        {.name = "guard DNS after a line break", .config = "a\n", .guardDNS = true,
         .dnsGuard = std::vector<std::string>{"10.0.0.1", "10.0.0.2"},
         .handedOver = "a\n\n dhcp-option DNS 10.0.0.1\n dhcp-option DNS 10.0.0.2", .skippedLines = 0},
        {.name = "guard off", .config = "a", .guardDNS = false,
         .dnsGuard = std::vector<std::string>{"10.0.0.1"}, .handedOver = "a", .skippedLines = 0},
        {.name = "guard on without a guard list", .config = "a", .guardDNS = true, .dnsGuard = std::nullopt,
         .handedOver = "a", .skippedLines = 0},
        // Each entry becomes a directive of a file root runs: only address literals may.
        {.name = "hostile guard entries", .config = "a", .guardDNS = true,
         .dnsGuard = std::vector<std::string>{"10.0.0.53", "1.1.1.1\nscript-security 2", "fd00::53", "dns.example"},
         .handedOver = "a\n dhcp-option DNS 10.0.0.53\n dhcp-option DNS fd00::53", .skippedLines = 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        manager->setServer(server(c.config, c.dnsGuard));
        manager->setPreferences(partola::VPNPreferences(c.guardDNS));
        // The capture spans all rows, so only the lines added by this start are compared.
        const auto linesBefore = ownLines().size();
        ASSERT_TRUE(manager->start());
        const auto start = control->starts.values().back();
        EXPECT_EQ(start.config, c.handedOver);
        EXPECT_EQ(start.username, "user-7");
        EXPECT_EQ(start.password, "pass-7");
        const auto lines = ownLines();
        ASSERT_EQ(lines.size() - linesBefore, c.skippedLines);
        // Two of the four hostile entries are rejected, yet they share one log line that gives
        // their number and none of their text.
        if (c.skippedLines > 0) {
            EXPECT_NE(lines.back().find("Skipped 2 guard DNS entries"), std::string::npos) << lines.back();
            EXPECT_EQ(lines.back().find("script-security"), std::string::npos);
            EXPECT_EQ(lines.back().find("dns.example"), std::string::npos);
        }
    }
}

// Three ways to have no text to run: nothing left after the removal, no configuration in the
// server, and no server. Each must make start() return false, report disconnected once and leave
// the control without a start.
TEST_F(OpenVPNManagerTest, AStartWithNothingToRunFailsQuietly) {
    struct Case {
        const char* name;
        std::optional<VPNServerInfo> server;
    };
    const Case cases[] = {
        {.name = "only the removed word", .server = server("obfuscate")},
        {.name = "no configuration", .server = server(std::nullopt)},
        {.name = "no server", .server = std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from connecting makes the failed start's disconnected a real change. The
        // statuses are counted after this line, so exactly one more is expected.
        control->setVPNStatus(VPNStatus::connecting);
        const auto heard = observer->statuses.count();
        manager->setServer(c.server);
        EXPECT_FALSE(manager->start());
        EXPECT_EQ(observer->statuses.count(), heard + 1);
        EXPECT_EQ(observer->statuses.values().back(), VPNStatus::disconnected);
        EXPECT_EQ(control->starts.count(), 0u);
        EXPECT_TRUE(ownLines().empty());
    }
}

// Texts arrive one at a time here, as the counter takes them.
TEST_F(OpenVPNManagerTest, RunsOfAddressErrorsReconnectOncePerRun) {
    // Takes the system's own wording for the error, so the phrase matched is the one this platform
    // really prints.
    const std::string linuxText = std::string("write UDPv4: ") + std::strerror(EADDRNOTAVAIL) + " (fd=3)";
    const std::string partText = "write UDPv4: Can't assign requested address (code=49)";
    // An event goes in through handleLog() and an error through handleVPNError(); both feed the
    // same counter.
    enum class Source { event, error };
    struct Text {
        std::string text;
        Source source;
        int times;
    };
    struct Case {
        const char* name;
        std::vector<Text> texts;
        std::size_t reconnects;
        int count;
    };
    // Holds neither phrase, so a single one of these sets the count back to zero.
    const Text other{.text = "TLS: Initial packet from [AF_INET]198.51.100.9:1194", .source = Source::event, .times = 1};
    const Case cases[] = {
        {.name = "ten", .texts = {{linuxText, Source::event, 10}}, .reconnects = 1, .count = 10},
        {.name = "eleven", .texts = {{linuxText, Source::event, 11}}, .reconnects = 1, .count = 11},
        {.name = "ten, other, ten", .texts = {{linuxText, Source::event, 10}, other, {linuxText, Source::event, 10}},
         .reconnects = 2, .count = 10},
        {.name = "nine, other, one", .texts = {{linuxText, Source::event, 9}, other, {linuxText, Source::event, 1}},
         .reconnects = 0, .count = 1},
        {.name = "the other platforms' phrase", .texts = {{partText, Source::event, 10}}, .reconnects = 1, .count = 10},
        {.name = "errors and events share one count",
         .texts = {{linuxText, Source::error, 5}, {linuxText, Source::event, 5}}, .reconnects = 1, .count = 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        control->setVPNStatus(VPNStatus::disconnected);
        // Clears the count the previous row left. After the first row it stands at 10, so the
        // eleven errors of the next would run from 11 to 21 and never equal the limit.
        manager->handleLog("reset");
        manager->setServer(server("client"));
        // Gives reconnect() the ticket it needs and clears the flag set by the previous row's
        // reconnect.
        manager->start();
        const auto stopsBefore = control->stops.count();
        for (const auto& text : c.texts) {
            for (int i = 0; i < text.times; ++i) {
                if (text.source == Source::event) {
                    manager->handleLog(text.text);
                } else {
                    // Only the message carries the phrase, so five of these and five events make
                    // ten.
                    manager->handleVPNError("SIGUSR1", text.text, false);
                }
            }
        }
        // A reconnect asks for exactly one stop whichever path it takes, so the stops count the
        // reconnects.
        EXPECT_EQ(control->stops.count() - stopsBefore, c.reconnects);
        // The count goes on past the limit: eleven errors leave 11 but have acted only at the
        // tenth.
        EXPECT_EQ(manager->addressErrorCount(), c.count);
    }
}

// The handler and the log get different texts: a missing message is empty for the handler, "e2: ",
// but "nil" in the log, "e2:nil". The fatal prefix goes to the log alone.
TEST_F(OpenVPNManagerTest, EveryErrorReachesTheFailHandlerAndTheLog) {
    struct Case {
        std::string error;
        std::optional<std::string> message;
        bool fatal;
        std::string handed;
        std::string logged;
    };
    const Case cases[] = {
        {.error = "e1", .message = "m1", .fatal = false, .handed = "e1: m1", .logged = "[OpenVPNManager]: e1:m1"},
        {.error = "e2", .message = std::nullopt, .fatal = false, .handed = "e2: ", .logged = "[OpenVPNManager]: e2:nil"},
        {.error = "e3", .message = "m3", .fatal = true, .handed = "e3: m3",
         .logged = "[OpenVPNManager]: --------- FATAL ERROR ---------"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        manager->handleVPNError(c.error, c.message, c.fatal);
        EXPECT_EQ(failures.back(), c.handed);
        // The names differ from row to row, so a search over the whole capture finds only this
        // row's line.
        EXPECT_EQ(logs.lines(c.logged).size(), 1u);
    }
    // The fatal error's own text follows its prefix.
    EXPECT_EQ(logs.lines("e3:m3").size(), 1u);
}

// Follows a reconnect step by step: the stop request, the helper's report, the network check and
// the second start. It then shows when a further reconnect is ignored and when it is accepted.
TEST_F(OpenVPNManagerTest, ReconnectWhileConnectedRestartsAfterTheHelperReportsTheStopAndTheNetworkWait) {
    manager->setServer(server("client"));
    ASSERT_TRUE(manager->start());
    // With the tunnel up, reconnect() has to wait for the helper instead of restarting at once.
    control->setVPNStatus(VPNStatus::connected);
    manager->reconnect();
    EXPECT_EQ(control->stops.count(), 1u);
    EXPECT_EQ(control->vpnStatus(), VPNStatus::disconnecting);
    // Still the first start only: until the helper reports the stop, neither the network check nor
    // the restart may happen.
    EXPECT_EQ(control->starts.count(), 1u);
    EXPECT_EQ(network.checks.count(), 0u);

    // Plays the helper's report, which fires the queued restart within this call.
    control->setVPNStatus(VPNStatus::disconnected);
    EXPECT_EQ(network.checks.count(), 1u);
    ASSERT_EQ(control->starts.count(), 2u);
    EXPECT_EQ(control->starts.values()[1].config, "client");

    // A second reconnect while that start is connecting changes nothing.
    control->setVPNStatus(VPNStatus::connecting);
    manager->reconnect();
    // The first reconnect's flag is still set and the status is connecting, and together these
    // turn the second one away.
    EXPECT_EQ(control->stops.count(), 1u);
    EXPECT_EQ(control->starts.count(), 2u);

    // Once the connection core starts again itself, a reconnect is heard again.
    manager->start();
    manager->reconnect();
    EXPECT_EQ(control->stops.count(), 2u);
}

// With nothing to wait for from the helper, the stop, the network checks and the new start all
// take place inside reconnect().
TEST_F(OpenVPNManagerTest, ReconnectWhileDisconnectedWaitsOnTheCallingThreadThenStarts) {
    manager->setServer(server("client"));
    ASSERT_TRUE(manager->start());
    control->setVPNStatus(VPNStatus::disconnected);
    network.reachable = false;
    manager->reconnect();
    // The stop is requested even though the status already says disconnected.
    EXPECT_EQ(control->stops.count(), 1u);
    const auto checks = network.checks.values();
    ASSERT_EQ(checks.size(), 10u);  // ten checks while the network stays away, then the start anyway
    // The caller is blocked for the whole wait, which matters to whoever calls reconnect() or
    // hands in the tenth error text.
    EXPECT_EQ(checks.front(), std::this_thread::get_id());
    EXPECT_EQ(control->starts.count(), 2u);
}

// The restart a reconnect queues for the helper's "disconnected" belongs to the start it
// rebuilds: the stop that brings that "disconnected" drops it, and so does any later stop.
TEST_F(OpenVPNManagerTest, AStopDropsThePendingRestartAndLateAddressErrorsStartNothing) {
    manager->setServer(server("client"));
    ASSERT_TRUE(manager->start());
    control->setVPNStatus(VPNStatus::connected);
    // Leaves a restart queued for the next "disconnected".
    manager->reconnect();
    ASSERT_EQ(control->vpnStatus(), VPNStatus::disconnecting);

    manager->stop(nullptr);
    // Without a completion the status is disconnected as soon as stop() returns; with one, as in
    // the next test, it stays disconnecting until the control reports.
    EXPECT_EQ(control->vpnStatus(), VPNStatus::disconnected);
    control->setVPNStatus(VPNStatus::disconnected);
    // Enough errors to reach the limit and run the action, but reconnect() finds no ticket after
    // the stop and returns.
    for (int i = 0; i < OpenVPNManager::kAddressErrorLimit; ++i)
        manager->handleLog("write UDPv4: Can't assign requested address");
    EXPECT_EQ(control->starts.count(), 1u);
    // No check at all shows that the restart was dropped before the network wait, not after it.
    EXPECT_EQ(network.checks.count(), 0u);
}

// Needs no server and no start: the control's status alone decides that stop() waits for the
// helper.
TEST_F(OpenVPNManagerTest, StopWithACompletionWhileConnectedWaitsForTheHelper) {
    control->setVPNStatus(VPNStatus::connected);
    int completions = 0;
    manager->stop([&] { ++completions; });
    EXPECT_EQ(control->stops.count(), 1u);
    EXPECT_EQ(control->vpnStatus(), VPNStatus::disconnecting);
    EXPECT_EQ(completions, 0);
    control->setVPNStatus(VPNStatus::disconnected);
    // The repeated report shows that the completion is used up by the first one.
    control->setVPNStatus(VPNStatus::disconnected);
    EXPECT_EQ(completions, 1);
}

// Sends the error through the control, so it also covers the log observer registered in create().
TEST_F(OpenVPNManagerTest, HelperErrorsReachTheFailHandlerThroughTheHelperClient) {
    // Replaces the fixture's plain list, because the error is delivered on the global queue and
    // the test has to wait for it.
    testbed::Recorder<std::string> handed;
    manager->setOnFailHandler([&](const std::string& text) { handed.record(text); });
    control->reportError("TLS Error", std::string("handshake failed"), true);
    ASSERT_TRUE(handed.waitForCount(1));
    EXPECT_EQ(handed.values(), std::vector<std::string>{"TLS Error: handshake failed"});
    // The handling logs after the handler; the log capture must outlive that.
    EXPECT_TRUE(testbed::waitFor([&] { return !logs.lines("TLS Error:handshake failed").empty(); }));
}

}  // namespace
}  // namespace tarnel
