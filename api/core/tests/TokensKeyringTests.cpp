#include <gtest/gtest.h>

#include "bedrune/KeychainManager.h"
#include "parlon/TokensProvider.h"
#include "platform/power/PowerEventSource.h"
#include "platform_keychain_testing/KeyringTest.h"

namespace parlon {
namespace {

using TokensKeyringTest = platform_keychain_testing::KeyringTest;

std::shared_ptr<bedrune::KeychainManager> keychain() {
    return bedrune::KeychainManager::with([](bedrune::KeychainSettings& settings) {
        settings.setService("tavrin-tokens-test");
        settings.setSynchronizable(false);
        settings.setAccessibility(bedrune::Accessibility::afterFirstUnlock(true));
    });
}

// Both tokens go into the Secret Service and a later provider, as a later run of the program,
// reads them back; the local clock is the time (no sources).
TEST_F(TokensKeyringTest, TokensSurviveInTheKeyringForTheNextProvider) {
    const std::string access = "keyring-access_99999999999";
    const std::string refresh = "keyring-refresh_99999999999";
    {
        const auto provider = TokensProvider::create(keychain(), {}, BaseTimeProvider::kDefaultWait,
                                                     platform::PowerEventSource::create());
        provider->setAccessToken(access);
        provider->setRefreshToken(refresh);
    }
    const auto later = TokensProvider::create(keychain(), {}, BaseTimeProvider::kDefaultWait,
                                              platform::PowerEventSource::create());
    EXPECT_EQ(later->accessToken(), access);
    EXPECT_EQ(later->refreshToken(), refresh);
    EXPECT_TRUE(later->isRefreshTokenValid());

    later->setRefreshToken(std::nullopt);
    EXPECT_EQ(keychain()->text("refreshToken"), "");
}

}  // namespace
}  // namespace parlon
