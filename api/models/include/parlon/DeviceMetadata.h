#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "bedrune/JSONCoding.h"
#include "codrel/CodableMetadata.h"
#include "platform/json/DecodingContext.h"
#include "platform/json/ObjectEncoder.h"

namespace parlon {

// The device and application facts merged into the bodies of the routes that carry metadata.
// Parlon gives none of the texts a meaning; an empty one is a valid value. The last five keys
// are snake case on the wire, the first five are not.
struct DeviceMetadata : codrel::CodableMetadata<DeviceMetadata> {
    static constexpr std::string_view kTypeName = "DeviceMetadata";

    DeviceMetadata() = default;
    DeviceMetadata(std::string appVersion, std::string platform, std::string platformVersion,
                   std::string timeZone, std::string deviceName, std::string deviceId, std::string osName,
                   std::string osVersion, std::string deviceManufacturer, std::string deviceModel);

    std::string appVersion;
    std::string platform;
    std::string platformVersion;
    std::string timeZone;
    std::string deviceName;
    std::string deviceId;
    std::string osName;
    std::string osVersion;
    std::string deviceManufacturer;
    std::string deviceModel;

    // Nothing when the dictionary does not decode: a key missing, null or not a string.
    static std::optional<DeviceMetadata> init(const bedrune::JSONDictionary& json);

    static DeviceMetadata decode(const platform::json::DecodingContext& c);
    void encode(platform::json::ObjectEncoder& e) const;
};

}  // namespace parlon
