/*
 * Feeds JSON notifications to the handler and observes it from two sides: a delegate that counts
 * refresh requests, and the captured log. One exact action string reaches the delegate; other
 * input leaves one log line describing keys and types without values. The last test checks that
 * the handler stops the process when called from another thread.
 */
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "facetta/PushNotificationsHandler.h"
#include "testbed/LogCapture.h"
#include "testbed/ScopedHome.h"

namespace {

using facetta::PushNotificationsHandler;
using nlohmann::json;

class CountingDelegate : public facetta::PushNotificationsHandlerDelegate {
public:
    void pushNotificationsHandlerDidRequestRefresh(PushNotificationsHandler&) override { ++refreshes; }
    int refreshes = 0;
};

class PushNotificationsHandlerTest : public ::testing::Test {
protected:
    // The members below are initialised before this body runs, so both pointers are already set.
    // The home and the log capture come first in that order, so they are in place before the
    // handler is created.
    PushNotificationsHandlerTest() { handler->setDelegate(delegate); }

    testbed::ScopedHome home;
    testbed::LogCapture log;
    std::shared_ptr<PushNotificationsHandler> handler = PushNotificationsHandler::create();
    std::shared_ptr<CountingDelegate> delegate = std::make_shared<CountingDelegate>();
};

TEST_F(PushNotificationsHandlerTest, TheKnownActionReachesTheDelegateWhateverElseTheObjectHolds) {
    handler->handleNotification(json{{"action", "refresh_subscription"}});
    handler->handleNotification(
        json{{"action", "refresh_subscription"}, {"aps", {{"badge", 1}}}, {"user", 7}});
    EXPECT_EQ(delegate->refreshes, 2);
    EXPECT_EQ(log.lines("[PushNotificationsHandler]: Handle Notification With Action").size(), 2u);
}

TEST_F(PushNotificationsHandlerTest, AnythingElseOnlyLogsItsShapeNeverItsValues) {
    // The expected shapes differ from case to case, so although the log keeps growing through the
    // loop, each search should find just its own line.
    const struct {
        const char* name;
        json userInfo;
        const char* shape;
    } cases[] = {
        {"letter case", json{{"action", "Refresh_Subscription"}, {"email", "someone@example.com"}},
         "keys [action, email], action of type string"},
        {"number", json{{"action", 7}}, "keys [action], action of type number"},
        {"null", json{{"action", nullptr}}, "keys [action], action of type null"},
        {"array", json{{"action", json::array({"refresh_subscription"})}},
         "keys [action], action of type array"},
        {"empty", json::object(), "keys []"},
        {"forged line", json{{"note", "a\nb [PushNotificationsHandler]: Handle Notification With Action"}},
         "keys [note]"},
        {"top-level array", json::array({{{"action", "refresh_subscription"}}}), "a array, not an object"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        handler->handleNotification(c.userInfo);
        EXPECT_EQ(
            log.lines(std::string("[PushNotificationsHandler]: Unhandled notification: ") + c.shape).size(),
            1u);
    }
    // Checked after the loop, so one stray refresh or leaked value from any of the seven cases
    // fails here.
    EXPECT_EQ(delegate->refreshes, 0);
    EXPECT_TRUE(log.lines("someone@example.com").empty());
    EXPECT_TRUE(log.lines("Handle Notification With Action").empty());
    EXPECT_TRUE(log.lines("b [Push").empty());
}

TEST_F(PushNotificationsHandlerTest, KeysAreCleanedCappedAndCounted) {
    json userInfo = json::object();
    // Listed by name: these two first, then key10 … key27 make twenty.
    userInfo[std::string("a\nb")] = 1;
    // This key is 101 characters long. The listing should keep 61 of them, the b and 60 k's, and
    // then an ellipsis.
    userInfo["b" + std::string(100, 'k')] = 2;
    // Adds key10 to key39, for 32 keys in all. With 20 listed, 18 places remain after the first
    // two, which ends the list at key27.
    for (int i = 0; i < 30; ++i) userInfo["key" + std::to_string(10 + i)] = i;
    handler->handleNotification(userInfo);
    const auto lines = log.lines("Unhandled notification");
    ASSERT_EQ(lines.size(), 1u);
    // The line break in the first key must come out in escaped form, which keeps the entry on one
    // log line.
    EXPECT_NE(lines.front().find("keys [a\\u{0A}b, b" + std::string(60, 'k') + "\u2026, key10"),
              std::string::npos)
        << lines.front();
    EXPECT_NE(lines.front().find("key27, …]"), std::string::npos) << lines.front();
    EXPECT_EQ(lines.front().find("key28"), std::string::npos);
}

TEST_F(PushNotificationsHandlerTest, WithoutDelegateOnlyTheLineIsLeft) {
    // The fixture still owns the counting delegate, so its counter can be read after the handler
    // has let go of it.
    handler->setDelegate({});
    handler->handleNotification(json{{"action", "refresh_subscription"}});
    EXPECT_EQ(log.lines("Handle Notification With Action").size(), 1u);
    EXPECT_EQ(delegate->refreshes, 0);
}

TEST(PushNotificationsHandlerDeathTest, StopsOffTheMainThread) {
    // In this style the child process runs the test again from the start instead of continuing
    // from a bare fork, which suits a statement that starts a thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto handler = PushNotificationsHandler::create();
    // The thread is made inside the statement, so it exists, and the process ends, only in the
    // child.
    EXPECT_DEATH(std::thread([&] { handler->handleNotification(json::object()); }).join(),
                 "off the main thread: PushNotificationsHandler");
}

}  // namespace
