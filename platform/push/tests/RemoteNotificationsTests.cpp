/*
 * Checks that registering for all three kinds gives one answer, the no-service error.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/push/RemoteNotifications.h"

namespace {

TEST(RemoteNotificationsTest, RegistrationAnswersOnceThatNoServiceIssuesTokens) {
    std::vector<platform::RemoteNotificationRegistration> answers;
    platform::registerForRemoteNotifications(
        platform::kRemoteNotificationBadge | platform::kRemoteNotificationSound | platform::kRemoteNotificationAlert,
        [&](platform::RemoteNotificationRegistration answer) { answers.push_back(std::move(answer)); });
    // Nothing waits before this check, so the completion must have run inside the call; a failure
    // stops here, before answers[0] is read.
    ASSERT_EQ(answers.size(), 1u);
    ASSERT_FALSE(answers[0].has_value());
    EXPECT_TRUE(answers[0].error().is(platform::kRemoteNotificationsErrorDomain, platform::kNoRemoteNotificationService));
}

}  // namespace
