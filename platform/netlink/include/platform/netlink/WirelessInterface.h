#pragma once

#include <filesystem>
#include <string_view>

namespace platform {

// True when the interface's sysfs entry shows a radio ("wireless" for the wireless extensions,
// "phy80211" for cfg80211 drivers). Names that could leave the folder are never wireless.
bool isWirelessInterface(std::string_view name, const std::filesystem::path& sysfsNetRoot = "/sys/class/net");

}  // namespace platform
