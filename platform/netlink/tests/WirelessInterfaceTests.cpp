/*
 * Builds a small imitation of the sysfs network folder and checks which names count as wireless:
 * those whose own folder holds a "wireless" or "phy80211" entry.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/netlink/WirelessInterface.h"
#include "testbed/TempDir.h"

namespace {

TEST(WirelessInterfaceTest, RadioEntriesOfTheSysfsFolderDecide) {
    testbed::TempDir sysfs;
    auto make = [&](const std::string& path) { std::filesystem::create_directories(sysfs.path() / path); };
    make("wlan0/wireless");
    make("wlp2s0/phy80211");
    make("eth0/statistics");
    std::ofstream(sysfs.path() / "wireless");  // a radio entry above the interfaces

    // Joining "." or "" to the folder would reach the stray "wireless" file, and "wlan0/../wlan0"
    // a real radio folder, so such names must be refused as names.
    struct Case {
        const char* name;
        bool wireless;
    } cases[] = {
        {"wlan0", true}, {"wlp2s0", true}, {"eth0", false}, {"missing0", false},
        {".", false},    {"..", false},    {"", false},     {"wlan0/../wlan0", false},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(platform::isWirelessInterface(testCase.name, sysfs.path()), testCase.wireless)
            << '"' << testCase.name << '"';
    }
}

}  // namespace
