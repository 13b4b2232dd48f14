#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "platform_keychain_testing/KeyringSession.h"
#include "testbed/ScopedHome.h"

namespace platform_keychain_testing {

// A test with a home of its own and a private bus with an unlocked login keyring in it; the
// keyring and the bus are ended and waited for after every test, and a test whose processes
// do not end on request fails.
class KeyringTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto started = KeyringSession::start("tavrin-test-login");
        ASSERT_TRUE(started.has_value()) << started.error();
        session_ = std::move(*started);
    }

    void TearDown() override {
        if (session_ != nullptr) {
            EXPECT_TRUE(session_->stop());
        }
    }

    // Declared first: the session's folders live in it.
    testbed::ScopedHome home_;
    std::unique_ptr<KeyringSession> session_;
};

}  // namespace platform_keychain_testing
