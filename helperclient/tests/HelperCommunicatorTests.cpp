/*
 * Checks the communicator against a fake helper: how status numbers and event names become
 * statuses, when one-shot closures run, and what callers get when the helper closes or is absent.
 * Most checks wait on a recorder and then compare its whole contents, so a surplus or misplaced
 * delivery shows up as well. Where something must not happen, a later command that needs an answer
 * marks the point by which it would have been seen. Tests in which the helper speaks first call
 * connect() before it does.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "CommunicatorFixture.h"
#include "bedrune/Logger.h"
#include "testbed/ScopedHome.h"

namespace {

using helper::testing::CommunicatorTest;
using helper::testing::FakeHelper;
using tessary::VPNStatus;
using Json = nlohmann::ordered_json;

TEST_F(CommunicatorTest, WireguardStatusNumbersMapAndOthersChangeNothing) {
    connect();
    // The unknown 7 is sent before 0, so receiving disconnected as the fifth status shows that 7
    // was passed over and not merely late: six messages, five statuses.
    for (const int number : {1, 2, 3, 4, 7, 0}) helper_.send("handleWireguardStatus:", Json::array({number}));
    ASSERT_TRUE(observer_->statuses.waitForCount(5));
    EXPECT_EQ(observer_->statuses.values(),
              (std::vector<VPNStatus>{VPNStatus::connected, VPNStatus::connecting, VPNStatus::reasserting,
                                      VPNStatus::disconnecting, VPNStatus::disconnected}));
}

TEST_F(CommunicatorTest, EventNamesMatchExactlyButTheStateReplyIsLowerCased) {
    connect();
    // In upper case the event is logged but sets no status, so the only status recorded comes from
    // the second event.
    helper_.send("handleOpenVPNEvent:withMessage:", Json::array({"CONNECTED", nullptr}));
    helper_.send("handleOpenVPNEvent:withMessage:", Json::array({"connecting", "WAIT"}));
    ASSERT_TRUE(observer_->statuses.waitForCount(1));
    ASSERT_TRUE(observer_->openVPNLines.waitForCount(2));
    EXPECT_EQ(observer_->statuses.values(), std::vector<VPNStatus>{VPNStatus::connecting});
    EXPECT_EQ(observer_->openVPNLines.values()[0], "\n---------- OPENVPN EVENT: ----------\nCONNECTED: nil");
    EXPECT_EQ(observer_->openVPNLines.values()[1], "\n---------- OPENVPN EVENT: ----------\nconnecting: Optional(\"WAIT\")");

    // The same upper-case text does count when it is the reply to a state request: it adds
    // connected as the second status.
    helper_.answer("obtainOpenVPNState:", "CONNECTED");
    communicator_->refreshOpenVPNStatus();
    ASSERT_TRUE(observer_->statuses.waitForCount(2));
    EXPECT_EQ(observer_->statuses.values()[1], VPNStatus::connected);
}

// The helper answers each OpenVPN stop with "disconnected", at once when no tunnel runs. When a
// start was sent before that answer came, the answer is logged but leaves the status to the new
// attempt; a stop that no start followed, and a later disconnected of the attempt, still count.
TEST_F(CommunicatorTest, AStopsAnswerThatAStartOvertookLeavesTheStatusToTheNewAttempt) {
    connect();
    communicator_->stopOpenVPNTunnel();
    helper_.send("handleOpenVPNEvent:withMessage:", Json::array({"disconnected", nullptr}));
    // Waiting here lets the first stop's answer be used up before the second stop is sent, so the
    // two answers cannot be mixed up.
    ASSERT_TRUE(observer_->statuses.waitForCount(1));

    communicator_->stopOpenVPNTunnel();
    communicator_->startOpenVPNTunnel("user", "secret", "client\n");
    // The count is read without a wait, so it must already be raised when startOpenVPNTunnel()
    // returns.
    EXPECT_EQ(communicator_->startsSent(), 1u);
    // The first "disconnected" stands for the second stop's answer and the last one for the end of
    // the new attempt. With the earlier event that makes four log lines but three statuses.
    for (const char* event : {"disconnected", "connecting", "disconnected"}) {
        helper_.send("handleOpenVPNEvent:withMessage:", Json::array({event, nullptr}));
    }
    ASSERT_TRUE(observer_->openVPNLines.waitForCount(4));
    ASSERT_TRUE(observer_->statuses.waitForCount(3));
    EXPECT_EQ(observer_->statuses.values(),
              (std::vector<VPNStatus>{VPNStatus::disconnected, VPNStatus::connecting, VPNStatus::disconnected}));
}

TEST_F(CommunicatorTest, ConnectedEventWithoutMessageEndsInNil) {
    connect();
    helper_.send("handleOpenVPNEvent:withMessage:", Json::array({"connected", nullptr}));
    ASSERT_TRUE(observer_->openVPNLines.waitForCount(1));
    EXPECT_TRUE(observer_->openVPNLines.values()[0].ends_with(": nil"));
    // The log line and the status are separate deliveries, so each is waited for before it is
    // checked.
    ASSERT_TRUE(observer_->statuses.waitForCount(1));
    EXPECT_EQ(communicator_->vpnStatus(), VPNStatus::connected);
}

TEST_F(CommunicatorTest, WireguardErrorsReachObserversBeforeTheirBanner) {
    connect();
    helper_.send("handleWireguardError:isFatal:", Json::array({"Failed to send handshake initiation", true}));
    helper_.send("handleWireguardEvent:", Json::array({"peer up"}));
    // Two messages give three lines: the error produces its own line and a banner, the plain event
    // just a banner.
    ASSERT_TRUE(observer_->wireguardLines.waitForCount(3));
    EXPECT_EQ(observer_->wireguardLines.values(),
              (std::vector<std::string>{"error Failed to send handshake initiation fatal",
                                        "\n---------- WIREGUARD EVENT: ----------\n\nFailed to send handshake initiation\n",
                                        "\n---------- WIREGUARD EVENT: ----------\n\npeer up\n"}));
}

TEST_F(CommunicatorTest, SettingTheCurrentValueNotifiesAgainAndRunsItsClosures) {
    testbed::Recorder<int> ran;
    // A new communicator is already disconnected, and registering for the current status does not
    // run the closure; it takes the set below. No helper connection is needed for any of this.
    communicator_->on(VPNStatus::disconnected, [&ran] { ran.record(1); });
    communicator_->setVPNStatus(VPNStatus::disconnected);
    ASSERT_TRUE(observer_->statuses.waitForCount(1));
    EXPECT_EQ(ran.count(), 1u);
    communicator_->indicateStatus();
    ASSERT_TRUE(observer_->statuses.waitForCount(2));
    EXPECT_EQ(ran.count(), 1u);  // run once, then forgotten
}

TEST_F(CommunicatorTest, ClosureRunsAtTheNextChangeToItsValueOnly) {
    testbed::Recorder<int> ran;
    communicator_->on(VPNStatus::connected, [&ran] { ran.record(1); });
    communicator_->setVPNStatus(VPNStatus::connecting);
    // The counts in this test are read without waiting, so it depends on closures having run by
    // the time setVPNStatus() returns.
    EXPECT_EQ(ran.count(), 0u);
    communicator_->setVPNStatus(VPNStatus::connected);
    EXPECT_EQ(ran.count(), 1u);
    // Leaving connected and coming back shows that the closure is gone after its first run: the
    // count stays at 1.
    communicator_->setVPNStatus(VPNStatus::disconnected);
    communicator_->setVPNStatus(VPNStatus::connected);
    EXPECT_EQ(ran.count(), 1u);
}

TEST_F(CommunicatorTest, InterruptionTakesDownOnlyAnUpTunnel) {
    connect();
    communicator_->setVPNStatus(VPNStatus::connected);
    helper_.closeConnections();
    // The first status is the connected set above and the second is the disconnected caused by the
    // close.
    ASSERT_TRUE(observer_->statuses.waitForCount(2));
    EXPECT_EQ(communicator_->vpnStatus(), VPNStatus::disconnected);

    // The close ended the earlier connection, so a new one is needed before the connecting case
    // can be interrupted.
    connect();
    communicator_->setVPNStatus(VPNStatus::connecting);
    helper_.closeConnections();
    connect();  // the close has been handled once a new command went through
    EXPECT_EQ(communicator_->vpnStatus(), VPNStatus::connecting);
    communicator_->helperConnectionDidClose();  // a second close changes nothing either
    EXPECT_EQ(communicator_->vpnStatus(), VPNStatus::connecting);
}

TEST_F(CommunicatorTest, FailedRefreshGivesDisconnected) {
    communicator_->setVPNStatus(VPNStatus::connecting);
    // The helper drops the connection instead of replying. There is no connect() here, as the
    // refresh makes the connection itself.
    helper_.closeOn("obtainWireguardState:");
    communicator_->refreshWireguardStatus();
    // Two statuses are expected: the connecting set by the test, then the disconnected that the
    // failed refresh brings.
    ASSERT_TRUE(observer_->statuses.waitForCount(2));
    EXPECT_EQ(communicator_->vpnStatus(), VPNStatus::disconnected);
}

TEST_F(CommunicatorTest, KillSwitchAndDNSAnswerFalseOnceWhenTheHelperClosesMidCall) {
    helper_.closeOn("enableKillSwitchWith:isIKEv2:shouldPassLAN:completion:");
    helper_.closeOn("injectDNSForServer:dnsAddresses:withCompletion:");
    // Both commands write to one recorder, so the final comparison checks order and number
    // together; a repeated answer from either would add an entry.
    testbed::Recorder<std::string> answers;
    communicator_->enableKillSwitch({"203.0.113.7"}, false, true,
                                    [&answers](bool value) { answers.record(value ? "ks true" : "ks false"); });
    // The DNS command waits for the first answer, so the close that ends the kill switch call
    // cannot also cut off this one.
    ASSERT_TRUE(answers.waitForCount(1));
    communicator_->inject("203.0.113.7", {"198.51.100.53"},
                          [&answers](bool value) { answers.record(value ? "dns true" : "dns false"); });
    ASSERT_TRUE(answers.waitForCount(2));
    connect();  // anything late would have arrived before this answer
    EXPECT_EQ(answers.values(), (std::vector<std::string>{"ks false", "dns false"}));
}

// A command's answer is false without a helper; the kill switch's state is not known then.
TEST_F(CommunicatorTest, NoHelperAnswersFalseAndLeavesTheKillSwitchStateUnknown) {
    const auto lonely = helper::HelperCommunicator::create(
        "com.tavrin.macos.helper",
        {.socketPath = helper_.socket().parent_path() / "none.sock", .helperCopy = std::nullopt, .root = std::nullopt,
         .createElevator = nullptr});
    testbed::Recorder<bool> answers;
    lonely->disableKillSwitch([&answers](bool value) { answers.record(value); });
    ASSERT_TRUE(answers.waitForCount(1));
    EXPECT_FALSE(answers.values()[0]);
    // Recording the optional itself tells a call that answered "not known" from one that did not
    // answer: the first leaves an entry holding nullopt, the second leaves none.
    testbed::Recorder<std::optional<bool>> states;
    lonely->isKillSwitchEnabled([&states](std::optional<bool> value) { states.record(value); });
    ASSERT_TRUE(states.waitForCount(1));
    EXPECT_EQ(states.values()[0], std::nullopt);
}

TEST_F(CommunicatorTest, EightThreadsRegisteringWhileTheStatusChangesLoseNoClosure) {
    constexpr int kThreads = 8;
    constexpr int kPerThread = 200;
    // Closures can run on the changer thread and, after the last set, on the test's own thread, so
    // the counter has to be atomic.
    std::atomic<int> ran{0};
    std::atomic<bool> stop{false};
    // Going back and forth makes connected come up again and again while closures are being added,
    // which is when one could fall between taking the list and clearing it.
    std::thread changer([&] {
        while (!stop) {
            communicator_->setVPNStatus(VPNStatus::connected);
            communicator_->setVPNStatus(VPNStatus::connecting);
        }
    });
    std::vector<std::thread> registering;
    for (int thread = 0; thread < kThreads; ++thread) {
        registering.emplace_back([&] {
            for (int index = 0; index < kPerThread; ++index) communicator_->on(VPNStatus::connected, [&ran] { ++ran; });
        });
    }
    // The registering threads are joined before the changer is stopped, so the status keeps
    // changing for as long as closures are being added.
    for (auto& thread : registering) thread.join();
    stop = true;
    changer.join();
    // Every registration has been applied (they are queued before this change) and runs now at the latest.
    communicator_->setVPNStatus(VPNStatus::connected);
    // 8 threads with 200 closures each make 1600. A smaller number means a lost closure, a larger
    // one a closure that ran twice.
    EXPECT_EQ(ran.load(), kThreads * kPerThread);
}

// Checks two rules on one log file: text from the helper cannot begin a log line of its own, and
// the private key shows up neither in the log nor in any call other than the tunnel start.
TEST_F(CommunicatorTest, GeneralLogStaysOneLineAndNoKeyReachesTheLogOrOtherFrames) {
    testbed::ScopedHome home;
    bedrune::Logger::resetForTesting();
    bedrune::Logger::makeLogging(true);
    connect();
    const std::string key = "cHJpdmF0ZS1rZXktaW4tbm8tbG9nLWxpbmUtYXQtYWxsLg==";
    helper::MLWireguardConfiguration configuration{.privateKey = key, .listenPort = std::nullopt, .fwMark = std::nullopt,
                                                   .peers = std::nullopt, .address = "10.64.0.2/32", .dns = std::nullopt};
    helper_.answer("startWireguardTunnelWith:toolPath:", nullptr);
    communicator_->startWireguardTunnel(configuration, "/usr/bin/wireguard-go");
    // Logging the description puts the whole configuration through the log, where the key would
    // show if it were not left out.
    communicator_->log(configuration.description());
    // The text holds a line break followed by something shaped like a log prefix. Written as it
    // is, it would give the file a second line that seems to be a separate entry.
    helper_.send("generalLog:", Json::array({"forged\n[2026-01-01 00:00:00 +0000 Tavrin] [Helper]: injected"}));
    helper_.answer("disableKillSwitch:", true);
    testbed::Recorder<bool> answers;
    // This command goes out after the general log message was sent, and its answer is the signal
    // that the file can be read.
    communicator_->disableKillSwitch([&answers](bool value) { answers.record(value); });
    ASSERT_TRUE(answers.waitForCount(1));
    // The three calls are the query from connect(), the tunnel start and the kill switch command.
    ASSERT_TRUE(helper_.calls().waitForCount(3));

    const auto file = bedrune::Logger::shared()->filePath();
    ASSERT_TRUE(file.has_value());
    std::ifstream stream(*file);
    std::string line;
    bool sawForged = false;
    while (std::getline(stream, line)) {
        EXPECT_EQ(line.find(key), std::string::npos) << line;
        EXPECT_FALSE(line.starts_with("[2026-01-01")) << line;
        // The search is for a backslash followed by n, the escaped form, so it matches only if the
        // break was kept inside the line.
        sawForged = sawForged || line.find("forged\\n[2026-01-01") != std::string::npos;
    }
    // Without this check an empty log would pass, because the loop above would have nothing to
    // object to.
    EXPECT_TRUE(sawForged);
    for (const auto& call : helper_.calls().values()) {
        const bool holdsKey = call.arguments.dump().find(key) != std::string::npos;
        // Comparing the two flags works both ways: the start call must carry the key and the other
        // calls must not.
        EXPECT_EQ(holdsKey, call.selector == "startWireguardTunnelWith:toolPath:") << call.selector;
    }
    // The logger is shared by the whole process, so it is switched off and reset for the tests
    // that follow.
    bedrune::Logger::makeLogging(false);
    bedrune::Logger::resetForTesting();
}

}  // namespace
