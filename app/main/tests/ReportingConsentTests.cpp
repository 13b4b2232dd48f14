/*
 * Checks that the callback given to ReportingConsent hears the stored answer once on creation and
 * again when the onboarding setting changes. Changes travel through the main loop, which must be
 * drained before heard_ shows them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "facetta/ApplicationPreferences.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/dispatch/MainLoop.h"
#include "tavrin/ReportingConsent.h"
#include "testbed/ScopedHome.h"

namespace tavrin {
namespace {

class ReportingConsentTest : public ::testing::Test {
protected:
    ReportingConsentTest() { platform::UserDefaults::resetForTesting(); }
    ~ReportingConsentTest() override {
        // Runs what the test left queued while heard_ still exists, and before the reset, so it
        // does not run in the next test.
        platform::MainLoop::drain();
        platform::UserDefaults::resetForTesting();
    }

    testbed::ScopedHome home_;
    std::vector<bool> heard_;
};

TEST_F(ReportingConsentTest, NothingIsAllowedUntilThePolicyIsAgreedToAndEveryLaterAnswerIsFollowed) {
    const auto consent = ReportingConsent::create([this](bool allowed) { heard_.push_back(allowed); });
    // No drain comes first: the opening answer must arrive within create itself.
    EXPECT_EQ(heard_, std::vector<bool>{false});

    facetta::ApplicationPreferences().setIsOnboardingPresented(true);
    platform::MainLoop::drain();
    EXPECT_EQ(heard_, (std::vector<bool>{false, true}));

    // Another kind of value is no agreement.
    ASSERT_TRUE(platform::UserDefaults::standard()->set("onboardingPresented", std::string("yes")));
    platform::MainLoop::drain();
    EXPECT_EQ(heard_, (std::vector<bool>{false, true, false}));
}

TEST_F(ReportingConsentTest, AnAgreementOfAnEarlierRunHoldsFromTheStartAndADroppedConsentHearsNoMore) {
    facetta::ApplicationPreferences().setIsOnboardingPresented(true);
    // Drained before create, so that the change is settled and true is heard just once.
    platform::MainLoop::drain();
    auto consent = ReportingConsent::create([this](bool allowed) { heard_.push_back(allowed); });
    EXPECT_EQ(heard_, std::vector<bool>{true});

    consent.reset();
    facetta::ApplicationPreferences().setIsOnboardingPresented(false);
    // Without this drain a late notice would go unseen and the check below would prove nothing.
    platform::MainLoop::drain();
    EXPECT_EQ(heard_, std::vector<bool>{true});
}

}  // namespace
}  // namespace tavrin
