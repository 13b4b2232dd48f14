#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "bedrune/Loggable.h"

namespace tessary {

// Facts about this device and this build, read afresh on every call. Every file is read under
// the root directory ("/" unless a test points it at a folder of its own).
class DeviceInfo : public bedrune::Loggable<DeviceInfo> {
public:
    static constexpr std::string_view kTypeName = "DeviceInfo";
    // The standard user-defaults key of the identifier made when the machine has no readable id.
    static constexpr std::string_view kFallbackDeviceIDKey = "tessary.DeviceInfo.deviceID";

    // The first 16 bytes of HMAC-SHA256 over /etc/machine-id, keyed with a constant of the
    // application, as an upper-case UUID text: stable for the machine, while the machine id
    // itself never leaves it (machine-id(5) asks for that). Without a readable machine id, a
    // random UUID made once and kept in the standard user defaults.
    static std::string deviceID();
    // The bundle's build version ("CFBundleVersion").
    static std::optional<std::string> appVersion();
    // The bundle's marketing version ("CFBundleShortVersionString").
    static std::optional<std::string> marketingVersion();
    // "Linux".
    static std::string operationSystem();
    // VERSION_ID of os-release (/etc/os-release, else /usr/lib/os-release), else the kernel
    // release, else "unknown".
    static std::string operatingSystemVersion();
    // The DMI product name, else "unknown".
    static std::string deviceModelName();
    // $TZ without a leading ":", else /etc/timezone, else the zone that /etc/localtime links to
    // under "zoneinfo/", else "UTC".
    static std::string timeZone();

    static std::filesystem::path rootDirectory();
    static void setRootDirectory(std::filesystem::path root);
};

}  // namespace tessary
