/*
 * Checks wifiSecurityOf against a table that pairs the flags, WPA and RSN words of a network with
 * the WifiSecurity kind expected for them. Where both the WPA and the RSN word are set, as in the
 * row with 0x100 in each, the RSN word decides and the kind is wpa2Personal.
 */
#include <gtest/gtest.h>

#include "platform/wifi/WifiSecurity.h"

namespace {

using platform::WifiSecurity;

TEST(WifiSecurityTest, KindFollowsPrivacyAndKeyManagement) {
    struct Case {
        const char* name;
        std::uint32_t flags;
        std::uint32_t wpa;
        std::uint32_t rsn;
        WifiSecurity kind;
    } cases[] = {
        {"open", 0x0, 0x0, 0x0, WifiSecurity::none},
        {"privacy alone", 0x1, 0x0, 0x0, WifiSecurity::wep},
        {"RSN PSK", 0x1, 0x0, 0x188, WifiSecurity::wpa2Personal},
        {"WPA and RSN PSK", 0x1, 0x100, 0x100, WifiSecurity::wpa2Personal},
        {"WPA PSK", 0x1, 0x148, 0x0, WifiSecurity::wpaPersonal},
        {"SAE", 0x1, 0x0, 0x400, WifiSecurity::wpa3Personal},
        {"SAE with PSK transition", 0x1, 0x0, 0x500, WifiSecurity::wpa3Personal},
        {"RSN 802.1X", 0x1, 0x0, 0x200, WifiSecurity::wpa2Enterprise},
        {"WPA 802.1X", 0x1, 0x200, 0x0, WifiSecurity::wpaEnterprise},
        {"OWE", 0x0, 0x0, 0x800, WifiSecurity::unknown},
    };
    for (const auto& testCase : cases) {
        // The name goes into the failure message because every row fails at this same line.
        EXPECT_EQ(platform::wifiSecurityOf(testCase.flags, testCase.wpa, testCase.rsn), testCase.kind) << testCase.name;
    }
}

}  // namespace
