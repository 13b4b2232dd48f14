#include "platform/netlink/WirelessInterface.h"

#include <net/if.h>

#include <system_error>

namespace platform {

bool isWirelessInterface(std::string_view name, const std::filesystem::path& sysfsNetRoot) {
    // The name becomes a path under sysfs: ".", "..", a slash or a NUL would leave the interface
    // folder (or cut the path), and no interface name is IFNAMSIZ bytes or longer.
    if (name.empty() || name.size() >= IFNAMSIZ || name == "." || name == ".." ||
        name.find('/') != std::string_view::npos || name.find('\0') != std::string_view::npos) {
        return false;
    }
    auto entry = sysfsNetRoot / std::string(name);
    std::error_code ignored;
    return std::filesystem::exists(entry / "wireless", ignored) ||
           std::filesystem::exists(entry / "phy80211", ignored);
}

}  // namespace platform
